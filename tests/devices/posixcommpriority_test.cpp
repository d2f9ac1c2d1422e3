#include "devices/serial/commport.h"
#include "devices/serial/posixcommport.h"
#include "serialtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/capability.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Norvak::SerialTest {
namespace {

using Communication::CommPort;
using Communication::PosixCommPort;

// One thread's scheduling figures as the system shows them.
struct TaskPriority {
    int priority = 0;
    int nice = 0;
};

// Fields 18 and 19 of /proc/self/task/TID/stat. The thread's name (field 2)
// may hold blanks and parentheses, so fields are counted after its last ')'.
std::optional<TaskPriority> taskPriority(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::vector<std::string> fields; // fields[0] is field 3
    for (std::string f; rest >> f;)
        fields.push_back(f);
    if (fields.size() < 17)
        return std::nullopt;
    return TaskPriority{std::stoi(fields[15]), std::stoi(fields[16])};
}

// The nice value of every thread of this process.
std::map<pid_t, int> niceOfEveryThread() {
    std::map<pid_t, int> nice;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = std::stoi(entry.path().filename().string());
        // A thread may end between the listing and the read.
        if (const auto p = taskPriority(tid))
            nice[tid] = p->nice;
    }
    return nice;
}

int ownNice() {
    return taskPriority(::gettid()).value_or(TaskPriority{0, 99}).nice;
}

// Whether the calling thread may lower its nice value by `steps`.
bool mayRaiseBy(int steps) {
    bool capable = false;
    if (cap_t caps = cap_get_proc()) {
        cap_flag_value_t value = CAP_CLEAR;
        capable = cap_get_flag(caps, CAP_SYS_NICE, CAP_EFFECTIVE, &value) == 0 && value == CAP_SET;
        cap_free(caps);
    }
    rlimit limit{};
    const bool granted =
        ::getrlimit(RLIMIT_NICE, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || 20 - static_cast<long long>(limit.rlim_cur) <= ownNice() - steps);
    return capable || granted;
}

// Takes CAP_SYS_NICE from the calling thread alone (capabilities are kept per
// thread, and threads it starts inherit the loss).
bool dropOwnRightToRaise() {
    cap_t caps = cap_get_proc();
    if (!caps)
        return false;
    const cap_value_t nice[] = {CAP_SYS_NICE};
    const bool ok = cap_set_flag(caps, CAP_EFFECTIVE, 1, nice, CAP_CLEAR) == 0 && cap_set_proc(caps) == 0;
    cap_free(caps);
    return ok;
}

// Learns the port's threads by the events they publish: received bytes come
// from the reader, a drained transmitter from the event thread.
class ThreadSpotter : public CommPort::Observer {
public:
    void notify(const CommPort::EventSet& events) override {
        if (events & CommPort::EvReceived)
            m_reader = ::gettid();
        if (events & CommPort::EvSent)
            m_event = ::gettid();
    }
    pid_t reader() const { return m_reader.load(); }
    pid_t event() const { return m_event.load(); }

private:
    std::atomic<pid_t> m_reader{0};
    std::atomic<pid_t> m_event{0};
};

// What one open port showed while it was open.
struct PortRun {
    bool opened = false;
    bool wrote = false;
    std::vector<std::uint8_t> echoed;
    pid_t readerTid = 0;
    pid_t eventTid = 0;
    TaskPriority reader;
    TaskPriority event;
    std::map<pid_t, int> everyThread;
    bool closed = false;
};

const std::vector<std::uint8_t> SENT = {0x10, 0x20, 0x30, 0x40, 0x50};

// Opens a port on `pty` from the calling thread, sends SENT to a device that
// echoes it, reads it back and notes every thread's priority while the port's
// threads run; then closes the port.
PortRun runPort(PtyPair& pty) {
    PortRun run;
    PosixCommPort port(quickTiming());
    ThreadSpotter spotter;
    port.addObserver(&spotter);
    run.opened = port.open(pty.path().c_str());
    if (run.opened) {
        Echoer echo(pty.master());
        run.wrote = port.write(SENT.data(), SENT.size());
        run.echoed.resize(SENT.size());
        std::size_t got = 0;
        const auto start = std::chrono::steady_clock::now();
        while (got < SENT.size() && elapsedSince(start) < WAIT_LIMIT)
            got += port.read(run.echoed.data() + got, SENT.size() - got, 200);
        run.echoed.resize(got);
        waitUntil([&] { return spotter.reader() != 0 && spotter.event() != 0; });
        run.readerTid = spotter.reader();
        run.eventTid = spotter.event();
        // Both threads are alive until the port closes.
        run.reader = taskPriority(run.readerTid).value_or(TaskPriority{0, 99});
        run.event = taskPriority(run.eventTid).value_or(TaskPriority{0, 99});
        run.everyThread = niceOfEveryThread();
        run.closed = port.close();
    }
    port.removeObserver(&spotter);
    return run;
}

// The port opened, carried SENT there and back, closed, and both its threads
// were seen.
bool portWorked(const PortRun& run) {
    EXPECT_TRUE(run.opened);
    EXPECT_TRUE(run.wrote);
    EXPECT_EQ(run.echoed, SENT);
    EXPECT_TRUE(run.closed);
    EXPECT_NE(run.readerTid, 0);
    EXPECT_NE(run.eventTid, 0);
    EXPECT_NE(run.readerTid, run.eventTid);
    return run.opened && run.wrote && run.echoed == SENT && run.closed && run.readerTid != 0 &&
           run.eventTid != 0 && run.readerTid != run.eventTid;
}

class PortThreadPriorityTest : public SerialFixture {
protected:
    // Error log lines about a thread's nice value.
    int priorityLogLines() const {
        std::istringstream log(logText());
        int n = 0;
        for (std::string line; std::getline(log, line);)
            n += line.find("nice") != std::string::npos ? 1 : 0;
        return n;
    }

    PtyPair m_pty;
};

TEST_F(PortThreadPriorityTest, ReaderRunsRaisedEventThreadHigherAndNoOtherThreadChanges) {
    const int base = ownNice();
    if (!mayRaiseBy(10))
        GTEST_SKIP() << "this process may not raise a thread's priority (run as root, as CI does)";
    const std::map<pid_t, int> before = niceOfEveryThread();

    const PortRun run = runPort(m_pty);
    ASSERT_TRUE(portWorked(run));

    EXPECT_LT(run.reader.nice, base);
    EXPECT_LT(run.event.nice, run.reader.nice);
    EXPECT_LT(run.event.priority, run.reader.priority);

    // The thread that opened the port, the device's thread it started and
    // every thread that was there before keep what they had.
    for (const auto& [tid, nice] : run.everyThread) {
        if (tid == run.readerTid || tid == run.eventTid)
            continue;
        const auto known = before.find(tid);
        EXPECT_EQ(nice, known != before.end() ? known->second : base) << "thread " << tid;
    }
    EXPECT_EQ(ownNice(), base);
}

// Without CAP_SYS_NICE a thread may lower its nice value only down to the
// limit RLIMIT_NICE grants (20 - limit); as root too.
struct LimitCase {
    const char* name;
    rlim_t niceLimit;
    int readerNice;
    int eventNice;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class PortThreadPriorityLimitTest : public PortThreadPriorityTest,
                                    public ::testing::WithParamInterface<LimitCase> {};

// Sets RLIMIT_NICE for the test and puts the old one back. The limit is the
// process's, but it only governs raising, and only port threads raise here.
class NiceLimit {
public:
    explicit NiceLimit(rlim_t soft) {
        if (::getrlimit(RLIMIT_NICE, &m_old) != 0)
            return;
        rlimit wanted{soft, m_old.rlim_max == RLIM_INFINITY ? RLIM_INFINITY : std::max(m_old.rlim_max, soft)};
        m_set = ::setrlimit(RLIMIT_NICE, &wanted) == 0;
    }
    ~NiceLimit() {
        if (m_set)
            ::setrlimit(RLIMIT_NICE, &m_old);
    }
    NiceLimit(const NiceLimit&) = delete;
    NiceLimit& operator=(const NiceLimit&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};

TEST_P(PortThreadPriorityLimitTest, PortWorksAndTakesWhatTheLimitGrants) {
    const LimitCase& c = GetParam();
    NiceLimit limit(c.niceLimit);
    if (!limit.set())
        GTEST_SKIP() << "RLIMIT_NICE cannot be raised to " << c.niceLimit
                     << " here (run as root, as CI does)";

    // The port is opened from a thread of its own that starts at nice 0 and
    // then gives up the right to raise; the test's other threads keep theirs.
    PortRun run;
    bool ready = false;
    std::thread opener([&] {
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 0) != 0 || !dropOwnRightToRaise())
            return;
        ready = true;
        run = runPort(m_pty);
    });
    opener.join();
    if (!ready)
        GTEST_SKIP() << "a thread cannot start from nice 0 or give up CAP_SYS_NICE here";

    ASSERT_TRUE(portWorked(run));
    EXPECT_EQ(run.reader.nice, c.readerNice);
    EXPECT_EQ(run.event.nice, c.eventNice);
    // A refusal is logged once per run, not once per thread or port.
    EXPECT_LE(priorityLogLines(), 1);
}

INSTANTIATE_TEST_SUITE_P(Limits, PortThreadPriorityLimitTest,
                         ::testing::Values(LimitCase{"NoneGranted", 0, 0, 0},
                                           LimitCase{"ThreeStepsGranted", 23, -3, -3},
                                           LimitCase{"SevenStepsGranted", 27, -5, -7},
                                           LimitCase{"TenStepsGranted", 30, -5, -10}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

} // namespace
} // namespace Norvak::SerialTest
