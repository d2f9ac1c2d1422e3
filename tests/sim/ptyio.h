#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

namespace Norvak::Sim {

// Writes all of `data` to a pseudo-terminal side, waiting up to a second at a
// time while it is full; false when the other side is gone or stays full.
inline bool writeAll(int fd, const std::uint8_t* data, std::size_t n) {
    std::size_t sent = 0;
    while (sent < n) {
        const ssize_t w = ::write(fd, data + sent, n - sent);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return false;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return false;
            continue;
        }
        sent += static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace Norvak::Sim
