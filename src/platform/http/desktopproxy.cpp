#include "platform/http/desktopproxy.h"

#include "platform/http/proxyaddress.h"
#include "platform/http/proxyturn.h"

#include <proxy.h>

#include <string>
#include <utility>

namespace Norvak::Platform {

namespace {

// The first proxy of libproxy's list that can be taken, or none for
// "direct://". Qt passes over an entry it cannot read, and goes direct past
// the proxy the user named when no other follows: here such an entry, or
// one of a kind the upload cannot use, stops the post, unless a proxy that
// can be taken comes after it.
ProxyChoice firstUsable(char** proxies) {
    ProxyChoice refused;
    for (char** entry = proxies; entry && *entry; ++entry) {
        ProxyChoice choice = readProxy(*entry);
        if (!choice.refused())
            return choice.url.empty() ? refused : choice;
        if (!refused.refused())
            refused = std::move(choice);
    }
    return refused;
}

} // namespace

ProxyChoice configuredProxyFor(const std::string& url, const ProxyTurn&) {
    pxProxyFactory* factory = px_proxy_factory_new();
    if (!factory)
        return {};
    char** proxies = px_proxy_factory_get_proxies(factory, url.c_str());
    ProxyChoice choice = firstUsable(proxies);
    if (proxies)
        px_proxy_factory_free_proxies(proxies);
    px_proxy_factory_free(factory);
    return choice;
}

} // namespace Norvak::Platform
