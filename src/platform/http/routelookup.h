#pragma once

#include "platform/http/proxyaddress.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Platform {

class ProxyTurn;

// One way a post takes to its server: a proxy of the settings' list, or
// direct, and the addresses of the one host curl connects to first (the
// proxy, or the server when no proxy stands between), and of the server
// behind a SOCKS4 proxy, looked up before curl starts, so that curl never
// looks up a name itself: its own lookup holds the end of a transfer until
// the name server has answered.
struct Route {
    enum class Failure { None, HostUnknown, ProxyUnknown, ProxyUnreadable, ProxyUnusable };

    ProxyChoice proxy;
    // curl's CURLOPT_RESOLVE entries "host:port:address,...": of the host
    // curl connects to first where it is named, and of the server behind a
    // SOCKS4 proxy, which is told the server's address.
    std::vector<std::string> resolve;
    Failure failure = Failure::None;
    // The host that could not be found.
    std::string unknownHost;
};

// Where a route's lookup on a thread of its own has got to, for the post
// that waits for it: whom it asks at the moment, and for a proxy's address,
// which proxy, by the name the user reads.
class RouteProgress {
public:
    enum class Step { ProxyConfiguration, ProxyName, ServerName };
    struct Now {
        Step step = Step::ServerName;
        std::string proxy;
    };

    explicit RouteProgress(Now first) : m_now(std::move(first)) {}
    void set(Step step, std::string proxy = {});
    Now now() const;

private:
    mutable std::mutex m_mutex;
    Now m_now;
};

// What the ways of a post to an address depend on, read from the address
// and the proxy variables without asking anybody.
class RouteQuery {
public:
    // url: an http or https address with a host.
    explicit RouteQuery(const std::string& url);

    // Whether ways() asks the desktop's proxy configuration, which needs
    // the turn to ask it: not where a proxy variable decides, nor for the
    // loopback.
    bool asksForProxy() const { return !m_loopback && !m_named; }
    // The address of the proxy auto-configuration that a proxy variable
    // names for libproxy to read, for the user to read; empty where none
    // does (see shownConfiguration).
    const std::string& configuration() const { return m_configuration; }
    // The ways to the server, in the order they are tried: the proxy a
    // variable names, direct for the loopback, else the list of the
    // desktop's settings (configuredProxiesFor). Where nothing of it can be
    // taken, one way that is refused(). Where asksForProxy(), asks the
    // proxy configuration with `turn`, given back as soon as it has
    // answered: that may block for ever, so it belongs on a thread of its
    // own.
    std::vector<ProxyChoice> ways(ProxyTurn* turn) const;
    // Whether route() asks the name server for this way, and whom first.
    bool asksNameServer(const ProxyChoice& way) const;
    RouteProgress::Now firstStep(const ProxyChoice& way) const;
    // The addresses curl needs to take this way, as far as it needs any;
    // may block for ever where asksNameServer(), so it then belongs on a
    // thread of its own. progress hears whom it asks as it goes on.
    Route route(const ProxyChoice& way, RouteProgress& progress) const;

private:
    std::string m_url;
    std::string m_host;
    long m_port = 0;
    bool m_loopback = false;
    bool m_numeric = false;
    // The proxy a variable names (none for direct); nothing where no
    // variable decides.
    std::optional<ProxyChoice> m_named;
    std::string m_configuration;
};

// The host an address names as curl reads it, and its port (the scheme's
// own where the address names none); an empty name where the address names
// no host or curl cannot read it. `ascii` gives an international name in
// the ASCII form a name server is asked by.
struct AddressHost {
    std::string name;
    long port = 0;
};
AddressHost hostOf(const std::string& url, bool ascii = false);

// The addresses the system's name lookup (getaddrinfo) gives for a host.
std::vector<std::string> systemAddresses(const std::string& host);

} // namespace Norvak::Platform
