#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Norvak::Platform {

class ProxyTurn;

// A proxy for curl, by name: none is an empty url, which also keeps curl
// from reading the proxy variables on its own.
struct ProxyChoice {
    std::string url;
    std::string user;
    std::string password;
    // An HTTP proxy, which answers in HTTP itself.
    bool http = false;
    // Where curl connects to reach it.
    std::string host;
    long port = 0;
    // Its host and port as the settings name it, for the user to read: an
    // international name as it is written, never a user or a password.
    std::string name;
    // The settings name a proxy whose address cannot be read (url is
    // empty): nothing may go past it. name holds what could be read of it.
    bool unreadable = false;
};

// The way a post takes to its server: the proxy the system names for its
// address, and the addresses of the one host curl connects to first (the
// proxy, or the server when no proxy stands between), looked up before curl
// starts, so that curl never looks up a name itself: its own lookup holds
// the end of a transfer until the name server has answered.
struct Route {
    enum class Failure { None, HostUnknown, ProxyUnknown, ProxyUnreadable };

    ProxyChoice proxy;
    // curl's CURLOPT_RESOLVE entry "host:port:address,...", or empty when
    // the host curl connects to first is a numeric address.
    std::string resolve;
    Failure failure = Failure::None;
    // The host that could not be found.
    std::string unknownHost;
};

// What the route of a post to an address depends on, read from the address
// without asking anybody.
class RouteQuery {
public:
    // url: an http or https address with a host.
    explicit RouteQuery(const std::string& url);

    // False when the route is known at once, the direct one: no proxy is
    // asked for the loopback, and a numeric address needs no lookup.
    bool asksAnybody() const { return !m_loopback || !m_numeric; }
    // Whether the system's proxy configuration is asked, which needs the
    // turn to ask it.
    bool asksForProxy() const { return !m_loopback; }
    // Asks the system's proxy configuration and the name lookup, as far as
    // the route needs them; may block for ever, so it belongs on a thread
    // of its own, which setUp, when set, prepares first. turn: the turn to
    // ask the proxy where asksForProxy(), given back as soon as it has
    // answered.
    Route find(const std::function<void()>& setUp, ProxyTurn* turn) const;

private:
    std::string m_url;
    std::string m_host;
    long m_port = 0;
    bool m_loopback = false;
    bool m_numeric = false;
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

// The proxy the system names for an address: the desktop's settings, a
// proxy auto-configuration, or http_proxy, https_proxy and no_proxy, as
// libproxy reads them for Qt's own lookup, and ALL_PROXY where no variable
// of the address's scheme is set, as curl reads it; asked by the holder of
// the turn only. No proxy where the settings go direct or name none; a proxy they
// name whose address cannot be read is told as such, never passed over.
ProxyChoice systemProxyFor(const std::string& url, const ProxyTurn& turn);
// The addresses the system's name lookup (getaddrinfo) gives for a host.
std::vector<std::string> systemAddresses(const std::string& host);

} // namespace Norvak::Platform
