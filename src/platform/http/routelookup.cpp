#include "platform/http/routelookup.h"

#include "platform/http/noproxy.h"
#include "platform/http/proxyturn.h"

#include <curl/curl.h>
#include <proxy.h>

#include <QString>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace Norvak::Platform {

namespace {

// curl's port for a proxy named without one.
constexpr long DEFAULT_PROXY_PORT = 1080;
// More addresses than a host needs are not handed on.
constexpr std::size_t MAX_ADDRESSES = 16;

// As Qt's proxy lookup has it: nobody stands between the program and its
// own machine.
bool isLoopback(const std::string& host) {
    const std::string bare(withoutBrackets(host));
    QString lower = QString::fromStdString(bare).toLower();
    if (lower == QLatin1String("localhost") || lower.startsWith(QLatin1String("localhost.")))
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, bare.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, bare.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// "host:port", an IPv6 address in brackets.
QString hostAndPort(const QString& host, long port) {
    return (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) +
           QLatin1Char(':') + QString::number(port);
}

// A proxy's host and port for the user to read: an international name as
// it is written, an IPv6 address in brackets.
std::string shownAuthority(const QString& asciiHost, long port) {
    // fromAce leaves an address, which is no name, empty.
    const QString host = QUrl::fromAce(asciiHost.toLatin1(), QUrl::IgnoreIDNWhitelist);
    return hostAndPort(host.isEmpty() ? asciiHost : host, port).toStdString();
}

// What can be read of a proxy's address that cannot be read whole, without
// a word of its user or password: those may hold any character, an "@" or
// a "/" among them, but the host follows the last "@". Its host and port
// where they can be read, else what is written there.
std::string readablePart(const std::string& entry) {
    const std::size_t scheme = entry.find("://");
    std::string rest = scheme == std::string::npos ? entry : entry.substr(scheme + 3);
    const std::size_t at = rest.rfind('@');
    if (at != std::string::npos)
        rest.erase(0, at + 1);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    const QUrl authority(QString::fromUtf8("http://" + rest), QUrl::StrictMode);
    if (authority.isValid() && !authority.host().isEmpty())
        return shownAuthority(authority.host(QUrl::EncodeUnicode), authority.port(DEFAULT_PROXY_PORT));
    if (rest.empty() && scheme != std::string::npos)
        return entry.substr(0, scheme + 3);
    return rest;
}

// The first proxy of libproxy's list that Qt's lookup would take: an HTTP or
// SOCKS5 proxy, or none for "direct://" and an FTP proxy, which cannot carry
// the post. Qt passes over an entry it cannot read, and goes direct past
// the proxy the user named when no other follows: here such an entry stops
// the post, unless a proxy that can be read comes after it.
ProxyChoice firstUsable(char** proxies) {
    ProxyChoice unreadable;
    for (char** entry = proxies; entry && *entry; ++entry) {
        const QString text = QString::fromUtf8(*entry);
        const QUrl proxy(text);
        const QString scheme = proxy.scheme();
        const bool http = scheme == QLatin1String("http");
        const bool socks = scheme == QLatin1String("socks") || scheme == QLatin1String("socks5");
        if (scheme == QLatin1String("direct") || scheme == QLatin1String("ftp"))
            return unreadable;
        const QString host = proxy.host(QUrl::EncodeUnicode);
        // An "@" other than the one that ends the user and password is part
        // of them, which Qt reads as part of the host or of a path.
        const qsizetype ats = text.count(QLatin1Char('@'));
        const bool strayAt = ats > 1 || (ats == 1 && proxy.userInfo().isEmpty());
        if ((!http && !socks) || !proxy.isValid() || host.isEmpty() || strayAt) {
            if (!unreadable.unreadable) {
                unreadable.unreadable = true;
                unreadable.name = readablePart(*entry);
            }
            continue;
        }
        ProxyChoice choice;
        choice.host = host.toStdString();
        choice.port = proxy.port(DEFAULT_PROXY_PORT);
        choice.name = shownAuthority(host, choice.port);
        // The proxy looks up the server's name, as Qt's SOCKS5 proxies do.
        choice.url = ((http ? "http://" : "socks5h://") + hostAndPort(host, choice.port)).toStdString();
        choice.http = http;
        choice.user = proxy.userName(QUrl::FullyDecoded).toStdString();
        choice.password = proxy.password(QUrl::FullyDecoded).toStdString();
        return choice;
    }
    return unreadable;
}

// A variable's value; nothing where it is not set or empty, as curl takes it.
std::optional<std::string> variable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::string(value);
    }
    return std::nullopt;
}

// The proxy that ALL_PROXY (or all_proxy) names for an address, as curl
// follows it: only where no variable of the address's own scheme names one
// (http_proxy or HTTP_PROXY, https_proxy or HTTPS_PROXY, which libproxy
// reads), and not for a host that no_proxy (or NO_PROXY) exempts. libproxy
// never reads ALL_PROXY. Nothing where it does not apply; an empty text
// where no_proxy exempts the host (the post goes direct); else the value as
// it is written, read then as libproxy's answers are.
std::optional<std::string> allProxyFor(const std::string& url) {
    const QString scheme = QUrl(QString::fromStdString(url)).scheme().toLower();
    std::optional<std::string> own;
    if (scheme == QLatin1String("http"))
        own = variable({"http_proxy", "HTTP_PROXY"});
    else if (scheme == QLatin1String("https"))
        own = variable({"https_proxy", "HTTPS_PROXY"});
    else
        return std::nullopt;
    if (own)
        return std::nullopt;
    std::optional<std::string> all = variable({"all_proxy", "ALL_PROXY"});
    if (!all)
        return std::nullopt;
    const std::optional<std::string> exempt = variable({"no_proxy", "NO_PROXY"});
    if (exempt && exemptFromProxy(hostOf(url, true).name, *exempt))
        return std::string();
    return all;
}

} // namespace

RouteQuery::RouteQuery(const std::string& url) : m_url(url) {
    // The name as curl looks it up: an international name in its ASCII form.
    const AddressHost host = hostOf(url, true);
    m_host = host.name;
    m_port = host.port;
    m_loopback = isLoopback(m_host);
    m_numeric = isAddress(m_host);
}

Route RouteQuery::find(const std::function<void()>& setUp, ProxyTurn* turn) const {
    if (setUp)
        setUp();
    Route route;
    if (!m_loopback) {
        route.proxy = systemProxyFor(m_url, *turn);
        turn->release();
    }
    if (route.proxy.unreadable) {
        route.failure = Route::Failure::ProxyUnreadable;
        return route;
    }
    const bool proxied = !route.proxy.url.empty();
    const std::string host = proxied ? route.proxy.host : m_host;
    const long port = proxied ? route.proxy.port : m_port;
    if (isAddress(host))
        return route;
    const std::vector<std::string> addresses = systemAddresses(host);
    if (addresses.empty()) {
        route.failure = proxied ? Route::Failure::ProxyUnknown : Route::Failure::HostUnknown;
        route.unknownHost = host;
        return route;
    }
    route.resolve = host + ":" + std::to_string(port) + ":";
    for (std::size_t i = 0; i < addresses.size() && i < MAX_ADDRESSES; ++i) {
        const bool v6 = addresses[i].find(':') != std::string::npos;
        route.resolve += (i > 0 ? "," : "") + (v6 ? "[" + addresses[i] + "]" : addresses[i]);
    }
    return route;
}

AddressHost hostOf(const std::string& url, bool ascii) {
    CURLU* parsed = curl_url();
    char* name = nullptr;
    char* port = nullptr;
    AddressHost host;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &name, ascii ? CURLU_PUNYCODE : 0) == CURLUE_OK && name &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port) {
        host.name = name;
        host.port = std::strtol(port, nullptr, 10);
    }
    curl_free(port);
    curl_free(name);
    curl_url_cleanup(parsed);
    return host;
}

ProxyChoice systemProxyFor(const std::string& url, const ProxyTurn&) {
    if (std::optional<std::string> all = allProxyFor(url)) {
        if (all->empty())
            return {};
        std::array<char*, 2> entries{all->data(), nullptr};
        return firstUsable(entries.data());
    }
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

std::vector<std::string> systemAddresses(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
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
        if (address && ::inet_ntop(entry->ai_family, address, text, sizeof text) &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back(text);
    }
    ::freeaddrinfo(found);
    return addresses;
}

} // namespace Norvak::Platform
