#pragma once
#include "platform/http/proxyaddress.h"

#include <string>
#include <vector>

namespace Norvak::Platform {

class ProxyTurn;

// The proxies the desktop's settings or a proxy auto-configuration name
// for an address, as libproxy reads them, in the order they are to be
// tried, direct among them (an empty url), where no proxy variable decides
// (proxyVariableFor); asked by the holder of the turn only. Direct alone
// where the settings go direct or name none. An entry whose address cannot
// be read, or of a kind the upload cannot use, is passed over for a proxy
// after it; where none follows, nothing goes past it, direct neither: the
// list is then that entry alone, which is refused().
std::vector<ProxyChoice> configuredProxiesFor(const std::string& url, const ProxyTurn& turn);

} // namespace Norvak::Platform
