#include "platform/report/cupsexchange.h"

#include "toolkit/debugtrace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <system_error>
#include <thread>
#include <utility>

namespace Norvak::Platform {

namespace {

// A wait for the scheduler looks up this often whether it was asked to stop.
constexpr double WAIT_SLICE_SECONDS = 0.1;
constexpr int WAIT_SLICE_MS = 100;
// What an error-log line quotes of what a server sent, at most.
constexpr std::size_t MOST_QUOTED = 200;

// libcups asks this after each slice of a wait: go on waiting (1) or give up.
int keepWaiting(http_t*, void* data) {
    return static_cast<const CupsDeadline*>(data)->over() ? 0 : 1;
}

// libcups reads a head line after line, and the body in pieces, for as long
// as bytes come, and asks the deadline only when a wait runs out: a server
// that sends without end would hold the exchange for ever. This cuts the
// connection's socket at the deadline or at the stop, which ends every read
// of it; it is done with the socket when it goes, before the socket is
// closed.
class ConnectionCutter {
public:
    ConnectionCutter(int fd, const CupsDeadline& deadline) {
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
// deadline and at the stop. Every loop here is the program's own.
class Exchange {
public:
    Exchange(const Cups& c, http_t* http, const CupsDeadline& deadline)
        : c(c), m_http(http), m_deadline(deadline) {}

    CupsOutcome ask(ipp_t* request) {
        CupsOutcome out;
        const bool sent = send(request);
        const std::optional<http_status_t> status = head(out);
        if (!status)
            return out;
        out.status = *status;
        out.location = quotedForLog(field(HTTP_FIELD_LOCATION));
        out.contentType = quotedForLog(field(HTTP_FIELD_CONTENT_TYPE));
        // A read that met the connection's end while the head came leaves
        // EPIPE (a failed send leaves its own error).
        if (sent && c.httpError(m_http) == EPIPE) {
            broken(out, "the printing system closed the connection in the middle of its answer");
            return out;
        }
        if (out.status >= HTTP_STATUS_BAD_REQUEST) {
            out.kind = CupsOutcome::Kind::Refused;
            return out;
        }
        if (out.status != HTTP_STATUS_OK) {
            out.kind = CupsOutcome::Kind::NotAList;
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
            out.kind = CupsOutcome::Kind::NotAList;
            return out;
        }
        out.kind = CupsOutcome::Kind::Answered;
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
    std::optional<http_status_t> head(CupsOutcome& out) {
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
                out.kind = CupsOutcome::Kind::NotHttp;
            else
                broken(out, std::string(
                                "the connection to the printing system broke in the middle of its answer: ") +
                                std::strerror(error));
            return std::nullopt;
        }
    }

    // False, with the outcome told, when the body did not come whole.
    bool readBody(CupsOutcome& out, std::string& body) {
        // Without a length or chunks the body ends where the connection does.
        const bool framed = *field(HTTP_FIELD_CONTENT_LENGTH) != '\0' ||
                            equalsIgnoringCase(field(HTTP_FIELD_TRANSFER_ENCODING), "chunked");
        char buffer[16384];
        for (;;) {
            const ssize_t n = c.httpRead2(m_http, buffer, sizeof buffer);
            if (m_deadline.over())
                return false;
            if (n > 0) {
                if (body.size() + static_cast<std::size_t>(n) > MOST_CUPS_ANSWER_BYTES) {
                    out.kind = CupsOutcome::Kind::NotAList;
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

    static void broken(CupsOutcome& out, std::string what) {
        out.kind = CupsOutcome::Kind::Broken;
        out.what = std::move(what);
    }

    const Cups& c;
    http_t* m_http;
    const CupsDeadline& m_deadline;
};

} // namespace

CupsOutcome askPrintServer(const Cups& c, const CupsDeadline& deadline, ipp_op_t operation) {
    CupsOutcome out;
    if (deadline.over())
        return out;
    http_t* http = c.httpConnect2(c.cupsServer(), c.ippPort(), nullptr, AF_UNSPEC, c.cupsEncryption(), 1,
                                  deadline.remainingMs(), nullptr);
    if (!http) {
        out.kind = CupsOutcome::Kind::Unreachable;
        const char* why = c.cupsLastErrorString();
        out.what = why ? why : "";
        return out;
    }
    c.httpSetTimeout(http, WAIT_SLICE_SECONDS, keepWaiting, const_cast<CupsDeadline*>(&deadline));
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

std::string quotedForLog(const char* text) {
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

} // namespace Norvak::Platform
