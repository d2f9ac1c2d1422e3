#pragma once
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <poll.h>
#include <thread>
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

// What a read does when the other side is not there (hung up).
enum class Hangup {
    EndRead,    // wait out the time-out once, then end the read
    KeepWaiting // look again every 20 ms until the time-out: the other side may come back
};

// Reads up to `n` bytes until the time-out passed; `arrived` hears each piece.
inline std::size_t readFor(int fd, std::uint8_t* dest, std::size_t n, unsigned timeoutMs,
                           Hangup hangup = Hangup::EndRead,
                           const std::function<void(std::size_t)>& arrived = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t got = 0;
    while (got < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if (!(p.revents & POLLIN)) {
            if (hangup == Hangup::KeepWaiting) {
                if (left.count() > 0)
                    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
                continue;
            }
            // Rather than spin.
            if (left.count() > 0)
                std::this_thread::sleep_for(left);
            break;
        }
        const ssize_t r = ::read(fd, dest + got, n - got);
        if (r <= 0) {
            if (r < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            break;
        }
        got += static_cast<std::size_t>(r);
        if (arrived)
            arrived(static_cast<std::size_t>(r));
    }
    return got;
}

} // namespace Norvak::Sim
