#include "platform/report/cupsclient.h"

#include "toolkit/debugtrace.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>
#include <dlfcn.h>
#include <string>
#include <sys/socket.h>
#include <type_traits>

namespace Norvak::Platform {

namespace {

// The name Qt's print support links libcups by: both then share one copy of
// it, and with it the answer to the last request of each thread.
constexpr const char* CUPS_LIBRARY = "libcups.so.2";
// A wait for the scheduler looks up this often whether it was asked to stop.
constexpr double WAIT_SLICE_SECONDS = 0.1;
// printer-state: the printer is paused (stopped); it keeps what it is sent.
constexpr const char* PRINTER_STOPPED = "5";

// The calls of libcups the program makes itself.
struct Cups {
    decltype(&::cupsServer) server = nullptr;
    decltype(&::ippPort) port = nullptr;
    decltype(&::cupsEncryption) encryption = nullptr;
    decltype(&::httpConnect2) connect = nullptr;
    decltype(&::httpSetTimeout) setTimeout = nullptr;
    decltype(&::httpClose) close = nullptr;
    decltype(&::httpGetStatus) status = nullptr;
    decltype(&::httpError) error = nullptr;
    decltype(&::httpGetState) state = nullptr;
    decltype(&::httpGetField) field = nullptr;
    decltype(&::httpStatus) statusString = nullptr;
    decltype(&::cupsGetDests2) getDests = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::cupsGetOption) getOption = nullptr;
    decltype(&::cupsLastError) lastError = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
    decltype(&::ippErrorString) errorString = nullptr;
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
            resolve(library, c->server, "cupsServer", c->missing);
            resolve(library, c->port, "ippPort", c->missing);
            resolve(library, c->encryption, "cupsEncryption", c->missing);
            resolve(library, c->connect, "httpConnect2", c->missing);
            resolve(library, c->setTimeout, "httpSetTimeout", c->missing);
            resolve(library, c->close, "httpClose", c->missing);
            resolve(library, c->status, "httpGetStatus", c->missing);
            resolve(library, c->error, "httpError", c->missing);
            resolve(library, c->state, "httpGetState", c->missing);
            resolve(library, c->field, "httpGetField", c->missing);
            resolve(library, c->statusString, "httpStatus", c->missing);
            resolve(library, c->getDests, "cupsGetDests2", c->missing);
            resolve(library, c->freeDests, "cupsFreeDests", c->missing);
            resolve(library, c->getOption, "cupsGetOption", c->missing);
            resolve(library, c->lastError, "cupsLastError", c->missing);
            resolve(library, c->lastErrorString, "cupsLastErrorString", c->missing);
            resolve(library, c->errorString, "ippErrorString", c->missing);
        }
        if (!c->missing.empty())
            DebugTrace() << "Print: CUPS cannot be used: " << c->missing.c_str() << "\n";
        return c;
    }();
    return *loaded;
}

struct Deadline {
    std::chrono::steady_clock::time_point end;
    std::stop_token stop;
    // Set once a wait was given up: what libcups says afterwards is about
    // an answer that did not come in time.
    bool gaveUp = false;
};

// libcups asks this after each slice of a wait: go on waiting (1) or give up.
int keepWaiting(http_t*, void* data) {
    auto* deadline = static_cast<Deadline*>(data);
    if (!deadline->stop.stop_requested() && std::chrono::steady_clock::now() < deadline->end)
        return 1;
    deadline->gaveUp = true;
    return 0;
}

// What the server answered to the request for the printers.
struct ServerAnswer {
    // Its HTTP status; HTTP_STATUS_ERROR when none came (it closed, or the
    // wait ran out) or when libcups could not read what came.
    http_status_t status = HTTP_STATUS_ERROR;
    // It answered "200 OK" with something that is not an IPP answer.
    bool notAList = false;
    std::string contentType;
};

ServerAnswer serverAnswer(const Cups& c, http_t* http, const Deadline& deadline) {
    ServerAnswer answer;
    answer.status = c.status(http);
    // libcups reads the body as IPP only after "200 OK"; a body it cannot
    // read as IPP (a web page) it reads to its end, which leaves the
    // connection waiting for the next request, and then sets the status to
    // HTTP_STATUS_ERROR and the error to EINVAL. That is what the server
    // answered, unless a wait ran out on the way.
    answer.notAList = answer.status == HTTP_STATUS_ERROR && c.error(http) == EINVAL &&
                      c.state(http) == HTTP_STATE_WAITING && !deadline.gaveUp;
    const char* type = c.field(http, HTTP_FIELD_CONTENT_TYPE);
    answer.contentType = type ? type : "";
    return answer;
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
    Deadline deadline{std::chrono::steady_clock::now() + wait, stop};
    const int connectMs =
        static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 1, 1 << 30));
    http_t* http = c.connect(c.server(), c.port(), nullptr, AF_UNSPEC, c.encryption(), 1, connectMs, nullptr);
    if (!http) {
        if (!stop.stop_requested())
            DebugTrace() << "Print: the printing system cannot be reached: " << c.lastErrorString() << "\n";
        return list;
    }
    c.setTimeout(http, WAIT_SLICE_SECONDS, keepWaiting, &deadline);
    cups_dest_t* dests = nullptr;
    const int count = c.getDests(http, &dests);
    const ipp_status_t status = c.lastError();
    const ServerAnswer answer = serverAnswer(c, http, deadline);
    c.close(http);
    // No printers, as the scheduler says it.
    list.answered =
        count > 0 || (answer.status == HTTP_STATUS_OK &&
                      (status <= IPP_STATUS_OK_EVENTS_COMPLETE || status == IPP_STATUS_ERROR_NOT_FOUND));
    // Any other answer is an error of the print server's (no scheduler
    // there, a sign-in it asks for, a failure of its own, a web page):
    // printing cannot be used until that is mended.
    list.unusable = !list.answered && (answer.status >= HTTP_STATUS_OK || answer.notAList);
    if (stop.stop_requested()) {
        list.answered = false;
        list.unusable = false;
    } else if (answer.notAList) {
        DebugTrace() << "Print: the printing system answered with something that is not a printer list (HTTP "
                     << static_cast<int>(HTTP_STATUS_OK) << " " << c.statusString(HTTP_STATUS_OK)
                     << ", Content-Type "
                     << (answer.contentType.empty() ? "none" : answer.contentType.c_str()) << ")\n";
    } else if (list.unusable) {
        DebugTrace() << "Print: the printing system answered with an error: " << c.lastErrorString()
                     << " (HTTP " << static_cast<int>(answer.status) << " " << c.statusString(answer.status)
                     << ", " << c.errorString(status) << ")\n";
    } else if (!list.answered) {
        DebugTrace() << "Print: the printing system gave no list of printers: " << c.lastErrorString() << " ("
                     << c.errorString(status) << ")\n";
    }
    for (int i = 0; list.answered && i < count; ++i) {
        const cups_dest_t& dest = dests[i];
        const QString name = destName(dest);
        list.names << name;
        if (dest.is_default)
            list.defaultName = name;
        const char* state = c.getOption("printer-state", dest.num_options, dest.options);
        if (state && std::strcmp(state, PRINTER_STOPPED) == 0)
            list.paused << name;
    }
    c.freeDests(count, dests);
    return list;
}

CupsAnswer lastCupsAnswer() {
    CupsAnswer answer;
    const Cups& c = cups();
    if (!c.missing.empty()) {
        answer.text = c.missing;
        return answer;
    }
    const ipp_status_t status = c.lastError();
    answer.taken = status <= IPP_STATUS_OK_EVENTS_COMPLETE;
    answer.unreachable = status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    const char* text = c.lastErrorString();
    answer.text = std::string(text ? text : "") + " (" + c.errorString(status) + ")";
    return answer;
}

} // namespace Norvak::Platform
