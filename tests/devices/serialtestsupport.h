#pragma once
#include "common/waitlimit.h"
#include "devices/serial/posixcommport.h"
#include "toolkit/errorlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Norvak::SerialTest {

using namespace std::chrono_literals;

using Norvak::Test::WAIT_LIMIT;

// Polls `done` until it holds or `limit` passed; answers its last value.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = WAIT_LIMIT) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

inline std::chrono::milliseconds elapsedSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Short pauses for a port under test; the behaviour is the same as with the
// program's values.
inline Communication::PosixCommPort::Timing quickTiming() {
    Communication::PosixCommPort::Timing t;
    t.openPause = 0ms;
    t.halfDuplexTimeout = 300ms;
    t.echoErrorPause = 10ms;
    t.joinPause = 0ms;
    return t;
}

// Sends the error log to a fresh temporary folder for the test's lifetime.
class SerialFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("zolt-serial-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ErrorLog::setFolder(m_dir.string());
    }
    void TearDown() override {
        ErrorLog::setFolder("");
        std::filesystem::remove_all(m_dir);
    }
    std::string logText() const {
        std::ifstream in(m_dir / ErrorLog::FILE_NAME, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path m_dir;
};

// A pseudo-terminal in raw mode. The port under test opens the slave by its
// path; the test plays the device on the master. The slave descriptor from
// openpty stays open so the master never sees the slave side vanish.
class PtyPair {
public:
    PtyPair() {
        termios raw{};
        cfmakeraw(&raw);
        char name[128] = {};
        if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed: " << errno;
            return;
        }
        m_path = name;
        // Non-blocking, so a test whose port stopped reading can never hang on it.
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair() {
        closeMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& path() const { return m_path; }
    int master() const { return m_master; }
    int slave() const { return m_slave; }

    void closeMaster() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // Writes everything to the master (the device sends).
    bool send(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        const auto start = std::chrono::steady_clock::now();
        while (done < bytes.size() && elapsedSince(start) < WAIT_LIMIT) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 20);
        }
        return done == bytes.size();
    }

    // Reads what the port sent, up to `count` bytes or until `limit` passed.
    std::vector<std::uint8_t> receive(std::size_t count, std::chrono::milliseconds limit = WAIT_LIMIT) {
        std::vector<std::uint8_t> got;
        const auto start = std::chrono::steady_clock::now();
        while (got.size() < count && elapsedSince(start) < limit) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            std::uint8_t buffer[4096];
            const ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - got.size()));
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

// A new pseudo-terminal at `path`, the number of a terminal that was closed:
// the system hands out the lowest free number, so terminals are opened (the
// lower ones held meanwhile) until that number comes. Null when another
// process keeps the number for longer than WAIT_LIMIT.
inline std::unique_ptr<PtyPair> ptyAt(const std::string& path) {
    const auto numberOf = [](const std::string& p) { return std::atoi(p.c_str() + p.rfind('/') + 1); };
    const int wanted = numberOf(path);
    const auto start = std::chrono::steady_clock::now();
    while (elapsedSince(start) < WAIT_LIMIT) {
        std::vector<std::unique_ptr<PtyPair>> lower;
        for (;;) {
            auto pty = std::make_unique<PtyPair>();
            if (pty->path() == path)
                return pty;
            if (pty->path().empty() || numberOf(pty->path()) > wanted)
                break;
            lower.push_back(std::move(pty));
        }
        std::this_thread::sleep_for(10ms);
    }
    return nullptr;
}

// Bytes written to the slave and not yet read from the master.
inline int pendingBytes(const PtyPair& pty) {
    int n = 0;
    return ::ioctl(pty.master(), FIONREAD, &n) == 0 ? n : -1;
}

// Plays a device that sends back what it receives, each byte passed through
// `transform` first.
class Echoer {
public:
    explicit Echoer(int masterFd, std::function<std::uint8_t(std::uint8_t)> transform = nullptr)
        : m_fd(masterFd), m_transform(std::move(transform)), m_thread([this] { run(); }) {}
    ~Echoer() { stop(); }
    Echoer(const Echoer&) = delete;
    Echoer& operator=(const Echoer&) = delete;

    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::size_t echoed() const { return m_echoed.load(); }

private:
    void run() {
        std::uint8_t buffer[4096];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return;
            if (m_transform) {
                for (ssize_t i = 0; i < n; ++i)
                    buffer[i] = m_transform(buffer[i]);
            }
            ssize_t done = 0;
            while (done < n && !m_stop) {
                const ssize_t w = ::write(m_fd, buffer + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno != EAGAIN && errno != EINTR)
                    return;
                if (w > 0) {
                    done += w;
                    continue;
                }
                pollfd out{m_fd, POLLOUT, 0};
                ::poll(&out, 1, 20);
            }
            m_echoed += static_cast<std::size_t>(n);
        }
    }

    const int m_fd;
    std::function<std::uint8_t(std::uint8_t)> m_transform;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_echoed{0};
    std::thread m_thread;
};

} // namespace Norvak::SerialTest
