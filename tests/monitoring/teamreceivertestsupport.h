#pragma once
// The team receiver's side against the simulated receiver: short waits, the
// port list of the simulated receivers, and a recorder of what the provider
// publishes on its job thread.
#include "devices/anttestsupport.h"
#include "devices/serialtestsupport.h"
#include "monitoring/sdk/teamvrexdataprovider.h"
#include "monitoring/sdk/vrexdata.h"
#include "sim/antreceiver.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::TeamTest {

using namespace std::chrono_literals;

inline const std::string TEAM_RECEIVER = "Norvak Vrex Team receiver";
inline const std::string VREX_RECEIVER = "Norvak Vrex receiver";

// Short pauses, for receivers that answer at once; the waits for an answer
// stay long enough that a busy machine never makes a late one look lost.
inline Monitoring::TeamVrexSettings fastSettings() {
    Monitoring::TeamVrexSettings s;
    s.scanPeriod = 50ms;
    s.connectionTimeout = 1000ms;
    s.replyTimeout = 2000ms;
    s.resetWaitStep = 20ms;
    return s;
}

inline std::string portList(const std::vector<std::pair<std::string, std::string>>& ports) {
    std::string list;
    for (const auto& [name, path] : ports)
        list += (list.empty() ? "" : ";") + name + "=" + path;
    return list;
}

// One published event: a connection report {state, step, total}, a search
// outcome {listeners, team} as {10, listeners, team}, in publishing order.
struct Report {
    int kind; // 0..3 a connection state, 10 a search outcome
    int a = 0;
    int b = 0;
    bool operator==(const Report&) const = default;
};
inline Report connection(int state, int step = 0, int total = 0) {
    return {state, step, total};
}
inline Report outcome(int listeners, bool team) {
    return {10, listeners, team ? 1 : 0};
}
inline std::ostream& operator<<(std::ostream& o, const Report& r) {
    return o << "{" << r.kind << "," << r.a << "," << r.b << "}";
}

class ProviderRecorder {
public:
    ProviderRecorder()
        : m_connection(this, &ProviderRecorder::onConnection), m_config(this, &ProviderRecorder::onConfig),
          m_data(this, &ProviderRecorder::onData) {}

    std::vector<Report> reports() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    std::vector<Monitoring::VrexData> messages() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    std::size_t messageCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages.size();
    }
    // Waits until the reports hold `wanted` one after the other at or after `from`;
    // answers the position after it, or -1.
    long waitForRun(const std::vector<Report>& wanted, std::size_t from = 0,
                    std::chrono::milliseconds limit = SerialTest::WAIT_LIMIT) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        long end = -1;
        m_changed.wait_for(lock, limit, [&] {
            for (std::size_t i = from; i + wanted.size() <= m_reports.size(); ++i) {
                if (std::equal(wanted.begin(), wanted.end(),
                               m_reports.begin() + static_cast<std::ptrdiff_t>(i))) {
                    end = static_cast<long>(i + wanted.size());
                    return true;
                }
            }
            return false;
        });
        return end;
    }

private:
    void onConnection(const Monitoring::VrexConnectionEvent& e) {
        add({e.value.state, e.value.step, e.value.total});
    }
    void onConfig(const Monitoring::VrexConfigEvent& e) {
        add(outcome(e.value.listenerCount, e.value.teamReceiver));
    }
    void onData(const Monitoring::VrexDataEvent& e) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.push_back(e.value);
        }
        m_changed.notify_all();
    }
    void add(const Report& r) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_reports.push_back(r);
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Report> m_reports;
    std::vector<Monitoring::VrexData> m_messages;
    SwToolkit::TValueEventObserverProxy<ProviderRecorder, Monitoring::VrexConnectionEvent> m_connection;
    SwToolkit::TValueEventObserverProxy<ProviderRecorder, Monitoring::VrexConfigEvent> m_config;
    SwToolkit::TValueEventObserverProxy<ProviderRecorder, Monitoring::VrexDataEvent> m_data;
};

} // namespace Norvak::TeamTest
