// libFuzzer target: any text a log holds must become element text that an
// XML parser reads back: only ISO-8859-15 bytes, no markup, no control
// characters but tab, line feed and return.
#include "exchange/webvoreply.h"
#include "exchange/xmlwriter.h"
#include "fuzz/fuzzcheck.h"

#include <cstdint>
#include <pugixml.hpp>
#include <string>

using Norvak::Fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string out;
    Norvak::Training::XmlWriter::appendText(out, text);
    for (const char c : out) {
        const auto b = static_cast<unsigned char>(c);
        check(b >= 0x20 || b == '\t' || b == '\n' || b == '\r');
        check(b != 0x7F && (b < 0x80 || b >= 0xA0));
        check(c != '<' && c != '>' && c != '"');
    }
    const std::string document = "<a>" + Norvak::Training::WebvoReply::latinToUtf8(out, true) + "</a>";
    pugi::xml_document parsed;
    check(static_cast<bool>(
        parsed.load_buffer(document.data(), document.size(), pugi::parse_default, pugi::encoding_utf8)));
    return 0;
}
