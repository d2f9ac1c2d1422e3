#include "platform/http/hostaddress.h"

#include <QString>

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

bool isAddress(std::string_view host) {
    const std::string bare(withoutBrackets(host));
    in6_addr address{};
    return ::inet_pton(AF_INET, bare.c_str(), &address) == 1 ||
           ::inet_pton(AF_INET6, bare.c_str(), &address) == 1;
}

// Nobody stands between the program and its own machine. A name below
// "localhost" ("localhost.example.org") is a name like any other, which a
// name server may give any address.
bool isLoopback(std::string_view host) {
    const std::string bare(withoutBrackets(host));
    if (QString::fromStdString(bare).compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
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

} // namespace Norvak::Platform
