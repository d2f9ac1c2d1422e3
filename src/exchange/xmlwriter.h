#pragma once
#include <string>
#include <string_view>
#include <utility>

namespace Norvak::Training {

// Writes the XML messages of the web-service exchange into one buffer, in
// the exact layout the service reads: ISO-8859-15, no indentation, every
// closing tag ends a line, long text wrapped at blanks. The upload message
// holds the password: the buffer is never left behind unwiped when it grows.
class XmlWriter {
public:
    // Starts with the declaration line.
    explicit XmlWriter(std::size_t expectedSize = 4096);

    // "<tag>": children follow on the same line.
    void open(std::string_view tag);
    // "</tag>" and a line feed.
    void close(std::string_view tag);
    // "<tag>text</tag>" and a line feed; text is UTF-8.
    void element(std::string_view tag, std::string_view text);

    const std::string& bytes() const { return m_out; }
    // Hands the bytes over; the writer is empty afterwards.
    std::string take() { return std::move(m_out); }

    // UTF-8 text as it stands in an element: converted to ISO-8859-15 (other
    // characters as "&#N;"), control characters but TAB, LF and CR dropped
    // and so are U+FFFE and U+FFFF, which no XML document may hold,
    // "&", "<", ">" and the double quote escaped, and wrapped: a blank or
    // line feed met after 81 or more characters of a line ends it. Appended
    // to out.
    static void appendText(std::string& out, std::string_view text);

private:
    // Room for so many more bytes; a larger buffer takes the bytes over and
    // the old one is wiped before it goes.
    void makeRoom(std::size_t more);

    std::string m_out;
};

} // namespace Norvak::Training
