#include "platform/report/cupsexchange.h"

#include "platform/report/printingnotes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <utility>

namespace Norvak::Platform {

namespace {

// A wait for bytes looks up this often whether it was asked to stop.
constexpr int WAIT_SLICE_MS = 100;
// What an error-log line quotes of what a server sent, at most.
constexpr std::size_t MOST_QUOTED = 200;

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

    // A POST of `request` where one is given, else a GET.
    CupsOutcome ask(const char* resource, ipp_t* request) {
        CupsOutcome out;
        const bool sent = send(resource, request);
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
            out.kind = CupsOutcome::Kind::NotTheAnswer;
            return out;
        }
        if (!sent) {
            broken(out, "the printing system closed the connection before it had the whole request");
            return out;
        }
        std::string body;
        if (!readBody(out, body))
            return out;
        if (!request) {
            out.kind = CupsOutcome::Kind::Answered;
            out.body = std::move(body);
            return out;
        }
        IppMessage answer(c.ippNew(), IppFree{c.ippDelete});
        Bytes source{body};
        if (!answer || c.ippReadIO(&source, readBytes, 1, nullptr, answer.get()) != IPP_STATE_DATA) {
            out.kind = CupsOutcome::Kind::NotTheAnswer;
            return out;
        }
        out.kind = CupsOutcome::Kind::Answered;
        out.answer = std::move(answer);
        return out;
    }

private:
    // False when the request could not be sent whole; the server may have
    // answered already all the same.
    bool send(const char* resource, ipp_t* request) {
        c.httpClearFields(m_http);
        // A sign-in made goes with every request, as libcups sends it.
        const char* signedIn = c.httpGetAuthString(m_http);
        if (signedIn && *signedIn)
            c.httpSetField(m_http, HTTP_FIELD_AUTHORIZATION, signedIn);
        if (!request)
            return c.httpGet(m_http, resource) == 0;
        c.httpSetField(m_http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
        c.httpSetLength(m_http, c.ippLength(request));
        if (c.httpPost(m_http, resource) != 0)
            return false;
        c.ippSetState(request, IPP_STATE_IDLE);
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
            if (error == EPIPE) {
                broken(out, "the printing system closed the connection in the middle of its answer");
            } else if (error == 0) {
                // libcups gives up a head line that does not fit its buffer
                // without an error of its own; the status line may have come.
                out.kind = CupsOutcome::Kind::HeadLineTooLong;
                out.status = c.httpGetStatus(m_http);
            } else if (error == EINVAL) {
                out.kind = CupsOutcome::Kind::NotHttp;
            } else {
                broken(out, std::string(
                                "the connection to the printing system broke in the middle of its answer: ") +
                                std::strerror(error));
            }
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
                    out.kind = CupsOutcome::Kind::NotTheAnswer;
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
            else
                broken(out, "the connection to the printing system broke before the end of its answer" +
                                (error ? ": " + std::string(std::strerror(error)) : std::string()));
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

// What the error log and the notes call a request.
std::string requestName(const Cups& c, const char* method, const char* resource, ipp_t* request) {
    std::string name = std::string(method) + " " + resource;
    if (request)
        name += std::string(" (") + c.ippOpString(c.ippGetOperation(request)) + ")";
    return name;
}

} // namespace

CupsSession::CupsSession(const Cups& c, const CupsDeadline& deadline, CupsPlace place)
    : c(c), m_deadline(deadline), m_connection(c, deadline, std::move(place)) {}

CupsOutcome CupsSession::post(const char* resource, ipp_t* request) {
    return ask("POST", resource, request);
}

CupsOutcome CupsSession::get(const char* resource) {
    return ask("GET", resource, nullptr);
}

CupsOutcome CupsSession::ask(const char* method, const char* resource, ipp_t* request) {
    const std::string asked = requestName(c, method, resource, request);
    bool upgraded = false;
    bool signedIn = false;
    for (;;) {
        CupsOutcome out;
        const CupsConnection::Opened opened = m_connection.open();
        if (!opened.http) {
            out.kind = opened.late         ? CupsOutcome::Kind::Late
                       : opened.encryption ? CupsOutcome::Kind::Refused
                                           : CupsOutcome::Kind::Unreachable;
            out.what = opened.why;
            return out;
        }
        notePrintingWaiting("the program's " + asked);
        out = Exchange(c, opened.http, m_deadline).ask(resource, request);
        if (out.status != HTTP_STATUS_CONTINUE)
            notePrintingAnswered(asked + " with " + httpStatusForLog(c, out.status));
        if (out.kind != CupsOutcome::Kind::Refused)
            return out;
        if (out.status == HTTP_STATUS_UPGRADE_REQUIRED && !upgraded && !m_connection.encryptionRequired()) {
            upgraded = true;
            m_connection.requireEncryption();
            continue;
        }
        if (out.status == HTTP_STATUS_UNAUTHORIZED && !signedIn) {
            if (!m_connection.signIn(method, resource)) {
                out.what = "it asks for a sign-in that needs a password";
                return out;
            }
            signedIn = true;
            continue;
        }
        return out;
    }
}

CupsPlace defaultPrintServer(const Cups& c) {
    const char* server = c.cupsServer();
    return CupsPlace{server ? server : "", c.ippPort()};
}

std::string httpStatusName(const Cups& c, http_status_t status) {
    // libcups names the statuses it knows, and calls every other "Unknown".
    const char* name = c.httpStatus(status);
    return name && std::strcmp(name, "Unknown") != 0 ? name : "";
}

std::string httpStatusForLog(const Cups& c, http_status_t status) {
    const std::string name = httpStatusName(c, status);
    return "HTTP " + std::to_string(static_cast<int>(status)) + (name.empty() ? "" : " " + name);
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
