#pragma once
#include "platform/http/proxyaddress.h"

#include <string>

namespace Norvak::Platform {

class ProxyTurn;

// The proxy the desktop's settings or a proxy auto-configuration name for
// an address, as libproxy reads them, where no proxy variable decides
// (proxyVariableFor); asked by the holder of the turn only. No proxy where
// the settings go direct or name none; a proxy they name whose address
// cannot be read, or of a kind the upload cannot use, is told as such,
// never passed over.
ProxyChoice configuredProxyFor(const std::string& url, const ProxyTurn& turn);

} // namespace Norvak::Platform
