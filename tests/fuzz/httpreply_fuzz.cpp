// libFuzzer target: any bytes a server sends back, in pieces of any size,
// must neither crash the reading of an HTTP reply nor hand on more body
// than came; a reply once whole stays whole.
//
// Input: [piece] then the bytes, taken piece + 1 bytes at a time, as a
// connection may bring them.
#include "exchange/httpreplyreader.h"
#include "fuzz/fuzzcheck.h"

#include <algorithm>
#include <cstdint>

using Norvak::Fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    using Norvak::Training::HttpReplyReader;
    const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    std::size_t body = 0;
    HttpReplyReader reader([&body](const char*, std::size_t n) {
        body += n;
        return true;
    });
    HttpReplyReader::Verdict verdict = HttpReplyReader::Verdict::More;
    for (std::size_t at = 0; at < length && verdict == HttpReplyReader::Verdict::More; at += piece)
        verdict = reader.take(bytes + at, std::min(piece, length - at));
    check(body <= length);
    check(verdict != HttpReplyReader::Verdict::Refused);
    check(reader.started() == (length > 0));
    check(reader.status() == 0 || (reader.status() >= 100 && reader.status() <= 999));
    if (verdict == HttpReplyReader::Verdict::Whole) {
        check(reader.wholeAtClose());
        check(reader.take(bytes, length) == HttpReplyReader::Verdict::Whole);
    }
    return 0;
}
