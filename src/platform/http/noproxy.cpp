/*
 * Tells from text alone whether a host is on a no_proxy list. exemptFromProxy cuts the list into
 * entries and tests them in turn until one matches. Whether the host parses as an address is
 * settled once, before the loop, and decides if entries are read as address ranges or as domains.
 */
#include "platform/http/noproxy.h"

#include "platform/http/hostaddress.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace Norvak::Platform {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Whether `host` lies in `entry`: the address itself, or "address/bits".
bool inRange(const HostAddress& host, std::string_view entry) {
    const std::size_t slash = entry.find('/');
    const std::optional<HostAddress> start = addressOf(entry.substr(0, slash));
    // Sizes must agree, so an IPv4 host never matches an IPv6 entry, not even a mapped one.
    if (!start || start->size != host.size)
        return false;
    std::size_t bits = host.size * 8;
    if (slash != std::string_view::npos) {
        const std::string count(entry.substr(slash + 1));
        char* end = nullptr;
        const unsigned long given = std::strtoul(count.c_str(), &end, 10);
        if (count.empty() || *end != '\0' || given > bits)
            return false;
        bits = given;
    }
    for (std::size_t i = 0; i < host.size && bits > 0; ++i) {
        const unsigned int take = bits >= 8 ? 8u : static_cast<unsigned int>(bits);
        const auto mask = static_cast<unsigned char>(0xFFu << (8 - take));
        if ((host.bytes[i] & mask) != (start->bytes[i] & mask))
            return false;
        bits -= take;
    }
    return true;
}

// Whether the name `host` is `entry` or lies below it.
bool inDomain(std::string_view host, std::string_view entry) {
    if (!entry.empty() && entry.front() == '.')
        entry.remove_prefix(1);
    if (!entry.empty() && entry.back() == '.')
        entry.remove_suffix(1);
    if (entry.empty() || entry.size() > host.size())
        return false;
    const std::string name = lower(host);
    const std::string domain = lower(entry);
    if (name.size() == domain.size())
        return name == domain;
    // The dot keeps "badexample.org" out of "example.org"; the host is longer here, so the index
    // cannot underflow.
    return name.compare(name.size() - domain.size(), domain.size(), domain) == 0 &&
           name[name.size() - domain.size() - 1] == '.';
}

} // namespace

bool exemptFromProxy(const std::string& host, const std::string& list) {
    constexpr const char* SEPARATORS = ", \t";
    const std::size_t first = list.find_first_not_of(SEPARATORS);
    const std::size_t last = list.find_last_not_of(SEPARATORS);
    // "*" exempts every host only when it stands alone in the list.
    if (first != std::string::npos && list.substr(first, last - first + 1) == "*")
        return true;
    std::string_view name = withoutBrackets(host);
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    const std::optional<HostAddress> address = addressOf(name);
    std::size_t start = 0;
    while ((start = list.find_first_not_of(SEPARATORS, start)) != std::string::npos) {
        // The last entry has no separator after it, so min turns npos into the list's end.
        const std::size_t end = std::min(list.find_first_of(SEPARATORS, start), list.size());
        const std::string_view entry = std::string_view(list).substr(start, end - start);
        start = end;
        if (address ? inRange(*address, entry) : inDomain(name, entry))
            return true;
    }
    return false;
}

} // namespace Norvak::Platform
