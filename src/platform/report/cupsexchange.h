#pragma once
// One request to the print server and its answer, in an exchange of the
// program's own that ends at a deadline or at a stop, whatever the server
// does: libcups' own requests send a request again on every answer below 400
// other than 200 (a redirect, no content), on and on against a server that
// always answers so, and look at the deadline only when a wait runs out,
// which such a server never lets happen.
#include "platform/report/cupslibrary.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>

namespace Norvak::Platform {

// Ten thousand printers take less: an answer that goes on past this is no
// printer list, and is not kept.
inline constexpr std::size_t MOST_CUPS_ANSWER_BYTES = 16 * 1024 * 1024;

// When the exchanges of one question to the print server must end.
struct CupsDeadline {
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

// What became of one request to the print server.
struct CupsOutcome {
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

// Asks the print server once, over a connection of its own, for
// `operation` (CUPS-Get-Printers or CUPS-Get-Default) and the attributes the
// program reads of its answer.
CupsOutcome askPrintServer(const Cups& c, const CupsDeadline& deadline, ipp_op_t operation);

// Printable, and short: what a server sent goes into the error log so.
std::string quotedForLog(const char* text);

} // namespace Norvak::Platform
