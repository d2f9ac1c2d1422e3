#pragma once
#include <string>

namespace Norvak::Platform {

// Whether no_proxy's list (`list`: names, addresses and address ranges
// parted by commas or blanks, or "*") exempts `host` (a name, or an
// address, an IPv6 one in brackets or not), as curl reads it: a name
// matches itself and every name below it, a leading or trailing dot aside;
// an address matches itself or a range "address/bits" it lies in. curl
// keeps this rule to itself, and libproxy never reads ALL_PROXY, for which
// the module needs it.
bool exemptFromProxy(const std::string& host, const std::string& list);

} // namespace Norvak::Platform
