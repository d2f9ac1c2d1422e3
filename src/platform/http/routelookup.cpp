/*
 * Turns a post's address into the ways it can take to its server, and each way into the
 * CURLOPT_RESOLVE entries curl needs for it. A RouteQuery reads the address and the proxy
 * variables once, when it is built; ways() then lists proxies or direct, and route() looks up the
 * names of one way or says why it cannot be taken. Both are const and leave the query as it was
 * built; a RouteProgress, guarded by its own mutex, carries the current step to whoever waits.
 */
#include "platform/http/routelookup.h"

#include "platform/http/desktopproxy.h"
#include "platform/http/hostaddress.h"
#include "platform/http/proxyaddress.h"
#include "platform/http/proxyturn.h"
#include "platform/http/proxyvariables.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace Norvak::Platform {

namespace {

// More addresses than a host needs are not handed on.
constexpr std::size_t MAX_ADDRESSES = 16;

// The "host:port:address,..." entry of CURLOPT_RESOLVE.
std::string resolveEntry(const std::string& host, long port, const std::vector<std::string>& addresses) {
    std::string entry = host + ":" + std::to_string(port) + ":";
    for (std::size_t i = 0; i < addresses.size() && i < MAX_ADDRESSES; ++i) {
        // Only an IPv6 address has a colon; the brackets keep its colons apart from those of the
        // entry.
        const bool v6 = addresses[i].find(':') != std::string::npos;
        entry += (i > 0 ? "," : "") + (v6 ? "[" + addresses[i] + "]" : addresses[i]);
    }
    return entry;
}

} // namespace

void RouteProgress::set(Step step, std::string proxy) {
    const std::lock_guard lock(m_mutex);
    // Step and proxy change under one lock, so now() never pairs a step with another step's proxy.
    m_now = {step, std::move(proxy)};
}

RouteProgress::Now RouteProgress::now() const {
    const std::lock_guard lock(m_mutex);
    return m_now;
}

RouteQuery::RouteQuery(const std::string& url) : m_url(url) {
    // The name as curl looks it up: an international name in its ASCII form.
    const AddressHost host = hostOf(url, true);
    m_host = host.name;
    m_port = host.port;
    m_loopback = isLoopback(m_host);
    m_numeric = isAddress(m_host);
    // Read here, on the caller's thread: a variable that decides needs no
    // turn, and the environment is read where the program sets it.
    if (!m_loopback) {
        const ProxyVariable variable = proxyVariableFor(url, m_host);
        // An empty text means exempt: m_named then holds a choice without a url, which is direct
        // and still counts as decided. Without a value m_named stays unset, and asksForProxy()
        // holds.
        if (variable.proxy)
            m_named = variable.proxy->empty() ? ProxyChoice{} : readProxy(*variable.proxy);
        m_configuration = shownConfiguration(variable.configuration);
    }
}

std::vector<ProxyChoice> RouteQuery::ways(ProxyTurn* turn) const {
    if (m_named)
        return {*m_named};
    if (m_loopback)
        return {ProxyChoice{}};
    // Only here is the turn used, so it may be null only where asksForProxy() is false.
    std::vector<ProxyChoice> ways = configuredProxiesFor(m_url, *turn);
    // Given back before any name is looked up, so that other posts need not wait for this one's
    // name server.
    turn->release();
    return ways;
}

bool RouteQuery::asksNameServer(const ProxyChoice& way) const {
    if (way.url.empty())
        return !m_numeric;
    // A SOCKS4 proxy at a numeric address still needs a lookup when the server is given by name.
    return !isAddress(way.host) || (way.kind == ProxyChoice::Kind::Socks4 && !m_numeric);
}

RouteProgress::Now RouteQuery::firstStep(const ProxyChoice& way) const {
    // Keeps to the order of route(), which looks up the proxy's name before the server's.
    if (!way.url.empty() && !isAddress(way.host))
        return {RouteProgress::Step::ProxyName, way.name};
    return {RouteProgress::Step::ServerName, {}};
}

Route RouteQuery::route(const ProxyChoice& way, RouteProgress& progress) const {
    Route route;
    route.proxy = way;
    // Must come before the url is tested: a refused choice has an empty url too, and would
    // otherwise pass for direct.
    if (route.proxy.refused()) {
        route.failure =
            route.proxy.unreadable ? Route::Failure::ProxyUnreadable : Route::Failure::ProxyUnusable;
        return route;
    }
    const bool proxied = !route.proxy.url.empty();
    const std::string host = proxied ? route.proxy.host : m_host;
    const long port = proxied ? route.proxy.port : m_port;
    if (!isAddress(host)) {
        if (proxied)
            progress.set(RouteProgress::Step::ProxyName, route.proxy.name);
        else
            progress.set(RouteProgress::Step::ServerName);
        const std::vector<std::string> addresses = systemAddresses(host);
        if (addresses.empty()) {
            route.failure = proxied ? Route::Failure::ProxyUnknown : Route::Failure::HostUnknown;
            route.unknownHost = host;
            return route;
        }
        route.resolve.push_back(resolveEntry(host, port, addresses));
    }
    // A SOCKS4 proxy is told the server's IPv4 address, which curl would
    // look up itself.
    if (proxied && route.proxy.kind == ProxyChoice::Kind::Socks4 && !m_numeric) {
        progress.set(RouteProgress::Step::ServerName);
        std::vector<std::string> addresses = systemAddresses(m_host);
        // SOCKS4 carries IPv4 only, so a server with nothing but IPv6 addresses ends as
        // HostUnknown.
        std::erase_if(addresses,
                      [](const std::string& address) { return address.find(':') != std::string::npos; });
        if (addresses.empty()) {
            route.failure = Route::Failure::HostUnknown;
            route.unknownHost = m_host;
            return route;
        }
        // Under the server's own port, not the proxy's; the route may now hold two entries.
        route.resolve.push_back(resolveEntry(m_host, m_port, addresses));
    }
    return route;
}

AddressHost hostOf(const std::string& url, bool ascii) {
    CURLU* parsed = curl_url();
    char* name = nullptr;
    char* port = nullptr;
    AddressHost host;
    // Name and port are taken together: if either fails, the result keeps its empty name and port
    // 0.
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &name, ascii ? CURLU_PUNYCODE : 0) == CURLUE_OK && name &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port) {
        host.name = name;
        host.port = std::strtol(port, nullptr, 10);
    }
    // Both strings belong to the caller; curl_free takes the null left by a step that failed.
    curl_free(port);
    curl_free(name);
    curl_url_cleanup(parsed);
    return host;
}

std::vector<std::string> systemAddresses(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        if (entry->ai_family == AF_INET)
            address = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        else if (entry->ai_family == AF_INET6)
            address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        // Repeats are dropped and the system's order is kept, which decides what the limit in
        // resolveEntry cuts off.
        if (address && ::inet_ntop(entry->ai_family, address, text, sizeof text) &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back(text);
    }
    ::freeaddrinfo(found);
    return addresses;
}

} // namespace Norvak::Platform
