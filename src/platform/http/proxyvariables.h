#pragma once

#include <optional>
#include <string>

namespace Norvak::Platform {

// The proxy that the proxy variables name for an address, read as curl
// reads them: the variable of the address's own scheme (http_proxy, then
// HTTP_PROXY, which curl passes over, for http; https_proxy, then
// HTTPS_PROXY, for https), else all_proxy, then ALL_PROXY, and for https
// last http_proxy, then HTTP_PROXY, which curl passes over there; an empty
// one is not set. Nothing where none of them applies, or where the one
// taken, all_proxy and ALL_PROXY aside, names a proxy auto-configuration
// ("pac+http://...", "wpad://"), which libproxy reads from it (and which
// `configuration` then holds); in all_proxy
// such a value is a proxy of a kind the upload cannot use. An empty text
// where no_proxy (or NO_PROXY) exempts `host` (the address's host, an
// international name in its ASCII form): the post goes direct. Else the
// value as it is written.
//
// Read here rather than by libproxy: libproxy 0.4 asks the desktop's
// settings first and the variables only without them, never reads
// all_proxy, and turns a value without a scheme into no proxy at all.
struct ProxyVariable {
    // The proxy named, as written; empty for direct; nothing where libproxy
    // is to be asked.
    std::optional<std::string> proxy;
    // Where libproxy is asked because the variable taken names a proxy
    // auto-configuration, that variable's value.
    std::string configuration;
};
ProxyVariable proxyVariableFor(const std::string& url, const std::string& host);

} // namespace Norvak::Platform
