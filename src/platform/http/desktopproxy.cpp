#include "platform/http/desktopproxy.h"

#include "platform/http/proxyaddress.h"
#include "platform/http/proxyturn.h"

#include <proxy.h>

#include <string>
#include <utility>
#include <vector>

namespace Norvak::Platform {

namespace {

// The ways of libproxy's list that can be taken, in its order. Qt passes
// over an entry it cannot read, and goes direct past the proxy the user
// named when no other follows: here such an entry, or one of a kind the
// upload cannot use, is passed over only for a proxy after it.
std::vector<ProxyChoice> usableWays(char** proxies) {
    std::vector<ProxyChoice> ways;
    ProxyChoice refused;
    for (char** entry = proxies; entry && *entry; ++entry) {
        ProxyChoice choice = readProxy(*entry);
        if (choice.refused()) {
            if (!refused.refused())
                refused = std::move(choice);
            continue;
        }
        if (choice.url.empty() && refused.refused())
            break;
        ways.push_back(std::move(choice));
    }
    if (ways.empty())
        ways.push_back(std::move(refused));
    return ways;
}

// libproxy's one factory, made on first use and never freed. Freeing it
// unloads the PAC runner and the JavaScript engine under it, while each
// thread that ran a PAC still holds thread-specific data of theirs, whose
// destructor then runs at that thread's end in code that is gone; and a
// lookup left behind may end at any time, the program's exit included.
// Kept, the factory also keeps its runner and the PAC it fetched, so an
// upload loads neither anew.
pxProxyFactory* factory() {
    static pxProxyFactory* const made = px_proxy_factory_new();
    return made;
}

} // namespace

std::vector<ProxyChoice> configuredProxiesFor(const std::string& url, const ProxyTurn&) {
    pxProxyFactory* const proxyFactory = factory();
    if (!proxyFactory)
        return {ProxyChoice{}};
    char** proxies = px_proxy_factory_get_proxies(proxyFactory, url.c_str());
    std::vector<ProxyChoice> ways = usableWays(proxies);
    if (proxies)
        px_proxy_factory_free_proxies(proxies);
    return ways;
}

} // namespace Norvak::Platform
