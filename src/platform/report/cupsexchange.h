#pragma once
// Requests to the print server and their answers, in exchanges of the
// program's own that end at a deadline or at a stop, whatever the server
// does: libcups' own requests send a request again on every answer below 400
// other than 200 (a redirect, no content, a web page), on and on against a
// server that always answers so, and look at the deadline only when a wait
// runs out, which such a server never lets happen.
#include "platform/report/cupsconnection.h"
#include "platform/report/cupslibrary.h"

#include <cstddef>
#include <string>

namespace Norvak::Platform {

// Ten thousand printers, or the largest printer description, take less: an
// answer that goes on past this is no answer to the program's question, and
// is not kept.
inline constexpr std::size_t MOST_CUPS_ANSWER_BYTES = 16 * 1024 * 1024;

// What became of one request to the print server.
struct CupsOutcome {
    enum class Kind {
        // No connection could be made.
        Unreachable,
        // The answer asked for, read to its end: an IPP answer, or a file.
        Answered,
        // An HTTP answer that is not what was asked for: a redirect, no
        // content, a web page, or one longer than any such answer.
        NotTheAnswer,
        // Bytes that are no HTTP answer at all.
        NotHttp,
        // A line of the answer's head longer than any HTTP head line.
        HeadLineTooLong,
        // An HTTP error status, or a demand the program cannot meet: a
        // sign-in that needs a password, encryption that cannot be set up.
        Refused,
        // The connection was closed or broke before the answer was whole.
        Broken,
        // The wait ran out, or the call was asked to stop.
        Late,
    };
    Kind kind = Kind::Late;
    // HTTP_STATUS_CONTINUE where no status line came.
    http_status_t status = HTTP_STATUS_CONTINUE;
    std::string location;
    std::string contentType;
    bool tooLong = false;
    // What happened, where that is more than the status says.
    std::string what;
    // The IPP answer to a POST.
    IppMessage answer;
    // The file a GET fetched.
    std::string body;
};

// The requests of one question to a print server: each over a connection of
// its own, all ending at one deadline. Like libcups, it upgrades to TLS where
// the server asks for it (426) and signs in where the server asks for it
// (401) and that needs no password, each at most once for a request, which it
// then sends once more; every other answer stands.
class CupsSession {
public:
    CupsSession(const Cups& c, const CupsDeadline& deadline, CupsPlace place);

    // `request` posted to `resource`, and its IPP answer.
    CupsOutcome post(const char* resource, ipp_t* request);
    // The file at `resource`.
    CupsOutcome get(const char* resource);

    const CupsPlace& place() const { return m_connection.place(); }
    // Whether the server is on this computer (its socket or a loopback
    // address), as libcups tells a local scheduler from one elsewhere.
    bool local() const { return m_connection.local(); }

private:
    CupsOutcome ask(const char* method, const char* resource, ipp_t* request);

    const Cups& c;
    const CupsDeadline& m_deadline;
    CupsConnection m_connection;
};

// The print server libcups uses: CUPS_SERVER, client.conf, or the local
// scheduler.
CupsPlace defaultPrintServer(const Cups& c);

// An HTTP status's name where libcups knows it; empty where it does not.
std::string httpStatusName(const Cups& c, http_status_t status);
// An HTTP status for the error log: its code, and its name where libcups
// knows it.
std::string httpStatusForLog(const Cups& c, http_status_t status);

// Printable, and short: what a server sent goes into the error log so.
std::string quotedForLog(const char* text);

} // namespace Norvak::Platform
