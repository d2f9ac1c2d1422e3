#pragma once
#include "common/waitlimit.h"
#include "devices/protocol/antchannel.h"
#include "devices/protocol/antcodec.h"
#include "devices/protocol/antthread.h"
#include "devices/protocol/trnotification.h"
#include "devices/serial/portenumeration.h"
#include "os/functor.h"
#include "sim/antreceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Norvak::AntTest {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

inline constexpr auto LIMIT = Norvak::Test::WAIT_LIMIT;

// Short pauses, for receivers that answer at once. A late answer to a
// version try costs only a try; the wait for any other answer stays long
// enough that a busy machine never makes a late one look lost.
inline AntChannelSettings fastChannelSettings() {
    AntChannelSettings s;
    s.resetPause = 20ms;
    s.receiverWaitTimeout = 100ms;
    s.replyTimeout = 2000ms;
    s.pingIdle = 20ms;
    return s;
}

// Records the receiver codes; they come on the ANT thread, the test waits on its own.
class NotificationRecorder {
public:
    NotificationRecorder() : m_proxy(this, &NotificationRecorder::onNotification) {}

    std::vector<std::uint32_t> codes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes;
    }
    std::size_t count() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes.size();
    }
    // Waits until `wanted` follows one after the other somewhere at or after position
    // `from`; answers the position after its end, or nothing when the limit passed.
    std::optional<std::size_t> waitForRun(const std::vector<std::uint32_t>& wanted, std::size_t from = 0,
                                          std::chrono::milliseconds limit = LIMIT) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<std::size_t> end;
        m_changed.wait_for(lock, limit, [&] {
            for (std::size_t i = from; i + wanted.size() <= m_codes.size(); ++i) {
                if (std::equal(wanted.begin(), wanted.end(),
                               m_codes.begin() + static_cast<std::ptrdiff_t>(i))) {
                    end = i + wanted.size();
                    return true;
                }
            }
            return false;
        });
        return end;
    }

private:
    using Event = SwToolkit::TValueEvent<TrNotificationData>;

    void onNotification(const Event& e) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_codes.push_back(e.value.code);
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::uint32_t> m_codes;
    SwToolkit::TValueEventObserverProxy<NotificationRecorder, Event> m_proxy;
};

// Runs `work` on the ANT thread, where the receiver manager runs the channel's
// set-up and state changes, and waits for it.
inline bool onAntThread(AntThread& thread, std::function<void()> work,
                        std::chrono::milliseconds limit = LIMIT) {
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::function<void()> work;
    };
    // Deletes itself once it ran, so a late run after a failed wait touches nothing freed.
    class Job final : public SwToolkit::FunctorAbs {
    public:
        explicit Job(std::shared_ptr<State> s) : m_state(std::move(s)) {}
        void operator()() override {
            std::shared_ptr<State> s = m_state;
            s->work();
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                s->finished = true;
            }
            s->done.notify_all();
            delete this;
        }

    private:
        std::shared_ptr<State> m_state;
    };
    auto state = std::make_shared<State>();
    state->work = std::move(work);
    auto* job = new Job(state);
    const auto postUntil = std::chrono::steady_clock::now() + limit;
    while (!thread.post(job)) {
        if (std::chrono::steady_clock::now() > postUntil) {
            delete job;
            ADD_FAILURE() << "the ANT thread takes no jobs";
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    if (state->done.wait_for(lock, limit, [&] { return state->finished; }))
        return true;
    ADD_FAILURE() << "a job on the ANT thread did not end";
    // The job refers to the caller's locals: it must end before the caller goes on.
    if (!state->done.wait_for(lock, 3 * limit, [&] { return state->finished; }))
        std::abort();
    return false;
}

// Sets an environment variable for its lifetime. Changing it later through set()
// replaces the value in place, which readers on other threads can live with.
// Setting the port list stands for starting the program with it: the ports it
// names are identified afresh, also at a path where a port went away before.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = std::string(old);
        set(value);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
        given();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const std::string& value) {
        ::setenv(m_name.c_str(), value.c_str(), 1);
        given();
    }

private:
    void given() {
        if (m_name == Communication::PORTS_VARIABLE)
            Communication::renewExtraPorts();
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

// The helpers below build what the receiver sends with the simulator's own framing,
// not the program's codec, so a framing fault of the codec cannot hide in them.
inline Bytes antFrame(std::uint8_t id, const Bytes& data) {
    return Sim::AntWire::frame(id, data);
}

inline Bytes channelEvent(std::uint8_t code) {
    return antFrame(Sim::AntWire::RESPONSE_EVENT_ID, {0, Sim::AntWire::RF_EVENT, code});
}

// A reply frame of the command protocol: command, payload length high byte first, payload, XOR.
inline Bytes cspReply(std::uint8_t command, const Bytes& payload) {
    Bytes f;
    f.reserve(payload.size() + 4);
    f.push_back(command);
    f.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    f.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    f.insert(f.end(), payload.begin(), payload.end());
    std::uint8_t x = 0;
    for (std::uint8_t b : f)
        x ^= b;
    f.push_back(x);
    return f;
}

// The unit's reply as the receiver hands it over: one acknowledged message
// behind the unit's sequence byte.
inline Bytes acknowledgedReply(std::uint8_t unitSequence, const Bytes& frame) {
    Bytes data{0, unitSequence};
    data.insert(data.end(), frame.begin(), frame.end());
    data.resize(1 + Sim::AntWire::PAYLOAD, 0);
    return antFrame(Sim::AntWire::ACKNOWLEDGED_DATA_ID, data);
}

// The packets of a burst carrying `frame` behind the unit's sequence byte; with
// `lastAt` set, packet lastAt carries the last-packet flag and the rest is left out.
inline std::vector<Bytes> burstPackets(std::uint8_t unitSequence, const Bytes& frame,
                                       std::optional<std::size_t> lastAt = std::nullopt) {
    using namespace Sim::AntWire;
    Bytes bytes{unitSequence};
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    const std::size_t n = (bytes.size() + PAYLOAD - 1) / PAYLOAD;
    bytes.resize(n * PAYLOAD, 0xEE);
    const std::size_t last = lastAt ? *lastAt : n - 1;
    std::vector<Bytes> packets;
    std::uint8_t sequence = 0;
    for (std::size_t i = 0; i <= last && i < n; ++i) {
        Bytes data{burstChannelByte(0, sequence, i == last)};
        data.insert(data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i * PAYLOAD),
                    bytes.begin() + static_cast<std::ptrdiff_t>((i + 1) * PAYLOAD));
        packets.push_back(antFrame(BURST_DATA_ID, data));
        sequence = nextBurstSequence(sequence);
    }
    return packets;
}

inline Bytes joined(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace Norvak::AntTest
