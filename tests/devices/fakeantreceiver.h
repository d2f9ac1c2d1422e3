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
    // Every channel response comes behind a 0x40 frame cut short after the echoed id.
    void setCutResponseBeforeResponses(bool on) { m_cutFirst = on; }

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
            for (ssize_t i = 0; i < n; ++i)
                if (m_reader.push(buffer[i]) == Sim::AntWire::FrameReader::Result::Good)
                    onFrame();
        }
    }

    void onFrame() {
        using namespace Sim::AntWire;
        const std::uint8_t id = m_reader.id();
        const std::uint8_t* data = m_reader.data();
        const std::size_t length = m_reader.length();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back(m_reader.frame());
        }
        m_changed.notify_all();
        switch (id) {
        case REQUEST_ID:
            if (length >= 2 && data[1] == VERSION_ID)
                send(antFrame(VERSION_ID, {'V', 'R', 'X', '1', '.', '0', '0', 'F', 0}));
            else if (length >= 2 && data[1] == CAPABILITIES_ID)
                send(antFrame(CAPABILITIES_ID, {8, 3, 0, 0}));
            return;
        case ASSIGN_CHANNEL_ID:
        case CHANNEL_ID_ID:
        case CHANNEL_PERIOD_ID:
        case RADIO_FREQUENCY_ID:
        case OPEN_CHANNEL_ID:
        case CLOSE_CHANNEL_ID: {
            std::pair<std::uint8_t, std::uint8_t> r{id, NO_ERROR};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (auto it = m_responses.find(id); it != m_responses.end())
                    r = it->second;
            }
            if (m_eventFirst)
                send(channelEvent(EVENT_TX));
            if (m_cutFirst)
                send(antFrame(RESPONSE_EVENT_ID, {0, r.first}));
            send(antFrame(RESPONSE_EVENT_ID, {0, r.first, r.second}));
            return;
        }
        default:
            return;
        }
    }

    SerialTest::PtyPair m_pty;
    Sim::AntWire::FrameReader m_reader;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::mutex m_writeMutex;
    std::vector<Bytes> m_frames;
    std::map<std::uint8_t, std::pair<std::uint8_t, std::uint8_t>> m_responses;
    std::atomic<bool> m_eventFirst{false};
    std::atomic<bool> m_cutFirst{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace Norvak::AntTest
