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

// The address of the proxy auto-configuration that a proxy variable names
// for libproxy to read where the desktop's settings name none, as libproxy
// takes the variables for this address ("pac+http://host:port/proxy.pac"
// read as "http://host:port/proxy.pac"), for the user to read: never its
// user or password, nor its query. Empty where no variable names one, or
// none whose host can be read.
std::string configurationShown(const std::string& url);

} // namespace Norvak::Platform
