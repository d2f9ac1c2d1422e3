// vrexsim: a Vrex USB receiver with a Q7 wrist unit behind it, simulated on a
// pseudo-terminal, so that a download can be tried without a device. It prints the
// KELVADOZOLT_PORTS setting under which the program finds the receiver, and presses
// the unit's button when Enter is typed or after --press-after SECONDS. With
// --team BELTS it is a team receiver instead, hearing that many heart-rate belts
// for live monitoring.
#include "sim/antreceiver.h"
#include "sim/athletelogs.h"
#include "sim/q5q7unit.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

using namespace Norvak::Sim;
using Clock = std::chrono::steady_clock;

// The name the program looks for among the serial ports to find the receiver.
constexpr const char* RECEIVER_NAME = "Norvak Vrex USB receiver";
constexpr const char* TEAM_RECEIVER_NAME = "Norvak Vrex Team receiver";
constexpr unsigned MIN_BELTS = 1;
constexpr unsigned MAX_BELTS = 32;
// The same logs on every run of a day, so a second download finds nothing new.
constexpr std::uint32_t SEED = 7;

const char* const USAGE = "usage: vrexsim [--logs N] [--corrupt K] [--press-after SECONDS]\n"
                          "       vrexsim --team BELTS\n"
                          "  --logs N              logs the unit holds, 1 to 15 (15)\n"
                          "  --corrupt K           the K newest of them are damaged (0)\n"
                          "  --press-after SECONDS presses the unit's button once after this time\n"
                          "  --team BELTS          a team receiver hearing belts 1 to BELTS (1 to 32)\n"
                          "Enter on standard input presses the button; Ctrl-C ends.\n";

struct Options {
    unsigned logs = Q5Q7Map::SLOT_COUNT;
    unsigned corrupt = 0;
    std::optional<double> pressAfter;
    unsigned teamBelts = 0; // 0: the USB receiver with its wrist unit
};

template <typename T> bool parseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end;
}

// Empty on a bad command line.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc)
            return std::nullopt;
        const std::string_view value = argv[++i];
        if (name == "--logs") {
            if (!parseNumber(value, options.logs) || options.logs < 1 || options.logs > Q5Q7Map::SLOT_COUNT)
                return std::nullopt;
        } else if (name == "--corrupt") {
            if (!parseNumber(value, options.corrupt))
                return std::nullopt;
        } else if (name == "--press-after") {
            double seconds = 0;
            // At most a day, so the deadline cannot overflow.
            if (!parseNumber(value, seconds) || !(seconds >= 0 && seconds <= 86400))
                return std::nullopt;
            options.pressAfter = seconds;
        } else if (name == "--team") {
            if (!parseNumber(value, options.teamBelts) || options.teamBelts < MIN_BELTS ||
                options.teamBelts > MAX_BELTS)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (options.corrupt > options.logs)
        return std::nullopt;
    return options;
}

void say(const char* text) {
    std::fprintf(stderr, "vrexsim: %s\n", text);
}

std::chrono::year_month_day localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return std::chrono::year_month_day(std::chrono::year(local.tm_year + 1900),
                                       std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                       std::chrono::day(static_cast<unsigned>(local.tm_mday)));
}

// Typing into a terminal that belongs to another job would stop us; there the
// button is pressed by --press-after only.
bool canReadInput() {
    return !::isatty(STDIN_FILENO) || ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

// Each belt warms up over ten minutes from its own resting rate.
void addTeam(AntReceiverSim& receiver, unsigned belts) {
    for (unsigned n = 1; n <= belts; ++n) {
        const double rest = 60.0 + (n * 7) % 30;
        receiver.addBelt(static_cast<std::uint16_t>(n), rampRate(rest, rest + 70.0, 600.0));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    // Blocked before the receiver's thread starts, so that it inherits the mask and
    // the signals arrive here as readable events; the receiver then closes cleanly.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &endSignals, nullptr);
    const int signals = ::signalfd(-1, &endSignals, SFD_CLOEXEC);
    if (signals < 0) {
        say("cannot watch for signals");
        return 1;
    }

    auto unit = std::make_shared<Q5Q7AntUnit>(Q5Q7Unit::Config::q7(NEW_UNIT));
    for (const SimLog& log : athleteLogs(options->logs, localToday(), SEED))
        if (!unit->unit().addLog(log)) {
            say("a generated log does not fit the unit");
            return 1;
        }
    for (unsigned i = 0; i < options->corrupt; ++i)
        unit->unit().corruptLog(i, Q5Q7Unit::LogFault::BadStartMonth);

    AntReceiverSim receiver(AntSimTiming::real());
    const bool team = options->teamBelts != 0;
    if (team)
        addTeam(receiver, options->teamBelts);
    else
        receiver.attachUnit(unit);
    if (!receiver.start()) {
        say("cannot create a pseudo-terminal");
        return 1;
    }
    std::printf("KELVADOZOLT_PORTS='%s=%s'\n", team ? TEAM_RECEIVER_NAME : RECEIVER_NAME,
                receiver.devicePath().c_str());
    std::fflush(stdout);
    if (team) {
        std::fprintf(stderr, "vrexsim: a team receiver hears belts 1 to %u.\n", options->teamBelts);
        say("Ctrl-C ends.");
    } else {
        std::fprintf(stderr, "vrexsim: a Q7 with %u logs (%u damaged) waits behind the receiver.\n",
                     options->logs, options->corrupt);
        say("press Enter to press the unit's button; Ctrl-C ends.");
    }

    std::optional<Clock::time_point> pressAt;
    if (options->pressAfter)
        pressAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(*options->pressAfter));
    bool readInput = !team && canReadInput();
    // The unit leaves the link once the program closes the channel after a press: a
    // real unit ends its transfer mode when the download is over.
    std::optional<unsigned> closesAtPress;
    AntSimStats seen = receiver.stats();

    const auto press = [&] {
        closesAtPress = receiver.stats().channelCloses;
        receiver.pressButton();
        say("button pressed.");
    };

    for (;;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {readInput ? STDIN_FILENO : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && (fds[0].revents & POLLIN))
            break;
        if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) {
                for (ssize_t k = 0; k < n; ++k)
                    if (buffer[k] == '\n')
                        press();
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // End of input: the simulation goes on until it is ended.
                readInput = false;
            }
        }
        if (pressAt && Clock::now() >= *pressAt) {
            pressAt.reset();
            press();
        }

        const AntSimStats now = receiver.stats();
        if (now.channelOpens > seen.channelOpens)
            say("the program opened the receiver's channel.");
        if (now.channelCloses > seen.channelCloses)
            say("the program closed the receiver's channel.");
        if (closesAtPress && now.channelCloses > *closesAtPress) {
            closesAtPress.reset();
            receiver.setUnitPresent(false);
            say("the unit left the link; press Enter to press its button again.");
        }
        seen = now;
    }

    receiver.stop();
    ::close(signals);
    say("ended.");
    return 0;
}
