#include "platform/http/proxyaddress.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <optional>
#include <string>

namespace Norvak::Platform {

namespace {

using Kind = ProxyChoice::Kind;

// curl's ports for a proxy named without one.
constexpr long DEFAULT_PROXY_PORT = 1080;
constexpr long DEFAULT_HTTPS_PROXY_PORT = 443;
constexpr long MAX_PORT = 65535;
constexpr const char* BLANKS = " \t\n\v\f\r";
using Unreadable = Training::HttpPostResult::ProxyAddressFault;

// "host:port", an IPv6 address in brackets; the host alone for a port below 0.
QString hostAndPort(const QString& host, long port) {
    const QString bracketed =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return port < 0 ? bracketed : bracketed + QLatin1Char(':') + QString::number(port);
}

// A proxy's host and port for the user to read: an international name as
// it is written, an IPv6 address in brackets.
std::string shownAuthority(const QString& asciiHost, long port) {
    // fromAce leaves an address, which is no name, empty.
    const QString host = QUrl::fromAce(asciiHost.toLatin1(), QUrl::IgnoreIDNWhitelist);
    return hostAndPort(host.isEmpty() ? asciiHost : host, port).toStdString();
}

// What follows a user name and password in an address past its
// "scheme://": those may hold any character, an "@" or a "/" among them,
// but the host follows the last "@". Nothing shown to the user comes from
// before it.
std::string pastUserInfo(const std::string& afterScheme) {
    const std::size_t at = afterScheme.rfind('@');
    return at == std::string::npos ? afterScheme : afterScheme.substr(at + 1);
}

// The host and port as written, past the user name and password.
std::string authorityOf(const std::string& afterScheme) {
    const std::string rest = pastUserInfo(afterScheme);
    return rest.substr(0, rest.find_first_of("/?#"));
}

// What can be read of a proxy's address past its "scheme://", without a
// word of its user or password: its host and port where they can be read
// (defaultPort where none is written; none shown for a port below 0), else
// what is written there.
std::string readablePart(const std::string& afterScheme, long defaultPort) {
    const std::string rest = authorityOf(afterScheme);
    const QUrl authority(QString::fromUtf8("http://" + rest), QUrl::StrictMode);
    if (authority.isValid() && !authority.host().isEmpty())
        return shownAuthority(authority.host(QUrl::EncodeUnicode), authority.port(defaultPort));
    return rest;
}

// What keeps an address without a blank that cannot be read whole from
// being read, told by the part that names its host (afterScheme past its
// last "@", up to a "/", "?" or "#"): a port out of range; where that part
// can be read, the "@", "/", "?" or "#" before it, which stands in a user
// name or password.
Unreadable whyUnreadable(const std::string& afterScheme) {
    const bool signIn = afterScheme.find('@') != std::string::npos;
    const std::string rest = authorityOf(afterScheme);
    // The port follows the host's last ":", or the "]" of an IPv6 address.
    const std::size_t close = rest.rfind(']');
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        const std::string port = rest.substr(colon + 1);
        const bool digits = port.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || port.size() > 5 || (!port.empty() && std::stol(port) > MAX_PORT))
            return Unreadable::Port;
    }
    const QUrl authority(QString::fromUtf8("http://" + rest), QUrl::StrictMode);
    if (signIn && authority.isValid() && !authority.host().isEmpty())
        return Unreadable::UserOrPassword;
    return Unreadable::Other;
}

// The length of the scheme that starts `entry`, as curl takes one: a
// letter, then letters, digits, "+", "-" or ".", then "://"; 0 where it
// starts with none. What comes before a "://" further on is part of the
// address, a user name or password among it.
std::size_t schemeLength(const std::string& entry) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (entry.empty() || !letter(entry.front()))
        return 0;
    std::size_t end = 1;
    while (end < entry.size() && (letter(entry[end]) || (entry[end] >= '0' && entry[end] <= '9') ||
                                  entry[end] == '+' || entry[end] == '-' || entry[end] == '.'))
        ++end;
    return entry.compare(end, 3, "://") == 0 ? end : 0;
}

std::optional<Kind> kindOf(const QString& scheme) {
    if (scheme == QLatin1String("http"))
        return Kind::Http;
    if (scheme == QLatin1String("https"))
        return Kind::Https;
    if (scheme == QLatin1String("socks4"))
        return Kind::Socks4;
    if (scheme == QLatin1String("socks4a"))
        return Kind::Socks4a;
    // libproxy names a SOCKS proxy of the desktop's settings "socks".
    if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h") ||
        scheme == QLatin1String("socks"))
        return Kind::Socks5;
    return std::nullopt;
}

// The scheme that tells curl the kind; a SOCKS5 proxy looks the server's
// name up itself, as Qt's SOCKS5 proxies do.
const char* curlScheme(Kind kind) {
    switch (kind) {
    case Kind::Http:
        return "http://";
    case Kind::Https:
        return "https://";
    case Kind::Socks4:
        return "socks4://";
    case Kind::Socks4a:
        return "socks4a://";
    case Kind::Socks5:
        break;
    }
    return "socks5h://";
}

} // namespace

ProxyChoice readProxy(const std::string& entry) {
    // curl takes an address without a scheme for an HTTP proxy's.
    const std::size_t written = schemeLength(entry);
    const std::string text = written == 0 ? "http://" + entry : entry;
    const std::size_t schemeEnd = written == 0 ? 4 : written;
    const QString scheme = QString::fromUtf8(text.substr(0, schemeEnd)).toLower();
    const std::string afterScheme = text.substr(schemeEnd + 3);
    ProxyChoice choice;
    if (scheme == QLatin1String("direct"))
        return choice;
    const std::optional<Kind> kind = kindOf(scheme);
    if (!kind) {
        choice.unusable = true;
        choice.name = scheme.toStdString() + "://" + readablePart(afterScheme, -1);
        return choice;
    }
    const long defaultPort = *kind == Kind::Https ? DEFAULT_HTTPS_PROXY_PORT : DEFAULT_PROXY_PORT;
    // curl takes no blank anywhere in an address, while Qt reads one over
    // in a dotted address ("127.0. 0.1"): a blank is told as it stands,
    // where it stands, before anything else is read.
    if (const std::size_t blank = afterScheme.find_first_of(BLANKS); blank != std::string::npos) {
        const std::size_t at = afterScheme.rfind('@');
        choice.unreadable = true;
        choice.why = at != std::string::npos && blank < at ? Unreadable::BlankInSignIn : Unreadable::Blank;
        choice.name = authorityOf(afterScheme);
        if (choice.name.empty())
            choice.name = text.substr(0, schemeEnd + 3);
        return choice;
    }
    const QString address = QString::fromUtf8(text);
    const QUrl proxy(address);
    const QString host = proxy.host(QUrl::EncodeUnicode);
    // An "@" other than the one that ends the user and password is part
    // of them, which Qt reads as part of the host or of a path.
    const qsizetype ats = address.count(QLatin1Char('@'));
    const bool strayAt = ats > 1 || (ats == 1 && proxy.userInfo().isEmpty());
    if (!proxy.isValid() || host.isEmpty() || strayAt) {
        choice.unreadable = true;
        choice.why = whyUnreadable(afterScheme);
        choice.name = readablePart(afterScheme, defaultPort);
        if (choice.name.empty())
            choice.name = text.substr(0, schemeEnd + 3);
        return choice;
    }
    choice.kind = *kind;
    choice.host = host.toStdString();
    choice.port = proxy.port(defaultPort);
    choice.name = shownAuthority(host, choice.port);
    choice.url = curlScheme(*kind) + hostAndPort(host, choice.port).toStdString();
    choice.user = proxy.userName(QUrl::FullyDecoded).toStdString();
    choice.password = proxy.password(QUrl::FullyDecoded).toStdString();
    return choice;
}

std::string shownConfiguration(const std::string& value) {
    const std::size_t schemeEnd = value.find("://");
    if (schemeEnd == std::string::npos ||
        !QString::fromStdString(value).toLower().startsWith(QLatin1String("pac+")))
        return {};
    // libproxy reads "pac+file://..." as the file, named by its path, which
    // holds no user or password.
    const QString scheme = QString::fromStdString(value.substr(4, schemeEnd - 4)).toLower();
    if (scheme == QLatin1String("file")) {
        const QUrl file(QString::fromStdString(value.substr(4)), QUrl::StrictMode);
        return file.isValid() ? file.toLocalFile().toStdString() : std::string();
    }
    // libproxy fetches "pac+http://..." as "http://...".
    const QUrl address(QString::fromStdString(value.substr(4, schemeEnd - 4 + 3) +
                                              pastUserInfo(value.substr(schemeEnd + 3))),
                       QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty())
        return {};
    return address.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toStdString();
}

} // namespace Norvak::Platform
