#pragma once
#include "devices/anttestsupport.h"
#include "devices/serialtestsupport.h"

#include <atomic>
#include <map>
#include <thread>
#include <utility>

namespace Norvak::AntTest {

// A receiver the test plays by hand on a pseudo-terminal: it answers the set-up
// requests (responses configurable), records every frame of the host, and the
// test sends whatever bytes it likes, well-formed or not.
class FakeReceiver {
public:
    FakeReceiver() : m_thread([this] { run(); }) {}
    ~FakeReceiver() { stop(); }
    FakeReceiver(const FakeReceiver&) = delete;
    FakeReceiver& operator=(const FakeReceiver&) = delete;

    const std::string& path() const { return m_pty.path(); }

    // The response to requests with `id` echoes `echoedId` and carries `code`.
    void setResponse(std::uint8_t id, std::uint8_t echoedId, std::uint8_t code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_responses[id] = {echoedId, code};
    }
    // Every channel response comes behind an EVENT_TX frame.
    void setEventBeforeResponses(bool on) { m_eventFirst = on; }

    bool send(const Bytes& bytes) {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        return m_pty.send(bytes);
    }
    bool sendFrames(const std::vector<Bytes>& frames) { return send(joined(frames)); }

    std::vector<Bytes> frames() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    std::size_t frameCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.size();
    }
    // The frames from position `from` on, once there are at least `n` of them.
    std::vector<Bytes> waitForFrames(std::size_t from, std::size_t n,
                                     std::chrono::milliseconds limit = LIMIT) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return m_frames.size() >= from + n; });
        return {m_frames.begin() + static_cast<std::ptrdiff_t>(std::min(from, m_frames.size())),
                m_frames.end()};
    }

    // The device goes away: the host's side of the terminal hangs up.
    void hangUp() {
        stop();
        m_pty.closeMaster();
    }

private:
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    void run() {
        std::uint8_t buffer[512];
        while (!m_stop) {
            pollfd p{m_pty.master(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            const ssize_t n = ::read(m_pty.master(), buffer, sizeof buffer);
            if (n <= 0)
                continue;
            m_parser.feed(buffer, static_cast<std::size_t>(n),
                          [this](const Communication::AntMessage& m) { onFrame(m); });
        }
    }

    void onFrame(const Communication::AntMessage& m) {
        using namespace Communication;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.emplace_back(m_parser.frame(), m_parser.frame() + m_parser.frameSize());
        }
        m_changed.notify_all();
        switch (m.id) {
        case MESG_REQUEST_ID:
            if (m.length >= 2 && m.data[1] == MESG_VERSION_ID)
                send(antFrame(MESG_VERSION_ID, {'V', 'R', 'X', '1', '.', '0', '0', 'F', 0}));
            else if (m.length >= 2 && m.data[1] == MESG_CAPABILITIES_ID)
                send(antFrame(MESG_CAPABILITIES_ID, {8, 3, 0, 0}));
            return;
        case MESG_ASSIGN_CHANNEL_ID:
        case MESG_CHANNEL_ID_ID:
        case MESG_CHANNEL_MESG_PERIOD_ID:
        case MESG_CHANNEL_RADIO_FREQ_ID:
        case MESG_OPEN_CHANNEL_ID:
        case MESG_CLOSE_CHANNEL_ID: {
            std::pair<std::uint8_t, std::uint8_t> r{m.id, RESPONSE_NO_ERROR};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (auto it = m_responses.find(m.id); it != m_responses.end())
                    r = it->second;
            }
            if (m_eventFirst)
                send(channelEvent(EVENT_TX));
            send(antFrame(MESG_RESPONSE_EVENT_ID, {CHANNEL_0, r.first, r.second}));
            return;
        }
        default:
            return;
        }
    }

    SerialTest::PtyPair m_pty;
    Communication::AntFrameParser m_parser;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::mutex m_writeMutex;
    std::vector<Bytes> m_frames;
    std::map<std::uint8_t, std::pair<std::uint8_t, std::uint8_t>> m_responses;
    std::atomic<bool> m_eventFirst{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace Norvak::AntTest
