/*
 * Reads a reply piece by piece, so it may be cut at any byte between two calls of take(). The
 * stage decides where the bytes go: lineBytes gathers a line in m_line and gives it to onLine,
 * while bodyBytes passes body bytes straight to the sink. The line handlers choose the next stage,
 * and endOfHead and chunkSize set m_remaining, which bodyBytes counts down. Malformed, TooLarge
 * and Refused are not kept in the state, so the caller has to act on them when they come.
 */
#include "exchange/httpreplyreader.h"

#include <algorithm>
#include <cstring>

namespace Norvak::Training {

namespace {

// Heads and trailers together; more is no reply of the service.
constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;
// Counted for each chunk line alone and not towards the head's limit, so a long body of many
// chunks does not use that limit up.
constexpr std::size_t MAX_CHUNK_LINE_BYTES = 1024;
// More digits than this would not fit a byte count.
constexpr std::size_t MAX_LENGTH_DIGITS = 18;
constexpr std::size_t MAX_CHUNK_SIZE_DIGITS = 15;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexDigit(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view trimmed(std::string_view s) {
    const std::size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

} // namespace

HttpReplyReader::Verdict HttpReplyReader::take(const char* data, std::size_t size) {
    m_started = m_started || size > 0;
    const char* const end = data + size;
    Verdict verdict = Verdict::More;
    while (verdict == Verdict::More && data < end && m_stage != Stage::Done) {
        if (m_stage == Stage::Length || m_stage == Stage::ChunkData || m_stage == Stage::UntilClose)
            verdict = bodyBytes(data, end);
        else
            verdict = lineBytes(data, end);
    }
    // Bytes after the end are no part of the reply.
    return verdict == Verdict::More && m_stage == Stage::Done ? Verdict::Whole : verdict;
}

// Moves `data` past what it took. Without a line feed the piece stays in m_line and the next call
// adds to it.
HttpReplyReader::Verdict HttpReplyReader::lineBytes(const char*& data, const char* end) {
    const auto* lineFeed =
        static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
    const char* stop = lineFeed ? lineFeed + 1 : end;
    const auto count = static_cast<std::size_t>(stop - data);
    if (m_stage == Stage::ChunkSize || m_stage == Stage::ChunkEnd) {
        if (m_line.size() + count > MAX_CHUNK_LINE_BYTES)
            return Verdict::Malformed;
    } else if ((m_headBytes += count) > MAX_HEAD_BYTES) {
        return Verdict::TooLarge;
    }
    m_line.append(data, count);
    data = stop;
    // Bytes that cannot start a status line are no HTTP reply at all.
    const std::string_view version = "HTTP/1.";
    // Compares only as many characters as have come: "HT" passes so far, while "<h" fails at once
    // instead of waiting for a line feed.
    if (m_stage == Stage::StatusLine &&
        m_line.compare(0, version.size(), version, 0, std::min(m_line.size(), version.size())) != 0)
        return Verdict::Malformed;
    if (!lineFeed)
        return Verdict::More;
    m_line.pop_back();
    if (!m_line.empty() && m_line.back() == '\r')
        m_line.pop_back();
    // m_line is emptied before the handler runs, so the next line starts afresh. The handlers see
    // a view of this local copy and must copy what they keep.
    const std::string line = std::exchange(m_line, {});
    return onLine(line);
}

HttpReplyReader::Verdict HttpReplyReader::onLine(std::string_view line) {
    switch (m_stage) {
    case Stage::StatusLine:
        return statusLine(line);
    case Stage::Headers:
        return line.empty() ? endOfHead() : headerLine(line);
    case Stage::ChunkSize:
        return chunkSize(line);
    case Stage::ChunkEnd:
        m_stage = Stage::ChunkSize;
        return line.empty() ? Verdict::More : Verdict::Malformed;
    case Stage::Trailers:
        if (line.empty())
            m_stage = Stage::Done;
        return Verdict::More;
    default:
        return Verdict::Malformed;
    }
}

// "HTTP/1.1 200 OK": the version, a blank, three digits, and a text or nothing.
HttpReplyReader::Verdict HttpReplyReader::statusLine(std::string_view line) {
    if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || !isDigit(line[7]) || line[8] != ' ' ||
        !isDigit(line[9]) || !isDigit(line[10]) || !isDigit(line[11]) ||
        (line.size() > 12 && line[12] != ' '))
        return Verdict::Malformed;
    const int status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    if (status < 100)
        return Verdict::Malformed;
    m_status = status;
    // Fields of an interim head must not decide how the body of the final reply ends.
    m_headers.clear();
    m_stage = Stage::Headers;
    return Verdict::More;
}

HttpReplyReader::Verdict HttpReplyReader::headerLine(std::string_view line) {
    // A folded line goes on with the value before it.
    if (line.front() == ' ' || line.front() == '\t') {
        if (m_headers.empty())
            return Verdict::Malformed;
        m_headers.back().second.append(" ").append(trimmed(line));
        return Verdict::More;
    }
    // The first colon splits, so a value may hold more of them. An empty name or a blank before
    // the colon is refused: "Content-Length : 5" is malformed.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        line.substr(0, colon).find_first_of(" \t") != std::string_view::npos)
        return Verdict::Malformed;
    m_headers.emplace_back(lowered(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
    return Verdict::More;
}

HttpReplyReader::Verdict HttpReplyReader::endOfHead() {
    if (m_status < 200) {
        // An interim answer; a switch of protocols was never asked for.
        m_stage = Stage::StatusLine;
        return m_status == 101 ? Verdict::Malformed : Verdict::More;
    }
    std::vector<std::string_view> lengths;
    std::string coding;
    bool coded = false;
    // Only the last coding named counts: "gzip, chunked" gives "chunked". Without a comma rfind
    // gives npos, and npos + 1 is 0, so the whole value is taken.
    for (const auto& [name, value] : m_headers) {
        if (name == "content-length") {
            lengths.push_back(value);
        } else if (name == "transfer-encoding") {
            coded = true;
            coding = lowered(trimmed(std::string_view(value).substr(value.rfind(',') + 1)));
        }
    }
    // These have no body whatever their fields say, so this comes before the lengths are judged: a
    // 304 with a length of 100 ends here.
    if (m_status == 204 || m_status == 304) {
        m_stage = Stage::Done;
        return Verdict::More;
    }
    // Both, or two lengths, would give one body two ends.
    if ((coded && !lengths.empty()) || lengths.size() > 1)
        return Verdict::Malformed;
    // A body whose last coding is not chunked has no stated end and runs until the connection
    // closes.
    if (coded || lengths.empty()) {
        m_stage = coding == "chunked" ? Stage::ChunkSize : Stage::UntilClose;
        return Verdict::More;
    }
    const std::string_view length = lengths.front();
    if (length.empty() || length.size() > MAX_LENGTH_DIGITS ||
        !std::all_of(length.begin(), length.end(), isDigit))
        return Verdict::Malformed;
    // At most 18 digits came through, so this cannot overflow 64 bits: "120" goes 1, 12, 120.
    m_remaining = 0;
    for (const char c : length)
        m_remaining = m_remaining * 10 + static_cast<std::uint64_t>(c - '0');
    // A length of 0 ends the reply here; the stage Length would wait for a byte that need not
    // come.
    m_stage = m_remaining == 0 ? Stage::Done : Stage::Length;
    return Verdict::More;
}

HttpReplyReader::Verdict HttpReplyReader::chunkSize(std::string_view line) {
    // "1A;x=y" gives the digits "1A" and so 1 * 16 + 10 = 26; what follows the semicolon is
    // ignored.
    const std::string_view digits = trimmed(line.substr(0, line.find(';')));
    if (digits.empty() || digits.size() > MAX_CHUNK_SIZE_DIGITS)
        return Verdict::Malformed;
    m_remaining = 0;
    for (const char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return Verdict::Malformed;
        m_remaining = m_remaining * 16 + static_cast<std::uint64_t>(digit);
    }
    m_stage = m_remaining == 0 ? Stage::Trailers : Stage::ChunkData;
    return Verdict::More;
}

HttpReplyReader::Verdict HttpReplyReader::bodyBytes(const char*& data, const char* end) {
    auto count = static_cast<std::size_t>(end - data);
    if (m_stage != Stage::UntilClose)
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_remaining));
    if (!m_body(data, count))
        return Verdict::Refused;
    data += count;
    // Only a body with a known end is counted down. Bytes beyond that end stay in `data`, and
    // take() reads them under the new stage.
    if (m_stage != Stage::UntilClose && (m_remaining -= count) == 0)
        m_stage = m_stage == Stage::Length ? Stage::Done : Stage::ChunkEnd;
    return Verdict::More;
}

} // namespace Norvak::Training
