#include "platform/http/hostaddress.h"

#include <QString>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace Norvak::Platform {

std::string_view withoutBrackets(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

std::optional<HostAddress> addressOf(std::string_view host) {
    const std::string bare(withoutBrackets(host));
    HostAddress address;
    if (::inet_pton(AF_INET, bare.c_str(), address.bytes.data()) == 1)
        address.size = 4;
    else if (::inet_pton(AF_INET6, bare.c_str(), address.bytes.data()) == 1)
        address.size = 16;
    else
        return std::nullopt;
    return address;
}

bool isAddress(std::string_view host) {
    return addressOf(host).has_value();
}

// Nobody stands between the program and its own machine. A name below
// "localhost" ("localhost.example.org") is a name like any other, which a
// name server may give any address.
bool isLoopback(std::string_view host) {
    const std::optional<HostAddress> address = addressOf(host);
    if (!address)
        return QString::fromStdString(std::string(withoutBrackets(host)))
                   .compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    if (address->size == 4)
        return address->bytes[0] == 127;
    in6_addr v6{};
    std::memcpy(v6.s6_addr, address->bytes.data(), sizeof v6.s6_addr);
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

} // namespace Norvak::Platform
