#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Norvak::Platform {

// What a host of an address is, told from its text alone: nobody is asked.

// An IPv4 or IPv6 address in its bytes (4 or 16 of them).
struct HostAddress {
    std::array<unsigned char, 16> bytes{};
    std::size_t size = 0;
};

// `host` without the brackets that set an IPv6 address apart in a URL.
std::string_view withoutBrackets(std::string_view host);
// The address `host` writes (an IPv6 one in brackets or not); nothing for a name.
std::optional<HostAddress> addressOf(std::string_view host);
// Whether `host` is an IPv4 or IPv6 address (in brackets or not), no name.
bool isAddress(std::string_view host);
// Whether `host` is this computer, reached directly whatever the proxy
// settings say: "localhost", an address of 127.0.0.0/8, ::1, or an IPv4
// loopback address mapped into IPv6.
bool isLoopback(std::string_view host);

} // namespace Norvak::Platform
