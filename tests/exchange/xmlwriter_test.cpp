// The bytes of element text and of the value forms of the XML messages.
#include "exchange/exchangetestutil.h"
#include "exchange/xmlforms.h"
#include "exchange/xmlwriter.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace Norvak::Training;
using Norvak::Test::ScopedSystemLocale;

// appendText adds to the string it is given, so starting from an empty one makes the result
// exactly the bytes of this one text, and a case can compare it whole.
std::string text(const std::string& utf8) {
    std::string out;
    XmlWriter::appendText(out, utf8);
    return out;
}

// The lengths lie on both sides of the wrap limits. On the first line a blank after 80 characters
// stays and one after 81 ends the line. After such a break the count starts at 1, so B80 is
// already long enough to break at its blank and B79 is not.
const std::string A81(81, 'a');
const std::string A80(80, 'a');
const std::string B80(80, 'b');
const std::string B79(79, 'b');

TEST(XmlWriterText, WrapsEscapesAndConverts) {
    const struct {
        const char* what;
        // A std::string and not a C string, because one input holds a zero byte in its middle and
        // must reach the writer whole.
        std::string in;
        // ISO-8859-15 bytes, not UTF-8: é goes in as C3 A9 and comes out as the single byte E9,
        // while Ω, which that set lacks, comes out as &#937;.
        std::string out;
    } cases[] = {
        {"short text stays", "a  b\n c", "a  b\n c"},
        {"80 characters before the blank: no break", A80 + " b", A80 + " b"},
        {"81 characters before the blank: the blank ends the line", A81 + " b", A81 + " \nb"},
        {"the blanks and line feeds after the break go", A81 + "  \n \nb", A81 + " \nb"},
        {"a line feed ends the line without a second one", A80 + "aaaa\n  b", A80 + "aaaa\nb"},
        {"blanks at the end go", A81 + "   ", A81 + " \n"},
        {"an escaped character counts once", "&" + A80 + " b", "&amp;" + A80 + " \nb"},
        {"a character reference counts once", "\xCE\xA9" + A80 + " b", "&#937;" + A80 + " \nb"},
        {"a dropped control character does not count", "\x01" + A80 + " b", A80 + " b"},
        {"the next line counts from its first character as 1", A81 + " " + B80 + " c",
         A81 + " \n" + B80 + " \nc"},
        {"a shorter next line stays", A81 + " " + B79 + " c", A81 + " \n" + B79 + " c"},
        {"markup", "&<>\"'", "&amp;&lt;&gt;&quot;'"},
        {"ISO-8859-15 letters", "\xE2\x82\xAC\xC5\xA0\xC5\xA1\xC5\xBD\xC5\xBE\xC5\x92\xC5\x93\xC5\xB8",
         "\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE"},
        {"the Latin-1 signs they replace", "\xC2\xA4\xC2\xA6\xC2\xA8\xC2\xB4\xC2\xB8\xC2\xBC\xC2\xBD\xC2\xBE",
         "&#164;&#166;&#168;&#180;&#184;&#188;&#189;&#190;"},
        {"Latin-1 letters", "\xC3\xA9 \xC3\xBF \xC2\xA0", "\xE9 \xFF \xA0"},
        {"outside the 8-bit set", "\xF0\x9F\x98\x80 \xE4\xB8\xAD", "&#128512; &#20013;"},
        {"controls but tab, line feed and return go", std::string("a\x00\x1F\x7F\xC2\x85\tb\r\nc", 12),
         "a\tb\r\nc"},
        {"special characters anywhere in a long run",
         "abcdefghijk&lmnopq<rstuvwxyz>0123456\"789\x7F"
         "ABCDEFG\x01HIJ",
         "abcdefghijk&amp;lmnopq&lt;rstuvwxyz&gt;0123456&quot;789ABCDEFGHIJ"},
        {"a blank in the eight bytes after a long line", A80 + "bbbbbbbbbbbbbbb c",
         A80 + "bbbbbbbbbbbbbbb \nc"},
        {"the two characters no XML document may hold go",
         "a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF"
         "c",
         "abc"},
        {"a character cut off at the end goes", "ab\xE2\x82", "ab"},
        {"a malformed byte is the replacement character",
         "a\xFF"
         "b",
         "a&#65533;b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.in), c.out) << c.what;
}

// A start tag from open() gets no line feed, so <A> follows <R> directly; element() and close()
// each end with one. Empty text still gives both tags, as <C></C> shows.
TEST(XmlWriterText, ElementsCloseTheirLines) {
    XmlWriter xml;
    xml.open("R");
    xml.element("A", "1");
    xml.open("B");
    xml.element("C", "");
    xml.close("B");
    xml.close("R");
    EXPECT_EQ(xml.bytes(),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-15\" ?>\n<R><A>1</A>\n<B><C></C>\n</B>\n</R>\n");
}

struct FormCase {
    const char* locale;
    char decimal;
};

class XmlFormsTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(XmlFormsTest, NumbersInTheUsersFormatAndWithAPoint) {
    if (!ScopedSystemLocale::installed(GetParam().locale))
        GTEST_SKIP() << GetParam().locale << " is not installed";
    // Lives to the end of the test, so the real4Point checks run under it too; the string of the
    // same name in the loop hides it only there.
    ScopedSystemLocale locale(GetParam().locale);
    const std::string d(1, GetParam().decimal);
    // The rows fix 15 significant digits, so 0.1 + 0.2 gives 0.3 without its rounding error.
    // 999999999999999 still prints plainly, while 1e15 takes an exponent, written without a plus
    // sign.
    const struct {
        double value;
        std::string text; // '#' stands for the user's decimal separator
    } cases[] = {
        {0, "0"},
        {3725.5, "3725#5"},
        {-2.25, "-2#25"},
        {100, "100"},
        {123456789.5, "123456789#5"},
        {0.1 + 0.2, "0#3"},
        {1.0 / 3, "0#333333333333333"},
        {999999999999999, "999999999999999"},
        {1e15, "1E15"},
        {-2.5e20, "-2#5E20"},
        {0.00001, "0#00001"},
        {0.0000015, "1#5E-6"},
    };
    for (const auto& c : cases) {
        std::string locale = c.text;
        std::string point = c.text;
        for (auto& ch : locale)
            if (ch == '#')
                ch = GetParam().decimal;
        for (auto& ch : point)
            if (ch == '#')
                ch = '.';
        // Neither call is told the locale: under the German one 3725.5 must give "3725,5" here and
        // "3725.5" from realPoint.
        EXPECT_EQ(XmlForms::realLocale(c.value), locale) << c.value;
        EXPECT_EQ(XmlForms::realPoint(c.value), point) << c.value;
    }
    // At most four decimals, rounded, with trailing zeros dropped: 2.00004 rounds to 2.0000 and
    // prints as 2.
    EXPECT_EQ(XmlForms::real4Point(1.23456), "1.2346");
    EXPECT_EQ(XmlForms::real4Point(2.00004), "2");
    EXPECT_EQ(XmlForms::real4Point(7200.5), "7200.5");
    EXPECT_EQ(XmlForms::integer(-42), "-42");
    EXPECT_EQ(XmlForms::flag(true), "1");
    EXPECT_EQ(XmlForms::flag(false), "0");
}

// Only the comma locale can tell the two forms apart; with the point both give the same text.
INSTANTIATE_TEST_SUITE_P(Locales, XmlFormsTest,
                         ::testing::Values(FormCase{"de_DE.UTF-8", ','}, FormCase{"en_US.UTF-8", '.'}));

} // namespace
