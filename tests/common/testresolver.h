#pragma once
// Points the calling thread's resolver at the test's own name server on
// 127.0.0.1: the system's lookup (getaddrinfo) then asks it alone, without
// search domains, and waits long for each answer, so that a server that
// never answers holds the lookup beyond any test.
#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <resolv.h>

// <resolv.h> brings <sys/param.h>, whose NOGROUP would stand for the tests'
// own name of the group nobody is in wherever both are read (sources built
// in one batch).
#ifdef NOGROUP
#undef NOGROUP
#endif

namespace Norvak::Test {

inline void askNameServerAt(std::uint16_t port) {
    ::res_init();
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    _res.nsaddr_list[0] = server;
    _res.nscount = 1;
    _res.options &= ~(RES_DNSRCH | RES_DEFNAMES);
    _res.retrans = 60;
    _res.retry = 1;
}

} // namespace Norvak::Test
