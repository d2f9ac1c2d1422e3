/*
 * Turns the bytes of a service reply into a WebvoErrMsg. The encoding is taken from the XML
 * declaration first, Latin text is then rewritten as UTF-8, and only that text is parsed. Three
 * texts come out of the header, and the number among them goes through errorCode. A reply that
 * cannot be parsed leaves all three empty, so it ends as an ordinary result with code -100.
 */
#include "exchange/webvoreply.h"

#include "toolkit/mathutil.h"
#include "toolkit/textencoding.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <pugixml.hpp>

namespace Norvak::Training::WebvoReply {

namespace {

// A reply whose number really is -100 gives the same code, so callers cannot tell the two apart.
constexpr int NO_CODE = -100;

// Eight places differ from ISO-8859-1: 0xA4 becomes U+20AC, for instance, while 0xE4 stays U+00E4.
char32_t latin9Character(unsigned char b) {
    switch (b) {
    case 0xA4:
        return 0x20AC;
    case 0xA6:
        return 0x0160;
    case 0xA8:
        return 0x0161;
    case 0xB4:
        return 0x017D;
    case 0xB8:
        return 0x017E;
    case 0xBC:
        return 0x0152;
    case 0xBD:
        return 0x0153;
    case 0xBE:
        return 0x0178;
    default:
        return b;
    }
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// The encoding named by the XML declaration, upper case; empty without one.
std::string declaredEncoding(std::string_view xml) {
    // The declaration must start at the first byte. After a blank or a byte order mark it is not
    // seen, and read takes the text as UTF-8.
    if (xml.substr(0, 5) != "<?xml")
        return {};
    const std::string_view declaration = xml.substr(0, xml.find("?>"));
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return {};
    std::size_t at = declaration.find_first_of("\"'", key);
    if (at == std::string_view::npos)
        return {};
    const char quote = declaration[at];
    const std::size_t end = declaration.find(quote, at + 1);
    if (end == std::string_view::npos)
        return {};
    return upper(declaration.substr(at + 1, end - at - 1));
}

std::string textOf(const pugi::xml_node& header, const char* tag) {
    return header.child(tag).text().get();
}

} // namespace

std::string latinToUtf8(std::string_view bytes, bool latin9) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        SwToolkit::appendUtf8(out, latin9 ? latin9Character(b) : b);
    }
    return out;
}

int errorCode(const std::string& text) {
    const std::string number = SwToolkit::Trim(text);
    const char* first = number.data();
    const char* last = first + number.size();
    // from_chars accepts a minus but no plus, so one plus is stepped over. Without the look at the
    // next character, "+-5" would pass as -5.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    if (first == last)
        return NO_CODE;
    int value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    // "12abc" stops short of the end and "2147483648" is out of range; both give NO_CODE.
    if (ec != std::errc() || end != last)
        return NO_CODE;
    return value;
}

WebvoErrMsg read(std::string_view xml) {
    const std::string encoding = declaredEncoding(xml);
    const bool latin1 = encoding == "ISO-8859-1" || encoding == "ISO8859-1" || encoding == "LATIN1";
    const bool latin9 = encoding == "ISO-8859-15" || encoding == "ISO8859-15" || encoding == "LATIN9";
    // The parser writes into this copy and the document points into it, so it is declared first
    // and outlives the document.
    std::string text = latin1 || latin9 ? latinToUtf8(xml, latin9) : std::string(xml);

    pugi::xml_document document;
    // The declaration is read above; the parser takes the text as UTF-8.
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    WebvoErrMsg reply;
    std::string number, description, description2;
    if (parsed) {
        // pugixml answers a missing node with a null node and empty text, so no level needs its
        // own check.
        const pugi::xml_node header = document.document_element().child("HEADER");
        number = textOf(header, "ERRNUMBER");
        description = textOf(header, "ERRDESC");
        description2 = textOf(header, "ERRDESC2");
    }
    reply.code = errorCode(number);
    // The blank is added even between empty parts: an unreadable reply has a text of one blank.
    reply.text = description + " " + description2;
    return reply;
}

} // namespace Norvak::Training::WebvoReply
