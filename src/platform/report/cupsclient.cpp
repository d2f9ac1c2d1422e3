#include "platform/report/cupsclient.h"

#include "toolkit/debugtrace.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <cups/file.h>
#include <cups/http.h>
#include <cups/ipp.h>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Norvak::Platform {

namespace {

// The name Qt's print support links libcups by: both then share one copy of
// it, and with it the answer to the last request of each thread.
constexpr const char* CUPS_LIBRARY = "libcups.so.2";
// A wait for the scheduler looks up this often whether it was asked to stop.
constexpr double WAIT_SLICE_SECONDS = 0.1;
constexpr int WAIT_SLICE_MS = 100;
// printer-state: the printer is paused (stopped); it keeps what it is sent.
constexpr const char* PRINTER_STOPPED = "5";
// Ten thousand printers take less: an answer that goes on past this is no
// printer list, and is not kept.
constexpr std::size_t MOST_ANSWER_BYTES = 16 * 1024 * 1024;
// Where libcups looks for the system's lpoptions unless CUPS_SERVERROOT
// names another folder (Debian builds it so).
constexpr const char* SYSTEM_CUPS_FOLDER = "/etc/cups";
// What an error-log line quotes of what a server sent, at most.
constexpr std::size_t MOST_QUOTED = 200;

// The calls of libcups the program makes itself.
// clang-format off
#define NORVAK_CUPS_CALLS(X)                                                                             \
    X(cupsServer) X(ippPort) X(cupsEncryption) X(cupsUser)                                               \
    X(httpConnect2) X(httpSetTimeout) X(httpClose) X(httpGetFd) X(httpGetAddress) X(httpAddrLocalhost)   \
    X(httpClearFields) X(httpSetField) X(httpSetLength) X(httpPost) X(httpWait) X(httpGetReady)          \
    X(httpUpdate) X(httpRead2) X(httpError) X(httpGetField) X(httpStatus)                                \
    X(ippNewRequest) X(ippAddString) X(ippAddStrings) X(ippAddInteger) X(ippLength) X(ippWrite)          \
    X(ippNew) X(ippReadIO) X(ippDelete) X(ippGetStatusCode) X(ippFindAttribute) X(ippFirstAttribute)     \
    X(ippNextAttribute) X(ippGetGroupTag) X(ippGetName) X(ippGetValueTag) X(ippGetCount) X(ippGetString) \
    X(ippGetInteger) X(ippErrorString)                                                                   \
    X(cupsFileOpen) X(cupsFileGetConf) X(cupsFileClose) X(cupsAddDest) X(cupsGetDest) X(cupsCopyDest)    \
    X(cupsFreeDests) X(cupsParseOptions) X(cupsAddOption) X(cupsGetOption) X(cupsLastError)              \
    X(cupsLastErrorString)
// clang-format on

struct Cups {
#define NORVAK_CUPS_SLOT(name) decltype(&::name) name = nullptr;
    NORVAK_CUPS_CALLS(NORVAK_CUPS_SLOT)
#undef NORVAK_CUPS_SLOT
    // Why libcups cannot be used; empty when it can.
    std::string missing;
};

template <class Function>
void resolve(void* library, Function& slot, const char* name, std::string& missing) {
    slot = reinterpret_cast<Function>(::dlsym(library, name));
    if (!slot && missing.empty())
        missing = std::string(name) + " is not in " + CUPS_LIBRARY;
}

// Loaded once and kept: never closed or freed, as a call left behind may
// still be inside it when the program ends.
const Cups& cups() {
    static const Cups* const loaded = [] {
        auto* c = new Cups;
        void* library = ::dlopen(CUPS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = ::dlerror();
            c->missing = why ? why : CUPS_LIBRARY;
        } else {
#define NORVAK_CUPS_RESOLVE(name) resolve(library, c->name, #name, c->missing);
            NORVAK_CUPS_CALLS(NORVAK_CUPS_RESOLVE)
#undef NORVAK_CUPS_RESOLVE
        }
        if (!c->missing.empty())
            DebugTrace() << "Print: CUPS cannot be used: " << c->missing.c_str() << "\n";
        return c;
    }();
    return *loaded;
}

#undef NORVAK_CUPS_CALLS

struct Deadline {
    std::chrono::steady_clock::time_point end;
    std::chrono::milliseconds wait;
    std::stop_token stop;

    bool over() const { return stop.stop_requested() || std::chrono::steady_clock::now() >= end; }
    int remainingMs() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, 1 << 30));
    }
};

// libcups asks this after each slice of a wait: go on waiting (1) or give up.
int keepWaiting(http_t*, void* data) {
    return static_cast<const Deadline*>(data)->over() ? 0 : 1;
}

// libcups reads a head line after line, and the body in pieces, for as long
// as bytes come, and asks the deadline only when a wait runs out: a server
// that sends without end would hold the exchange for ever. This cuts the
// connection's socket at the deadline or at the stop, which ends every read
// of it; it is done with the socket when it goes, before the socket is
// closed.
class ConnectionCutter {
public:
    ConnectionCutter(int fd, const Deadline& deadline) {
        try {
            m_watch = std::jthread(watch, fd, deadline.end, deadline.stop);
        } catch (const std::system_error&) {
            // Without it the exchange still ends at the deadline, unless the
            // server sends without end.
            DebugTrace() << "Print: no thread could be started to end the exchange at its deadline\n";
        }
    }

private:
    static void watch(std::stop_token done, int fd, std::chrono::steady_clock::time_point end,
                      std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any woken;
        // The caller's stop wakes the wait as the end of the exchange does.
        const std::stop_callback onStop(stop, [&] {
            const std::lock_guard lock(mutex);
            woken.notify_all();
        });
        std::unique_lock lock(mutex);
        woken.wait_until(lock, done, end, [&stop] { return stop.stop_requested(); });
        if (!done.stop_requested())
            ::shutdown(fd, SHUT_RDWR);
    }

    // Asked to end, and joined, as it goes.
    std::jthread m_watch;
};

struct IppFree {
    decltype(&::ippDelete) free;
    void operator()(ipp_t* ipp) const { free(ipp); }
};
using IppMessage = std::unique_ptr<ipp_t, IppFree>;

// What became of one request to the print server.
struct Outcome {
    enum class Kind {
        // No connection could be made.
        Unreachable,
        // An IPP answer, read to its end.
        Answered,
        // An HTTP answer that is no IPP answer: a redirect, no content, a web
        // page, or one longer than any printer list.
        NotAList,
        // Bytes that are no HTTP answer at all.
        NotHttp,
        // An HTTP error status.
        Refused,
        // The connection was closed or broke before the answer was whole.
        Broken,
        // The wait ran out, or the call was asked to stop.
        Late,
    };
    Kind kind = Kind::Late;
    http_status_t status = HTTP_STATUS_ERROR;
    std::string location;
    std::string contentType;
    bool tooLong = false;
    // What happened, where the connection failed.
    std::string what;
    IppMessage answer;
};

// Printable, and short: what a server sent goes into the error log.
std::string quoted(const char* text) {
    std::string out;
    const std::size_t length = text ? std::strlen(text) : 0;
    for (std::size_t i = 0; i < length && i < MOST_QUOTED; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        out += byte < 0x20 || byte == 0x7f ? '?' : text[i];
    }
    if (length > MOST_QUOTED)
        out += "...";
    return out;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    const auto lower = [](char ch) {
        return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

// An IPP message read from bytes in memory.
struct Bytes {
    const std::string& data;
    std::size_t at = 0;
};

ssize_t readBytes(void* source, ipp_uchar_t* buffer, size_t length) {
    auto* bytes = static_cast<Bytes*>(source);
    const std::size_t n = std::min(length, bytes->data.size() - bytes->at);
    std::memcpy(buffer, bytes->data.data() + bytes->at, n);
    bytes->at += n;
    return static_cast<ssize_t>(n);
}

// One request and its answer over a connection whose every wait ends at the
// deadline and at the stop. Every loop here is the program's own: libcups'
// own requests send a request again on every answer below 400 other than
// 200 (a redirect, no content), on and on against a server that always
// answers so, and look at the deadline only when a wait runs out, which such
// a server never lets happen.
class Exchange {
public:
    Exchange(const Cups& c, http_t* http, const Deadline& deadline)
        : c(c), m_http(http), m_deadline(deadline) {}

    Outcome ask(ipp_t* request) {
        Outcome out;
        const bool sent = send(request);
        const std::optional<http_status_t> status = head(out);
        if (!status)
            return out;
        out.status = *status;
        out.location = quoted(field(HTTP_FIELD_LOCATION));
        out.contentType = quoted(field(HTTP_FIELD_CONTENT_TYPE));
        // A read that met the connection's end while the head came leaves
        // EPIPE (a failed send leaves its own error).
        if (sent && c.httpError(m_http) == EPIPE) {
            broken(out, "the printing system closed the connection in the middle of its answer");
            return out;
        }
        if (out.status >= HTTP_STATUS_BAD_REQUEST) {
            out.kind = Outcome::Kind::Refused;
            return out;
        }
        if (out.status != HTTP_STATUS_OK) {
            out.kind = Outcome::Kind::NotAList;
            return out;
        }
        if (!sent) {
            broken(out, "the printing system closed the connection before it had the whole request");
            return out;
        }
        std::string body;
        if (!readBody(out, body))
            return out;
        IppMessage answer(c.ippNew(), IppFree{c.ippDelete});
        Bytes source{body};
        if (!answer || c.ippReadIO(&source, readBytes, 1, nullptr, answer.get()) != IPP_STATE_DATA) {
            out.kind = Outcome::Kind::NotAList;
            return out;
        }
        out.kind = Outcome::Kind::Answered;
        out.answer = std::move(answer);
        return out;
    }

private:
    // False when the request could not be sent whole; the server may have
    // answered already all the same.
    bool send(ipp_t* request) {
        c.httpClearFields(m_http);
        c.httpSetField(m_http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
        c.httpSetLength(m_http, c.ippLength(request));
        if (c.httpPost(m_http, "/") != 0)
            return false;
        ipp_state_t state = IPP_STATE_IDLE;
        while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR && !m_deadline.over())
            state = c.ippWrite(m_http, request);
        return state == IPP_STATE_DATA && c.httpError(m_http) == 0;
    }

    // The status of the answer's head, passing over 100 Continue; none, with
    // the outcome told, when no head came whole.
    std::optional<http_status_t> head(Outcome& out) {
        bool continued = false;
        for (;;) {
            if (!awaitBytes())
                return std::nullopt;
            // Whether the server ended the connection before a head began.
            if (c.httpGetReady(m_http) == 0) {
                char byte = 0;
                const ssize_t n = ::recv(c.httpGetFd(m_http), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                const int error = errno;
                const char* after = continued ? " after 100 Continue" : "";
                if (n == 0) {
                    broken(out, std::string("the printing system closed the connection") + after +
                                    " without an answer");
                    return std::nullopt;
                }
                if (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
                    broken(out, std::string("the connection to the printing system broke") + after +
                                    " before an answer came: " + std::strerror(error));
                    return std::nullopt;
                }
            }
            const http_status_t status = c.httpUpdate(m_http);
            if (m_deadline.over())
                return std::nullopt;
            if (status == HTTP_STATUS_CONTINUE) {
                continued = true;
                continue;
            }
            if (status != HTTP_STATUS_ERROR)
                return status;
            const int error = c.httpError(m_http);
            if (error == EPIPE)
                broken(out, "the printing system closed the connection in the middle of its answer");
            else if (error == 0 || error == EINVAL)
                out.kind = Outcome::Kind::NotHttp;
            else
                broken(out, std::string(
                                "the connection to the printing system broke in the middle of its answer: ") +
                                std::strerror(error));
            return std::nullopt;
        }
    }

    // False, with the outcome told, when the body did not come whole.
    bool readBody(Outcome& out, std::string& body) {
        // Without a length or chunks the body ends where the connection does.
        const bool framed = *field(HTTP_FIELD_CONTENT_LENGTH) != '\0' ||
                            equalsIgnoringCase(field(HTTP_FIELD_TRANSFER_ENCODING), "chunked");
        char buffer[16384];
        for (;;) {
            const ssize_t n = c.httpRead2(m_http, buffer, sizeof buffer);
            if (m_deadline.over())
                return false;
            if (n > 0) {
                if (body.size() + static_cast<std::size_t>(n) > MOST_ANSWER_BYTES) {
                    out.kind = Outcome::Kind::NotAList;
                    out.tooLong = true;
                    return false;
                }
                body.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            const int error = c.httpError(m_http);
            if (n == 0 && (error == 0 || (error == EPIPE && !framed)))
                return true;
            if (error == EPIPE)
                broken(out, "the printing system closed the connection before the end of its answer");
            else if (error == 0)
                broken(out, "the printing system's answer could not be read to its end");
            else
                broken(out,
                       std::string(
                           "the connection to the printing system broke before the end of its answer: ") +
                           std::strerror(error));
            return false;
        }
    }

    // A field of the answer's head; empty when it has none.
    const char* field(http_field_t which) const {
        const char* value = c.httpGetField(m_http, which);
        return value ? value : "";
    }

    // False when the deadline or the stop came first.
    bool awaitBytes() const {
        while (!c.httpWait(m_http, WAIT_SLICE_MS))
            if (m_deadline.over())
                return false;
        return !m_deadline.over();
    }

    static void broken(Outcome& out, std::string what) {
        out.kind = Outcome::Kind::Broken;
        out.what = std::move(what);
    }

    const Cups& c;
    http_t* m_http;
    const Deadline& m_deadline;
};

// Asks the print server once, over a connection of its own.
Outcome askServer(const Cups& c, const Deadline& deadline, ipp_op_t operation) {
    Outcome out;
    if (deadline.over())
        return out;
    http_t* http = c.httpConnect2(c.cupsServer(), c.ippPort(), nullptr, AF_UNSPEC, c.cupsEncryption(), 1,
                                  deadline.remainingMs(), nullptr);
    if (!http) {
        out.kind = Outcome::Kind::Unreachable;
        const char* why = c.cupsLastErrorString();
        out.what = why ? why : "";
        return out;
    }
    c.httpSetTimeout(http, WAIT_SLICE_SECONDS, keepWaiting, const_cast<Deadline*>(&deadline));
    const IppMessage request(c.ippNewRequest(operation), IppFree{c.ippDelete});
    static const char* const NAMES[] = {"printer-name", "printer-state"};
    c.ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                    operation == IPP_OP_CUPS_GET_PRINTERS ? 2 : 1, nullptr, NAMES);
    c.ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                   c.cupsUser());
    // A print server elsewhere lists the printers it has of its own, not
    // those it found on its network, as libcups asks it.
    if (operation == IPP_OP_CUPS_GET_PRINTERS && !c.httpAddrLocalhost(c.httpGetAddress(http))) {
        c.ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type", 0);
        c.ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type-mask",
                        CUPS_PRINTER_DISCOVERED);
    }
    {
        const ConnectionCutter cutter(c.httpGetFd(http), deadline);
        out = Exchange(c, http, deadline).ask(request.get());
    }
    c.httpClose(http);
    return out;
}

// Says in the error log what the server did instead of answering with IPP,
// and marks the printing system unusable where that is why; true when it
// answered with IPP.
bool tellAnswer(const Cups& c, const Outcome& out, const Deadline& deadline, PrinterList& list) {
    using Kind = Outcome::Kind;
    if (out.kind == Kind::Answered)
        return true;
    if (deadline.stop.stop_requested())
        return false;
    const auto http = [&c, &out] {
        return "HTTP " + std::to_string(static_cast<int>(out.status)) + " " + c.httpStatus(out.status);
    };
    switch (out.kind) {
    case Kind::Unreachable:
        DebugTrace() << "Print: the printing system cannot be reached: " << out.what << "\n";
        break;
    case Kind::Late:
        DebugTrace() << "Print: the printing system did not answer within "
                     << static_cast<long long>(deadline.wait.count()) << " ms\n";
        break;
    case Kind::Broken:
        DebugTrace() << "Print: " << out.what << "\n";
        break;
    case Kind::NotHttp:
        list.unusable = true;
        DebugTrace() << "Print: the printing system answered with something that is not an HTTP answer\n";
        break;
    case Kind::Refused:
        list.unusable = true;
        DebugTrace() << "Print: the printing system answered with an error: " << c.httpStatus(out.status)
                     << " (" << http() << ")\n";
        break;
    case Kind::NotAList: {
        list.unusable = true;
        std::string what = http();
        if (!out.location.empty())
            what += ", Location " + out.location;
        if (out.status == HTTP_STATUS_OK || !out.contentType.empty())
            what += ", Content-Type " + (out.contentType.empty() ? std::string("none") : out.contentType);
        if (out.tooLong)
            what += ", more than " + std::to_string(MOST_ANSWER_BYTES >> 20) + " MiB";
        DebugTrace() << "Print: the printing system answered with something that is not a printer list ("
                     << what << ")\n";
        break;
    }
    case Kind::Answered:
        break;
    }
    return false;
}

// A list of destinations as libcups keeps them, freed with it.
struct Dests {
    explicit Dests(const Cups& c) : c(c) {}
    ~Dests() { c.cupsFreeDests(count, dests); }
    Dests(const Dests&) = delete;
    Dests& operator=(const Dests&) = delete;

    const Cups& c;
    int count = 0;
    cups_dest_t* dests = nullptr;
};

// The printers of an answer to CUPS-Get-Printers, each with its state, in
// libcups' order.
void addPrinters(const Cups& c, ipp_t* answer, Dests& printers) {
    ipp_attribute_t* attribute = c.ippFirstAttribute(answer);
    while (attribute) {
        if (c.ippGetGroupTag(attribute) != IPP_TAG_PRINTER) {
            attribute = c.ippNextAttribute(answer);
            continue;
        }
        const char* name = nullptr;
        std::string state;
        for (; attribute && c.ippGetGroupTag(attribute) == IPP_TAG_PRINTER;
             attribute = c.ippNextAttribute(answer)) {
            const char* what = c.ippGetName(attribute);
            const ipp_tag_t tag = c.ippGetValueTag(attribute);
            if (!what)
                continue;
            if (std::strcmp(what, "printer-name") == 0 && tag == IPP_TAG_NAME) {
                name = c.ippGetString(attribute, 0, nullptr);
            } else if (std::strcmp(what, "printer-state") == 0 &&
                       (tag == IPP_TAG_ENUM || tag == IPP_TAG_INTEGER)) {
                state.clear();
                for (int i = 0; i < c.ippGetCount(attribute); ++i)
                    state += (i ? "," : "") + std::to_string(c.ippGetInteger(attribute, i));
            }
        }
        if (!name)
            continue;
        printers.count = c.cupsAddDest(name, nullptr, printers.count, &printers.dests);
        cups_dest_t* dest = c.cupsGetDest(name, nullptr, printers.count, printers.dests);
        if (dest && !state.empty())
            dest->num_options =
                c.cupsAddOption("printer-state", state.c_str(), dest->num_options, &dest->options);
    }
}

// The default printer that LPDEST or PRINTER names (PRINTER=lp, which login
// scripts set, names none); none when neither names one. Set to nothing, a
// variable still names one, which is none, as libcups has it.
std::optional<std::string> userDefault() {
    const char* chosen = std::getenv("LPDEST");
    if (!chosen) {
        chosen = std::getenv("PRINTER");
        if (chosen && std::strcmp(chosen, "lp") == 0)
            chosen = nullptr;
    }
    return chosen ? std::optional<std::string>(chosen) : std::nullopt;
}

// The user's home folder as libcups finds it.
std::optional<std::string> homeFolder() {
    if (const char* home = std::getenv("HOME"))
        return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return std::nullopt;
}

// The printers, instances and options an lpoptions file names, read as
// libcups reads them; its Default line makes the default printer unless the
// environment names one.
void readLpoptions(const Cups& c, const std::string& file, bool defaultChosen, Dests& local) {
    cups_file_t* in = c.cupsFileOpen(file.c_str(), "r");
    if (!in)
        return;
    const auto blank = [](char ch) {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
    };
    char line[8192];
    char* value = nullptr;
    int number = 0;
    while (c.cupsFileGetConf(in, line, sizeof line, &value, &number)) {
        const bool isDefault = equalsIgnoringCase(line, "default");
        if ((!isDefault && !equalsIgnoringCase(line, "dest")) || !value)
            continue;
        char* name = value;
        char* at = value;
        while (*at && !blank(*at) && *at != '/')
            ++at;
        char* instance = nullptr;
        if (*at == '/') {
            *at++ = '\0';
            instance = at;
            while (*at && !blank(*at))
                ++at;
        }
        if (*at)
            *at++ = '\0';
        local.count = c.cupsAddDest(name, instance, local.count, &local.dests);
        cups_dest_t* dest = c.cupsGetDest(name, instance, local.count, local.dests);
        if (!dest)
            break;
        dest->num_options = c.cupsParseOptions(at, dest->num_options, &dest->options);
        if (isDefault && !defaultChosen) {
            for (int i = 0; i < local.count; ++i)
                local.dests[i].is_default = 0;
            dest->is_default = 1;
        }
    }
    c.cupsFileClose(in);
}

QString destName(const cups_dest_t& dest) {
    QString name = QString::fromLocal8Bit(dest.name);
    if (dest.instance)
        name += QLatin1Char('/') + QString::fromLocal8Bit(dest.instance);
    return name;
}

} // namespace

PrinterList cupsPrinters(std::chrono::milliseconds wait, std::stop_token stop) {
    PrinterList list;
    const Cups& c = cups();
    // Without libcups there is no scheduler to ask: printing cannot be used,
    // which is not the same as a system without printers.
    if (!c.missing.empty()) {
        list.unusable = true;
        return list;
    }
    const Deadline deadline{std::chrono::steady_clock::now() + wait, wait, stop};
    const Outcome printers = askServer(c, deadline, IPP_OP_CUPS_GET_PRINTERS);
    if (!tellAnswer(c, printers, deadline, list))
        return list;
    Dests server(c);
    addPrinters(c, printers.answer.get(), server);
    const ipp_status_t status = c.ippGetStatusCode(printers.answer.get());
    // No printers, as the scheduler says it.
    list.answered =
        server.count > 0 || status <= IPP_STATUS_OK_EVENTS_COMPLETE || status == IPP_STATUS_ERROR_NOT_FOUND;
    if (!list.answered) {
        // An error of the scheduler's (a sign-in it asks for, a failure of
        // its own): printing cannot be used until that is mended.
        list.unusable = !stop.stop_requested();
        ipp_attribute_t* message = c.ippFindAttribute(printers.answer.get(), "status-message", IPP_TAG_TEXT);
        const char* text = message ? c.ippGetString(message, 0, nullptr) : nullptr;
        if (list.unusable)
            DebugTrace() << "Print: the printing system answered with an error: "
                         << quoted(text ? text : c.ippErrorString(status)) << " (HTTP 200 OK, "
                         << c.ippErrorString(status) << ")\n";
        return list;
    }

    // The user's own choices on this computer, as libcups merges them: the
    // instances and the default printer of the lpoptions files, the default
    // printer the environment names, and the scheduler's default where none
    // of these names one.
    const std::optional<std::string> environment = userDefault();
    Dests local(c);
    const char* folder = std::getenv("CUPS_SERVERROOT");
    readLpoptions(c, std::string(folder ? folder : SYSTEM_CUPS_FOLDER) + "/lpoptions",
                  environment.has_value(), local);
    if (const std::optional<std::string> home = homeFolder())
        readLpoptions(c, *home + "/.cups/lpoptions", environment.has_value(), local);
    std::string chosen = environment.value_or("");
    if (!environment) {
        if (const cups_dest_t* dest = c.cupsGetDest(nullptr, nullptr, local.count, local.dests))
            chosen = std::string(dest->name) + (dest->instance ? "/" + std::string(dest->instance) : "");
    }
    if (!environment && chosen.empty()) {
        const Outcome named = askServer(c, deadline, IPP_OP_CUPS_GET_DEFAULT);
        if (!tellAnswer(c, named, deadline, list)) {
            list.answered = false;
            return list;
        }
        if (ipp_attribute_t* name = c.ippFindAttribute(named.answer.get(), "printer-name", IPP_TAG_NAME))
            chosen = c.ippGetString(name, 0, nullptr);
    }
    if (!chosen.empty()) {
        const std::size_t slash = chosen.find('/');
        const std::string name = chosen.substr(0, slash);
        const std::string instance = slash == std::string::npos ? std::string() : chosen.substr(slash + 1);
        if (cups_dest_t* dest =
                c.cupsGetDest(name.c_str(), slash == std::string::npos ? nullptr : instance.c_str(),
                              server.count, server.dests))
            dest->is_default = 1;
    }
    // Each printer with the instances the lpoptions files give it, which
    // take the printer's state where they do not set their own.
    Dests merged(c);
    for (int i = 0; i < server.count; ++i) {
        cups_dest_t& dest = server.dests[i];
        cups_dest_t* own = c.cupsGetDest(dest.name, nullptr, local.count, local.dests);
        if (!own) {
            merged.count = c.cupsCopyDest(&dest, merged.count, &merged.dests);
            continue;
        }
        for (; own < local.dests + local.count && equalsIgnoringCase(own->name, dest.name); ++own) {
            for (int k = 0; k < dest.num_options; ++k)
                if (!c.cupsGetOption(dest.options[k].name, own->num_options, own->options))
                    own->num_options = c.cupsAddOption(dest.options[k].name, dest.options[k].value,
                                                       own->num_options, &own->options);
            merged.count = c.cupsCopyDest(own, merged.count, &merged.dests);
        }
    }
    for (int i = 0; i < merged.count; ++i) {
        const cups_dest_t& dest = merged.dests[i];
        const QString name = destName(dest);
        list.names << name;
        if (dest.is_default)
            list.defaultName = name;
        const char* state = c.cupsGetOption("printer-state", dest.num_options, dest.options);
        if (state && std::strcmp(state, PRINTER_STOPPED) == 0)
            list.paused << name;
    }
    if (stop.stop_requested())
        list = PrinterList();
    return list;
}

CupsAnswer lastCupsAnswer() {
    CupsAnswer answer;
    const Cups& c = cups();
    if (!c.missing.empty()) {
        answer.text = c.missing;
        return answer;
    }
    const ipp_status_t status = c.cupsLastError();
    answer.taken = status <= IPP_STATUS_OK_EVENTS_COMPLETE;
    answer.unreachable = status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    const char* text = c.cupsLastErrorString();
    answer.text = std::string(text ? text : "") + " (" + c.ippErrorString(status) + ")";
    return answer;
}

} // namespace Norvak::Platform
