#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Norvak::Training {

// Reads an HTTP/1.x reply as its bytes come and hands on the bytes of its
// body. Interim answers (1xx) are passed over. The body ends where the head
// says: after its stated length, with its last chunk, or, when the head
// says neither, with the connection. A length that is no number of bytes,
// two lengths, or a length beside chunks make it malformed.
class HttpReplyReader {
public:
    enum class Verdict { More, Whole, Malformed, TooLarge, Refused };
    // Takes bytes of the body; false refuses them and stops the reading.
    using BodySink = std::function<bool(const char*, std::size_t)>;

    explicit HttpReplyReader(BodySink body) : m_body(std::move(body)) {}

    // The next bytes that came; Whole once all of the reply has.
    Verdict take(const char* data, std::size_t size);
    // Whether the end of the connection ends the reply whole.
    bool wholeAtClose() const { return m_stage == Stage::UntilClose || m_stage == Stage::Done; }
    // Whether any byte of a reply has come.
    bool started() const { return m_started; }
    int status() const { return m_status; }

private:
    enum class Stage {
        StatusLine,
        Headers,
        Length,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        UntilClose,
        Done
    };

    Verdict lineBytes(const char*& data, const char* end);
    Verdict onLine(std::string_view line);
    Verdict statusLine(std::string_view line);
    Verdict headerLine(std::string_view line);
    Verdict endOfHead();
    Verdict chunkSize(std::string_view line);
    Verdict bodyBytes(const char*& data, const char* end);

    BodySink m_body;
    Stage m_stage = Stage::StatusLine;
    std::string m_line;
    std::size_t m_headBytes = 0;
    bool m_started = false;
    int m_status = 0;
    std::vector<std::pair<std::string, std::string>> m_headers; // names in lower case
    std::uint64_t m_remaining = 0;
};

} // namespace Norvak::Training
