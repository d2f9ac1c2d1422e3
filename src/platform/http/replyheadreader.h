#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace Norvak::Platform {

// Follows the heads of an HTTP reply line by line, as the client receives
// them: interim answers (1xx other than 101) and their heads pass, the next
// head follows; the final head decides the status. Each status line must be
// exactly "HTTP/x.y DDD", optionally followed by a blank and a reason, and
// a head's lengths must be one number of bytes. Lines after the final head
// are trailers, counted but not read.
class ReplyHeadReader {
public:
    enum class Verdict {
        Fine,
        // A status line that is no HTTP status line.
        NotHttp,
        // A Content-Length that is no number of bytes, or two different ones.
        Malformed,
        // More head than a reply of the service ever needs.
        TooLarge,
    };

    // The heads together, trailers too, never take more than this.
    static constexpr std::size_t MAX_HEAD_BYTES = 256 * 1024;

    // One line with its line end. Once a verdict other than Fine has come,
    // the reply is not read on.
    Verdict line(std::string_view line);

    // A status line has come, interim or final.
    bool statusSeen() const { return m_status != 0; }
    // The final head has come whole: its status is the reply's.
    bool ended() const { return m_ended; }
    int status() const { return m_status; }

private:
    Verdict field(std::string_view line);

    std::size_t m_bytes = 0;
    bool m_expectStatus = true;
    bool m_ended = false;
    int m_status = 0;
    // The length the head states, without leading zeros; empty while none.
    std::string m_length;
};

} // namespace Norvak::Platform
