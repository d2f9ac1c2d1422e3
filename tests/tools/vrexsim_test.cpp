// vrexsim started as a user starts it: the line it prints must let the program find
// its receiver, the receiver must answer on that port, and the unit must join the
// link when its button is pressed.
#include "devices/protocol/antcodec.h"
#include "devices/serial/portenumeration.h"
#include "sim/antreceiver.h"

#include "common/waitlimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn so that the child runs with this process's environment.
extern char** environ;

namespace {

using namespace Norvak::Communication;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

using Norvak::Test::WAIT_LIMIT;
// The printed line is a shell assignment; portsValue strips this prefix and the closing quote.
constexpr const char* PREFIX = "KELVADOZOLT_PORTS='";

// Waits for input until the deadline and then reads once. It answers the number of bytes read, 0
// at the end of the stream, and -1 when time has run out or poll or read fails.
int readWithin(int fd, char* buffer, std::size_t size, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    // The time left must be checked first, because poll takes a negative timeout as "wait without
    // limit". Less than one whole millisecond counts as no time left.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
        return -1;
    return static_cast<int>(::read(fd, buffer, size));
}

// vrexsim as a child process; what it writes to stdout and stderr is read line by line.
class VrexSim {
public:
    explicit VrexSim(std::vector<std::string> args) {
        int in[2];
        int out[2];
        // With O_CLOEXEC the child keeps only the copies made by dup2 below, as those do not carry
        // the flag. Without it the child would also hold the write end of its own input. A failure
        // here leaves m_pid at -1, so started() answers false.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        args.insert(args.begin(), ZOLT_VREXSIM);
        // argv points into the strings of args, so it is filled after the insert above, which may
        // move them, and args must live until posix_spawn returns.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        // The argument list ends with a null pointer, as posix_spawn expects.
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, ZOLT_VREXSIM, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // The child's ends are closed here in the parent. Otherwise this process would itself keep
        // the output pipe open, and a read could not report the end once the child is gone.
        m_input = in[1];
        m_output = out[0];
    }
    // Kills a child that is still running and reaps it, so a test that stops at a failed ASSERT
    // leaves neither process nor zombie. After a successful end() m_pid is -1 and this step is
    // skipped.
    ~VrexSim() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_input);
        ::close(m_output);
    }
    // A copy would kill the same child and close the same descriptors a second time.
    VrexSim(const VrexSim&) = delete;
    VrexSim& operator=(const VrexSim&) = delete;

    bool started() const { return m_pid > 0; }
    bool type(const std::string& text) {
        return ::write(m_input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The next line that contains `part`; the lines before it are skipped.
    std::optional<std::string> lineWith(const std::string& part,
                                        std::chrono::milliseconds limit = WAIT_LIMIT) {
        // One deadline covers the whole call, so a steady flow of other lines cannot extend the
        // wait.
        const auto deadline = Clock::now() + limit;
        for (;;) {
            // Lines already buffered are used up before more is read. What follows the matching
            // line stays in m_text for the next call, so tests must ask for lines in the order
            // they are printed.
            for (auto end = m_text.find('\n'); end != std::string::npos; end = m_text.find('\n')) {
                std::string line = m_text.substr(0, end);
                m_text.erase(0, end + 1);
                m_seen += line + "\n";
                if (line.find(part) != std::string::npos)
                    return line;
            }
            char buffer[512];
            const int n = readWithin(m_output, buffer, sizeof buffer, deadline);
            // Time running out, the end of the output and a read error all end the search; an
            // unfinished last line is not examined.
            if (n <= 0)
                return std::nullopt;
            m_text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    const std::string& seen() const { return m_seen; }

    // Sends `signal` and answers the exit status, or -1 when it did not end in time.
    int end(int signal) {
        ::kill(m_pid, signal);
        const auto deadline = Clock::now() + WAIT_LIMIT;
        while (Clock::now() < deadline) {
            int status = 0;
            // With WNOHANG waitpid answers 0 while the child still runs, so the loop polls every
            // 10 ms.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // The child is reaped and its number may be given to another process, so the
                // destructor must not signal it.
                m_pid = -1;
                // A child ended by a signal is reported as a shell does it: SIGTERM, 15, gives
                // 143, which differs from a clean exit with 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        // m_pid stays set here, so the destructor still kills the child.
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    // Output read but not yet returned as lines; it may end in the middle of one.
    std::string m_text;
    // The lines taken so far, matching or not, shown when an assertion fails.
    std::string m_seen;
};

// The program's side of the receiver: the port in raw mode, frames in and out.
class Port {
public:
    // O_NOCTTY keeps the opened terminal from becoming the controlling terminal of the test
    // process.
    explicit Port(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        // Raw mode matters because frames are binary: a terminal in its usual mode holds input
        // back until a line ends and changes bytes such as carriage returns.
        termios t{};
        if (m_fd < 0 || ::tcgetattr(m_fd, &t) != 0)
            return;
        ::cfmakeraw(&t);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    ~Port() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool send(std::uint8_t id, const Bytes& data) {
        const Bytes f = buildAntFrame(id, data.data(), data.size());
        return ::write(m_fd, f.data(), f.size()) == static_cast<ssize_t>(f.size());
    }
    // The next frame with `id` whose data start with `start`.
    std::optional<Bytes> next(std::uint8_t id, const Bytes& start) {
        const auto deadline = Clock::now() + WAIT_LIMIT;
        for (;;) {
            char byte;
            // Reading one byte at a time leaves whatever follows the frame in the port, ready for
            // the next call.
            if (readWithin(m_fd, &byte, 1, deadline) != 1)
                return std::nullopt;
            using Result = Norvak::Sim::AntWire::FrameReader::Result;
            // Frames with another id are dropped here, not kept, so a test must wait for answers
            // in the order they come.
            if (m_reader.push(static_cast<std::uint8_t>(byte)) != Result::Good || m_reader.id() != id)
                continue;
            const Bytes data(m_reader.data(), m_reader.data() + m_reader.length());
            // The size is compared first, so that std::equal does not run past short data. An
            // empty start accepts any frame with the right id.
            if (data.size() >= start.size() && std::equal(start.begin(), start.end(), data.begin()))
                return data;
        }
    }
    // Sets channel 0 up and opens it, with a short period so a transfer takes little time.
    bool openChannel() {
        // The period goes out low byte first: 0x00, 0x04 is 0x0400, or 1024.
        const std::vector<std::pair<std::uint8_t, Bytes>> steps = {
            {MESG_ASSIGN_CHANNEL_ID, {CHANNEL_0, PARAMETER_RX, 0}},
            {MESG_CHANNEL_MESG_PERIOD_ID, {CHANNEL_0, 0x00, 0x04}},
            {MESG_OPEN_CHANNEL_ID, {CHANNEL_0}}};
        // Each step waits for its own confirmation before the next is sent; an error code in the
        // answer does not match, so the wait runs out and the result is false.
        for (const auto& [id, data] : steps)
            if (!send(id, data) || !next(MESG_RESPONSE_EVENT_ID, {CHANNEL_0, id, RESPONSE_NO_ERROR}))
                return false;
        return true;
    }
    // Pings the unit: EVENT_TRANSFER_TX_COMPLETED when it listens, else FAILED.
    std::optional<std::uint8_t> ping() {
        // The payload is the channel number followed by eight data bytes, all zero.
        if (!send(MESG_ACKNOWLEDGED_DATA_ID, {CHANNEL_0, 0, 0, 0, 0, 0, 0, 0, 0}))
            return std::nullopt;
        const auto deadline = Clock::now() + WAIT_LIMIT;
        while (Clock::now() < deadline) {
            // The third byte of such a message is the event code. Events other than the two
            // transfer results are passed over.
            const auto event = next(MESG_RESPONSE_EVENT_ID, {CHANNEL_0, MESG_EVENT_ID});
            if (!event)
                break;
            if ((*event)[2] == EVENT_TRANSFER_TX_COMPLETED || (*event)[2] == EVENT_TRANSFER_TX_FAILED)
                return (*event)[2];
        }
        return std::nullopt;
    }
    // Pings until the unit answers, within the wait limit.
    bool pingUntilAnswered() {
        const auto deadline = Clock::now() + WAIT_LIMIT;
        // The limit is checked between pings, so the last one may run past it. A ping without any
        // result is an empty optional, which does not equal the completed code, and is tried
        // again.
        while (Clock::now() < deadline)
            if (ping() == EVENT_TRANSFER_TX_COMPLETED)
                return true;
        return false;
    }

private:
    int m_fd;
    // Lives as long as the port, so a frame cut off by a deadline is continued by the next call.
    Norvak::Sim::AntWire::FrameReader m_reader;
};

// The value of the printed line, as the shell would pass it on.
std::optional<std::string> portsValue(const std::string& line) {
    // The prefix itself ends in a quote, so without the length check the bare prefix would pass as
    // a complete line. For a value a=b the line has 23 characters, and 23 - 19 - 1 leaves 3.
    if (line.rfind(PREFIX, 0) != 0 || line.size() < std::string(PREFIX).size() + 1 || line.back() != '\'')
        return std::nullopt;
    return line.substr(std::string(PREFIX).size(), line.size() - std::string(PREFIX).size() - 1);
}

// Taken from the program's own table, so the tests follow the name used there; the result is empty
// when the product is not listed.
std::string receiverName() {
    for (const FriendlyName& f : defaultFriendlyNameTable())
        if (f.m_productId == 0x1008)
            return f.m_name;
    return {};
}

// Used both to see that the port exists and, after the simulator has ended, that it is gone: a
// failed stat counts as false.
bool isCharacterDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

TEST(VrexSim, ThePrintedLineLetsTheProgramFindTheReceiverWhichAnswers) {
    VrexSim sim({"--logs", "3"});
    ASSERT_TRUE(sim.started());
    const auto line = sim.lineWith("KELVADOZOLT_PORTS=");
    ASSERT_TRUE(line) << sim.seen();
    const auto value = portsValue(*line);
    ASSERT_TRUE(value) << *line;

    // Found through the program's own enumeration, under the receiver's name.
    ::setenv(PORTS_VARIABLE, value->c_str(), 1);
    // The variable is set just for this enumeration and removed right after it, so that later
    // tests in the same process do not see the simulated port.
    std::vector<PortInfo> ports;
    enumeratePorts(ports, true);
    ::unsetenv(PORTS_VARIABLE);
    const auto found = std::find_if(ports.begin(), ports.end(),
                                    [](const PortInfo& p) { return p.m_friendlyName == receiverName(); });
    ASSERT_NE(found, ports.end()) << *value;
    // The enumeration hands out port numbers, and the registry turns the number back into the
    // device path.
    const std::string path = PortNumberRegistry::instance().pathOf(found->m_portNumber);
    EXPECT_EQ(*value, receiverName() + "=" + path);
    EXPECT_TRUE(isCharacterDevice(path)) << path;

    Port port(path);
    ASSERT_TRUE(port.isOpen());
    ASSERT_TRUE(port.send(MESG_REQUEST_ID, {CHANNEL_0, MESG_VERSION_ID}));
    const auto version = port.next(MESG_VERSION_ID, {});
    ASSERT_TRUE(version);
    EXPECT_EQ(std::string(version->begin(), version->begin() + 3), "VRX");

    // Ended, it leaves no port behind.
    EXPECT_EQ(sim.end(SIGTERM), 0) << sim.seen();
    EXPECT_FALSE(isCharacterDevice(path));
}

TEST(VrexSim, EnterPressesTheButtonAndTheUnitLeavesWhenTheChannelCloses) {
    VrexSim sim({});
    ASSERT_TRUE(sim.started());
    const auto line = sim.lineWith("KELVADOZOLT_PORTS=");
    ASSERT_TRUE(line) << sim.seen();
    const auto value = portsValue(*line);
    ASSERT_TRUE(value);
    // The value is name=path, so the path begins just after the equals sign.
    Port port(value->substr(value->find('=') + 1));
    ASSERT_TRUE(port.isOpen());
    ASSERT_TRUE(port.openChannel());

    // Not pressed yet: nobody listens.
    EXPECT_EQ(port.ping(), EVENT_TRANSFER_TX_FAILED);
    ASSERT_TRUE(sim.type("\n"));
    // Waiting for this line makes sure the simulator has handled the key before the pings start;
    // the pings then repeat until the unit answers.
    ASSERT_TRUE(sim.lineWith("button pressed")) << sim.seen();
    EXPECT_TRUE(port.pingUntilAnswered());

    // The download is over when the program closes the channel; the unit goes.
    ASSERT_TRUE(port.send(MESG_CLOSE_CHANNEL_ID, {CHANNEL_0}));
    ASSERT_TRUE(port.next(MESG_RESPONSE_EVENT_ID, {CHANNEL_0, MESG_CLOSE_CHANNEL_ID, RESPONSE_NO_ERROR}));
    ASSERT_TRUE(sim.lineWith("the unit left the link")) << sim.seen();
    // The ping needs an open channel again, so a failure now means that the unit is gone and not
    // that the channel is closed.
    ASSERT_TRUE(port.openChannel());
    EXPECT_EQ(port.ping(), EVENT_TRANSFER_TX_FAILED);
    // Pressed again, it is back.
    ASSERT_TRUE(sim.type("\n"));
    ASSERT_TRUE(sim.lineWith("button pressed")) << sim.seen();
    EXPECT_TRUE(port.pingUntilAnswered());
    // Status 0 shows that the simulator ended by itself on SIGINT; a process killed by it would
    // give 130.
    EXPECT_EQ(sim.end(SIGINT), 0) << sim.seen();
}

TEST(VrexSim, PressAfterPressesTheButtonWithoutInput) {
    VrexSim sim({"--press-after", "0.5", "--logs", "15", "--corrupt", "2"});
    ASSERT_TRUE(sim.started());
    const auto line = sim.lineWith("KELVADOZOLT_PORTS=");
    ASSERT_TRUE(line) << sim.seen();
    const auto value = portsValue(*line);
    ASSERT_TRUE(value);
    Port port(value->substr(value->find('=') + 1));
    ASSERT_TRUE(port.openChannel());
    // Nothing is typed in this test, so the press can come only from the option.
    ASSERT_TRUE(sim.lineWith("button pressed")) << sim.seen();
    EXPECT_TRUE(port.pingUntilAnswered());
}

TEST(VrexSim, TeamModeIsATeamReceiverHearingTheBelts) {
    VrexSim sim({"--team", "3"});
    ASSERT_TRUE(sim.started());
    const auto line = sim.lineWith("KELVADOZOLT_PORTS=");
    ASSERT_TRUE(line) << sim.seen();
    const auto value = portsValue(*line);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->substr(0, value->find('=')), "Norvak Vrex Team receiver");
    Port port(value->substr(value->find('=') + 1));
    ASSERT_TRUE(port.isOpen());
    // Receive-scan mode: every belt's broadcasts, the id's number first, type 516.
    ASSERT_TRUE(port.send(MESG_OPEN_RX_SCAN_ID, {CHANNEL_0}));
    std::vector<int> heard;
    // Belts broadcast repeatedly and in no fixed order, so numbers already heard are skipped, and
    // the list is sorted before it is compared.
    while (heard.size() < 3) {
        const auto message = port.next(MESG_BROADCAST_DATA_ID, {CHANNEL_0});
        ASSERT_TRUE(message);
        ASSERT_EQ(message->size(), 13u);
        // The type comes low byte first, 4 then 2 for 516, while the number after it is read high
        // byte first.
        EXPECT_EQ((*message)[3] | (*message)[4] << 8, 516);
        const int number = (*message)[1] << 8 | (*message)[2];
        if (std::find(heard.begin(), heard.end(), number) == heard.end())
            heard.push_back(number);
    }
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(sim.end(SIGTERM), 0) << sim.seen();
}

TEST(VrexSim, ABadCommandLineIsRefusedWithItsUsage) {
    // The refused numbers sit just outside the limits, such as 16 logs where 15 are accepted
    // above. The others are text that is not a number, a missing value, an unknown option and more
    // corrupt logs than there are logs.
    const std::vector<std::vector<std::string>> bad = {{"--logs", "0"},
                                                       {"--logs", "16"},
                                                       {"--logs", "3x"},
                                                       {"--logs"},
                                                       {"--corrupt", "4", "--logs", "3"},
                                                       {"--press-after", "-1"},
                                                       {"--press-after", "nan"},
                                                       {"--team", "0"},
                                                       {"--team", "33"},
                                                       {"--what", "1"}};
    for (const auto& args : bad) {
        std::string shown;
        for (const std::string& a : args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        VrexSim sim(args);
        ASSERT_TRUE(sim.started());
        EXPECT_TRUE(sim.lineWith("usage: vrexsim"));
        // The wait is short because no such line is expected; once the child has ended, the closed
        // pipe stops it sooner.
        EXPECT_FALSE(sim.lineWith("KELVADOZOLT_PORTS=", 200ms));
        // Signal 0 sends nothing, so this just waits for the simulator's own exit, with status 2.
        EXPECT_EQ(sim.end(0), 2);
    }
}

} // namespace
