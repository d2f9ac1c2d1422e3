#pragma once
// A real print scheduler for the print tests: Debian's cupsd, started by the
// test process itself in a folder of its own, listening only on a Unix
// socket there, with printer queues made from the small printer
// descriptions in fixtures/cups. The queues send each job to /dev/null and
// the scheduler keeps every job's document in its spool, so a test reads
// back the PDF that the program sent, as a printer would have got it, and
// asks the scheduler for the job's title. A test may make a queue refuse
// jobs, pause it, or remove it, as a user's system may, and stop or kill the
// scheduler itself.
//
// Every process of a test binary that includes this header talks to its own
// scheduler: before main() runs, CUPS_SERVER names the socket of this
// process (libcups, which Qt's print support asks, reads it once, when it is
// first used, and it wins over any client.conf), and the names of a default
// printer that the environment or the system's lpoptions would give are put
// aside. Until a test starts the scheduler the process sees no printer at
// all, never the machine's own. Parallel runs never share a scheduler.
//
// A second scheduler, apart from that one, asks a client to sign in before
// it lists its printers or tells their attributes, as a print server set up
// for a group does. On its own socket libcups signs in by itself with the
// user's own credentials, without a password; a client that reaches it over
// the network (through a FrontPrintServer) must give one.
#include "common/savedenvironment.h"
#include "common/waitlimit.h"
#include "platform/report/printerservice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef ZOLT_FIXTURES
#error "ZOLT_FIXTURES names the folder of the test fixtures"
#endif

namespace Norvak::Test {

namespace CupsDetail {

inline std::filesystem::path folderOfThisProcess() {
    return std::filesystem::temp_directory_path() / ("zolt-cups-" + std::to_string(::getpid()));
}

// Points every libcups client of this process at its own scheduler's socket.
inline bool pointClientsAtOwnScheduler() {
    const std::filesystem::path folder = folderOfThisProcess();
    ::setenv("CUPS_SERVER", (folder / "cups.sock").c_str(), 1);
    // Where libcups looks for client.conf and lpoptions: a folder that holds
    // neither, so no system default printer is named beside the scheduler's.
    ::setenv("CUPS_SERVERROOT", (folder / "client").c_str(), 1);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
    return true;
}

inline const bool clientsPointed = pointClientsAtOwnScheduler();

// The program waits for this scheduler as long as a test waits for anything:
// under the sanitizers on a busy machine it may answer slower than the
// program's own wait allows. A test of a scheduler that does not answer
// shortens the wait (ScopedPrinterAnswerWait).
inline const bool answerWaitSet = (Platform::setPrinterAnswerWait(WAIT_LIMIT), true);

// Runs `argv` (the program looked up on PATH, then in /usr/sbin, where
// Debian keeps cupsd and lpadmin) with its output appended to `log`. The
// child ends with the test process. Answers the child's id, or -1.
inline pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string sbin = "/usr/sbin/" + argv.front();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::close(out);
    }
    const int none = ::open("/dev/null", O_RDONLY);
    if (none >= 0)
        ::dup2(none, STDIN_FILENO);
    ::execvp(args[0], args.data());
    ::execv(sbin.c_str(), args.data());
    ::_exit(127);
}

// The exit status of `argv`, or -1 when it did not end normally.
inline int run(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    const pid_t pid = spawn(argv, log);
    if (pid < 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool accepts(const std::filesystem::path& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    if (path.size() >= sizeof(address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::copy(path.begin(), path.end(), address.sun_path);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

inline std::string contentOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace CupsDetail

class CupsScheduler {
public:
    // The queues, each from the printer description of the same name in
    // fixtures/cups: an office laser printer on A4 (the default), one with US
    // paper only, both unable to print the outer 18 points of the long edges
    // and 36 of the short ones, and a printer that prints to the very edge.
    static constexpr const char* OFFICE_A4 = "office-a4";
    static constexpr const char* OFFICE_LETTER = "office-letter";
    static constexpr const char* BORDERLESS_A4 = "borderless-a4";
    // A black-and-white laser, and a colour one that prints in colour unless
    // told otherwise (its colour model defaults to RGB); both on A4 with the
    // office printer's edge.
    static constexpr const char* OFFICE_MONO = "office-mono";
    static constexpr const char* OFFICE_COLOUR = "office-colour";
    static constexpr const char* const QUEUES[] = {OFFICE_A4, OFFICE_LETTER, BORDERLESS_A4, OFFICE_MONO,
                                                   OFFICE_COLOUR};
    // The queues of the scheduler that asks to sign in; the first is its
    // default.
    static constexpr const char* const SIGN_IN_QUEUES[] = {OFFICE_A4, OFFICE_MONO};

    // The scheduler of this process, started on first use; null, with the
    // reason as a failure of the running test, when it cannot run. A test
    // that needs it fails then: it never passes by skipping.
    static CupsScheduler* started() {
        static const std::unique_ptr<CupsScheduler> scheduler = launched(USUAL);
        return running(*scheduler, "The test print scheduler");
    }

    // The scheduler that asks to sign in, in a folder of its own beside the
    // usual one's, started on first use as that one is.
    static CupsScheduler* signInStarted() {
        static const std::unique_ptr<CupsScheduler> scheduler = launched(SIGN_IN);
        return running(*scheduler, "The test print scheduler that asks to sign in");
    }

    ~CupsScheduler() { stop(); }
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    // Where the scheduler listens, as CUPS_SERVER names it.
    std::filesystem::path socketPath() const { return m_folder / "cups.sock"; }

    // The documents of every job the scheduler took, the oldest first.
    std::vector<std::filesystem::path> documents() const {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder / "spool", error)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 1 && name[0] == 'd' && name.ends_with("-001"))
                found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // The document of the one job the scheduler took since it held `before`
    // documents; empty, with a failure of the running test, when no job or
    // more than one came.
    std::filesystem::path jobSince(std::size_t before) const {
        const std::vector<std::filesystem::path> now = documents();
        if (now.size() != before + 1) {
            ADD_FAILURE() << "expected one new print job, found "
                          << now.size() - std::min(now.size(), before);
            return {};
        }
        return now.back();
    }

    // The queue that the job of `document` was sent to, as the scheduler's
    // list of jobs names it; empty when unknown.
    std::string queueOf(const std::filesystem::path& document) const {
        const std::string job = std::to_string(jobOf(document));
        const std::filesystem::path listing = m_folder / "log" / "jobs.txt";
        std::error_code error;
        std::filesystem::remove(listing, error);
        if (CupsDetail::run(tool({"lpstat", "-W", "all", "-o"}), listing) != 0)
            return {};
        // Lines of "queue-id user size date".
        const std::regex line("^(\\S+)-" + job + "\\s", std::regex::multiline);
        std::smatch match;
        const std::string jobs = CupsDetail::contentOf(listing);
        return std::regex_search(jobs, match, line) ? match[1].str() : std::string();
    }

    // The title the job of `document` carries as the scheduler lists it
    // (its job-name); empty, with a failure of the running test, when the
    // scheduler lists no such job.
    std::string titleOf(const std::filesystem::path& document) const {
        const int job = jobOf(document);
        cups_job_t* jobs = nullptr;
        const Connection http = connection();
        const int count = http ? cupsGetJobs2(http.get(), &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL) : 0;
        std::string title;
        bool listed = false;
        for (int i = 0; i < count; ++i)
            if (jobs[i].id == job) {
                listed = true;
                title = jobs[i].title ? jobs[i].title : "";
            }
        cupsFreeJobs(count, jobs);
        if (!listed)
            ADD_FAILURE() << "the scheduler lists no job " << job << ": " << cupsLastErrorString();
        return title;
    }

    // What the scheduler keeps of the job of `document`, as it answers
    // Get-Job-Attributes: each attribute's values as IPP writes them ("2",
    // "two-sided-long-edge", several joined by commas). Empty, with a
    // failure of the running test, when it tells nothing of the job.
    std::map<std::string, std::string> jobAttributes(const std::filesystem::path& document) const {
        const int job = jobOf(document);
        const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
        const Connection http = connection();
        // cupsDoRequest takes the request, and frees it also when it fails.
        const std::unique_ptr<ipp_t, decltype(&ippDelete)> response(
            http ? cupsDoRequest(http.get(), request, "/") : (ippDelete(request), nullptr), &ippDelete);
        std::map<std::string, std::string> attributes;
        if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
            ADD_FAILURE() << "the scheduler tells nothing of job " << job << ": " << cupsLastErrorString();
            return attributes;
        }
        for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a;
             a = ippNextAttribute(response.get())) {
            if (ippGetGroupTag(a) != IPP_TAG_JOB || !ippGetName(a))
                continue;
            char value[4096];
            ippAttributeString(a, value, sizeof value);
            attributes[ippGetName(a)] = value;
        }
        return attributes;
    }
    // One of them; empty when the job has none of that name.
    std::string jobAttribute(const std::filesystem::path& document, const std::string& name) const {
        const std::map<std::string, std::string> attributes = jobAttributes(document);
        const auto found = attributes.find(name);
        return found == attributes.end() ? std::string() : found->second;
    }

    // Removes a queue, or makes it again from its description: a printer
    // that goes, or comes back.
    bool removeQueue(const std::string& name) { return lpadmin({"-x", name}); }
    bool addQueue(const std::string& name) {
        const std::filesystem::path ppd = std::filesystem::path(ZOLT_FIXTURES) / "cups" / (name + ".ppd");
        return lpadmin({"-p", name, "-E", "-v", "file:///dev/null", "-P", ppd.string()});
    }
    bool setDefault(const std::string& name) { return lpadmin({"-d", name}); }
    // A queue that refuses new jobs (as `cupsreject` makes it), or takes
    // them again.
    bool acceptJobs(const std::string& name, bool accept) {
        return CupsDetail::run(tool({accept ? "cupsaccept" : "cupsreject", name}), log()) == 0;
    }
    // A paused queue (as `cupsdisable` makes it) takes jobs and keeps them
    // until it is resumed.
    bool pauseQueue(const std::string& name, bool pause) {
        return CupsDetail::run(tool({pause ? "cupsdisable" : "cupsenable", name}), log()) == 0;
    }

    // The scheduler stops answering (SIGSTOP), as a hung one or a print
    // server gone from the network does, and answers again (SIGCONT). Its
    // socket still takes connections meanwhile.
    bool freeze(bool frozen) { return m_pid > 0 && ::kill(m_pid, frozen ? SIGSTOP : SIGCONT) == 0; }
    // The scheduler ends at once, its socket left behind with no one
    // listening; and starts again with every queue as before, but no jobs.
    // False, with the reason as a failure of the running test, when it does
    // not come back.
    bool end() {
        if (m_pid <= 0)
            return false;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return true;
    }
    bool restart() {
        stop();
        m_error.clear();
        start();
        if (!m_error.empty())
            ADD_FAILURE() << "The test print scheduler does not run again: " << m_error;
        return m_error.empty();
    }

private:
    // What sets one scheduler of this process apart from the other.
    struct Setup {
        const char* folderSuffix;
        // Who may ask what, and how a client signs in (cupsd.conf).
        const char* policy;
        std::span<const char* const> queues;
    };

    // Only this process's user reaches the socket (its folder is the
    // user's), so the usual scheduler asks no one to sign in.
    static constexpr Setup USUAL = {"",
                                    "DefaultAuthType None\n"
                                    "<Policy default>\n"
                                    "  <Limit All>\n"
                                    "    Order deny,allow\n"
                                    "  </Limit>\n"
                                    "</Policy>\n",
                                    QUEUES};
    // Listing the printers, naming the default and telling a printer's
    // attributes need a user who signed in; printing itself does not.
    // cupsd takes the user's own credentials from its socket (PeerCred)
    // only for a resource that a Location covers.
    static constexpr Setup SIGN_IN = {"-signin",
                                      "DefaultAuthType Basic\n"
                                      "<Location />\n"
                                      "  Order deny,allow\n"
                                      "</Location>\n"
                                      "<Policy default>\n"
                                      "  <Limit CUPS-Get-Printers CUPS-Get-Default Get-Printer-Attributes>\n"
                                      "    AuthType Default\n"
                                      "    Require valid-user\n"
                                      "    Order deny,allow\n"
                                      "  </Limit>\n"
                                      "  <Limit All>\n"
                                      "    Order deny,allow\n"
                                      "  </Limit>\n"
                                      "</Policy>\n",
                                      SIGN_IN_QUEUES};

    explicit CupsScheduler(const Setup& setup)
        : m_setup(setup), m_folder(CupsDetail::folderOfThisProcess().string() + setup.folderSuffix) {}

    static std::unique_ptr<CupsScheduler> launched(const Setup& setup) {
        auto scheduler = std::unique_ptr<CupsScheduler>(new CupsScheduler(setup));
        scheduler->start();
        return scheduler;
    }

    static CupsScheduler* running(CupsScheduler& scheduler, const char* which) {
        if (!scheduler.m_error.empty()) {
            ADD_FAILURE() << which << " does not run: " << scheduler.m_error;
            return nullptr;
        }
        return &scheduler;
    }

    // A connection of this process to the scheduler, whichever server the
    // process's libcups is pointed at; null when none could be made.
    using Connection = std::unique_ptr<http_t, decltype(&httpClose)>;
    Connection connection() const {
        return Connection(httpConnect2(socketPath().c_str(), ippPort(), nullptr, AF_UNSPEC,
                                       HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr),
                          &httpClose);
    }

    // The job whose document the scheduler keeps as `document` ("d00012-001").
    static int jobOf(const std::filesystem::path& document) {
        const std::string name = document.filename().string();
        return std::atoi(name.substr(1, name.find('-') - 1).c_str());
    }

    // A command of the printing system's tools, sent to this scheduler
    // whatever server the test process names meanwhile.
    std::vector<std::string> tool(std::vector<std::string> argv) const {
        argv.insert(argv.begin() + 1, {"-h", socketPath().string()});
        return argv;
    }

    std::filesystem::path log() const { return m_folder / "log" / "tools.log"; }

    bool lpadmin(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "lpadmin");
        return CupsDetail::run(tool(std::move(arguments)), log()) == 0;
    }

    void fail(const std::string& what) {
        m_error = what + "\n--- scheduler log ---\n" + CupsDetail::contentOf(m_folder / "log" / "error_log") +
                  "\n--- output ---\n" + CupsDetail::contentOf(log());
    }

    void start() {
        namespace fs = std::filesystem;
        std::error_code error;
        // Left by an earlier process of the same id that did not end cleanly.
        fs::remove_all(m_folder, error);
        for (const char* sub : {"conf", "spool", "cache", "state", "tmp", "log", "client"})
            fs::create_directories(m_folder / sub, error);
        if (error) {
            m_error = "no folder " + m_folder.string() + ": " + error.message();
            return;
        }
        // Run as root, cupsd hands job files to its unprivileged user, which
        // must reach them through this folder.
        fs::permissions(m_folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const fs::path files = m_folder / "conf" / "cups-files.conf";
        const fs::path conf = m_folder / "conf" / "cupsd.conf";
        std::ofstream(files) << "ServerRoot " << (m_folder / "conf").string() << "\n"
                             << "RequestRoot " << (m_folder / "spool").string() << "\n"
                             << "CacheDir " << (m_folder / "cache").string() << "\n"
                             << "StateDir " << (m_folder / "state").string() << "\n"
                             << "TempDir " << (m_folder / "tmp").string() << "\n"
                             << "ErrorLog " << (m_folder / "log" / "error_log").string() << "\n"
                             << "AccessLog " << (m_folder / "log" / "access_log").string() << "\n"
                             << "PageLog " << (m_folder / "log" / "page_log").string() << "\n"
                             << "FileDevice Yes\n";
        std::ofstream(conf) << "Listen " << socketPath().string() << "\n"
                            << "LogLevel warn\n"
                            << "Browsing No\n"
                            << "WebInterface No\n"
                            << "PreserveJobFiles Yes\n"
                            << "PreserveJobHistory Yes\n"
                            << "MaxJobs 0\n"
                            << m_setup.policy;
        if (socketPath().string().size() >= sizeof(sockaddr_un{}.sun_path)) {
            m_error = "the socket path in " + m_folder.string() + " is too long for a Unix socket (TMPDIR)";
            return;
        }
        m_pid = CupsDetail::spawn({"cupsd", "-f", "-c", conf.string(), "-s", files.string()}, log());
        if (m_pid < 0) {
            fail("cupsd could not be started");
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!CupsDetail::accepts(socketPath())) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                fail("cupsd ended at its start (is cups-daemon installed? scripts/install-deps installs it)");
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                fail("cupsd did not listen within 30 s");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (const char* queue : m_setup.queues)
            if (!addQueue(queue)) {
                fail(std::string("lpadmin could not make the queue ") + queue);
                return;
            }
        if (!setDefault(m_setup.queues.front()))
            fail("lpadmin could not make the default printer");
    }

    void stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (::waitpid(m_pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(m_pid, SIGKILL);
                    ::waitpid(m_pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            m_pid = -1;
        }
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    const Setup& m_setup;
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    std::string m_error;
};

// Another default printer for as long as the object lives; the office A4
// printer is the default again afterwards, also when the test fails.
class ScopedDefaultPrinter {
public:
    ScopedDefaultPrinter(CupsScheduler& cups, const std::string& name) : m_cups(cups) {
        EXPECT_TRUE(m_cups.setDefault(name)) << name;
    }
    ~ScopedDefaultPrinter() { EXPECT_TRUE(m_cups.setDefault(CupsScheduler::OFFICE_A4)); }
    ScopedDefaultPrinter(const ScopedDefaultPrinter&) = delete;
    ScopedDefaultPrinter& operator=(const ScopedDefaultPrinter&) = delete;

private:
    CupsScheduler& m_cups;
};

// A queue set one way by `set` for as long as the object lives; it is set
// back afterwards, also when the test fails.
template <bool (CupsScheduler::*set)(const std::string&, bool), bool during> class ScopedQueueSetting {
public:
    ScopedQueueSetting(CupsScheduler& cups, const std::string& name) : m_cups(cups), m_name(name) {
        EXPECT_TRUE((m_cups.*set)(m_name, during)) << m_name;
    }
    ~ScopedQueueSetting() { EXPECT_TRUE((m_cups.*set)(m_name, !during)) << m_name; }
    ScopedQueueSetting(const ScopedQueueSetting&) = delete;
    ScopedQueueSetting& operator=(const ScopedQueueSetting&) = delete;

private:
    CupsScheduler& m_cups;
    std::string m_name;
};

// A queue that refuses new jobs.
using ScopedRefusingQueue = ScopedQueueSetting<&CupsScheduler::acceptJobs, false>;
// A paused queue: it keeps the jobs it takes.
using ScopedPausedQueue = ScopedQueueSetting<&CupsScheduler::pauseQueue, true>;

// A queue removed from the scheduler for as long as the object lives
// (`remove`); it is made again afterwards, also when the test fails. The
// scheduler drops the jobs it kept of that queue: documents() counts fewer.
class ScopedRemovedQueue {
public:
    ScopedRemovedQueue(CupsScheduler& cups, const std::string& name) : m_cups(cups), m_name(name) {}
    ~ScopedRemovedQueue() {
        if (m_removed) {
            EXPECT_TRUE(m_cups.addQueue(m_name)) << m_name;
        }
    }
    ScopedRemovedQueue(const ScopedRemovedQueue&) = delete;
    ScopedRemovedQueue& operator=(const ScopedRemovedQueue&) = delete;

    bool remove() {
        m_removed = m_cups.removeQueue(m_name);
        return m_removed;
    }

private:
    CupsScheduler& m_cups;
    std::string m_name;
    bool m_removed = false;
};

// The printing system's server named `server` ("host:port", another web
// server standing in for a print server gone wrong) for as long as the
// object lives; this process's scheduler again afterwards. libcups reads
// the name once on each thread, when the thread first asks: a thread that
// asked before keeps the scheduler. The program asks on threads of their
// own.
class ScopedPrintServer : public SavedEnvironment {
public:
    explicit ScopedPrintServer(const std::string& server) : SavedEnvironment({"CUPS_SERVER"}) {
        qputenv("CUPS_SERVER", QByteArray::fromStdString(server));
    }
};

// A scheduler that does not answer for as long as the object lives, and at
// most for `longest`: then it answers again on its own, so that a program
// that waits for it on its only thread ends its wait and the test goes on
// to fail instead of hanging. resumedEarly() tells when that happened.
class ScopedFrozenScheduler {
public:
    explicit ScopedFrozenScheduler(CupsScheduler& cups,
                                   std::chrono::milliseconds longest = std::chrono::seconds(20))
        : m_cups(cups) {
        EXPECT_TRUE(m_cups.freeze(true));
        m_watch = std::thread([this, longest] {
            std::unique_lock lock(m_mutex);
            if (!m_ending.wait_for(lock, longest, [this] { return m_end; })) {
                m_cups.freeze(false);
                m_resumedEarly = std::chrono::steady_clock::now();
            }
        });
    }
    ~ScopedFrozenScheduler() {
        {
            const std::lock_guard lock(m_mutex);
            m_end = true;
        }
        m_ending.notify_all();
        m_watch.join();
        EXPECT_TRUE(m_cups.freeze(false));
    }
    ScopedFrozenScheduler(const ScopedFrozenScheduler&) = delete;
    ScopedFrozenScheduler& operator=(const ScopedFrozenScheduler&) = delete;

    // When the scheduler answered again on its own; none while it waits.
    std::optional<std::chrono::steady_clock::time_point> resumedEarly() const {
        const std::lock_guard lock(m_mutex);
        return m_resumedEarly;
    }

private:
    CupsScheduler& m_cups;
    mutable std::mutex m_mutex;
    std::condition_variable m_ending;
    bool m_end = false;
    std::optional<std::chrono::steady_clock::time_point> m_resumedEarly;
    std::thread m_watch;
};

// A scheduler killed for as long as the object lives; it starts again
// afterwards, with its queues, also when the test fails.
class ScopedKilledScheduler {
public:
    explicit ScopedKilledScheduler(CupsScheduler& cups) : m_cups(cups) { EXPECT_TRUE(m_cups.end()); }
    ~ScopedKilledScheduler() { m_cups.restart(); }
    ScopedKilledScheduler(const ScopedKilledScheduler&) = delete;
    ScopedKilledScheduler& operator=(const ScopedKilledScheduler&) = delete;

private:
    CupsScheduler& m_cups;
};

} // namespace Norvak::Test
