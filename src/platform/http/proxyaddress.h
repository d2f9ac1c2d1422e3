#pragma once

#include "exchange/httpclient.h"

#include <string>

namespace Norvak::Platform {

// A proxy for curl, by name: none is an empty url, which also keeps curl
// from reading the proxy variables on its own.
struct ProxyChoice {
    // What speaks to it: the kinds curl has that the upload uses.
    enum class Kind {
        Http,
        // An HTTP proxy behind TLS, whose certificate is checked as the server's is.
        Https,
        // SOCKS4, told the server's IPv4 address, which is looked up on this side.
        Socks4,
        // SOCKS4a and SOCKS5: the proxy looks the server's name up itself.
        Socks4a,
        Socks5,
    };

    std::string url;
    std::string user;
    std::string password;
    Kind kind = Kind::Http;
    // Where curl connects to reach it.
    std::string host;
    long port = 0;
    // Its host and port as the settings name it, for the user to read: an
    // international name as it is written, never a user or a password; and
    // for a proxy of a kind the upload cannot use, its scheme before them.
    std::string name;
    // The settings name a proxy whose address cannot be read (url is
    // empty): nothing may go past it. name holds what could be read of it,
    // and why says what keeps it from being read.
    bool unreadable = false;
    Training::HttpPostResult::ProxyAddressFault why = Training::HttpPostResult::ProxyAddressFault::None;
    // The settings name a proxy of a kind the upload cannot use (url is
    // empty): nothing is sent.
    bool unusable = false;

    // An HTTP proxy, which answers in HTTP itself, over TLS or not.
    bool http() const { return !url.empty() && (kind == Kind::Http || kind == Kind::Https); }
    // Nothing may be sent: the settings name a proxy that cannot be taken.
    bool refused() const { return unreadable || unusable; }
};

// A proxy's address as curl reads it: a scheme is what curl takes for one, a
// letter and then letters, digits, "+", "-" or "." before "://" at its
// start; without one, an HTTP proxy. "http", "https", "socks4", "socks4a",
// "socks5h" as curl has them, and "socks5" and libproxy's "socks" as a
// SOCKS5 proxy that looks the names up itself. "direct://" is no proxy. Any
// other scheme, and an address that cannot be read whole (a plain "@" or
// "/" in its user or password, a port out of range, a blank), is told as
// such, never passed over. Whatever stands before the address's last "@"
// may be a password: no name holds any of it.
ProxyChoice readProxy(const std::string& entry);

// The address of a proxy auto-configuration that a proxy variable's value
// names for libproxy ("pac+http://host:port/proxy.pac", fetched as
// "http://host:port/proxy.pac"), for the user to read: never its user or
// password, nor its query; the path of a file ("pac+file:///etc/x.pac" as
// "/etc/x.pac"). Empty for any other value, or where its host cannot be
// read.
std::string shownConfiguration(const std::string& value);

} // namespace Norvak::Platform
