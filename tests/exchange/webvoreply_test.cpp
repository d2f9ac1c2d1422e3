// The web service's replies as they come back: zip containers read through
// the event the upload publishes, answered with the code and text.
#include "common/tempfolder.h"
#include "exchange/webvocontainer.h"
#include "exchange/webvoreply.h"
#include "exchange/xmlfilemanager.h"
#include "exchange/xmltestutil.h"
#include "exchange/zipbuilder.h"
#include "managers/eventspy.h"
#include "managers/exchangeevents.h"
#include "toolkit/valueevent.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::buildZip;
using Norvak::Test::storedEntry;
using Norvak::Test::ZipEntry;

// Puts the values in as given, without escaping or converting them: `encoding` changes only the
// declaration, so a caller must pass bytes that fit it, such as \xA4 for the euro in ISO-8859-15.
// A `number` of nullopt leaves the ERRNUMBER element out, while an empty string gives an empty
// element; the table tries both.
std::string reply(std::optional<std::string> number, const std::string& description,
                  const std::string& description2, const std::string& root = "NORVAK",
                  const std::string& encoding = "ISO-8859-15") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"" + encoding + "\" ?>\n<" + root +
                      "><HEADER><MSGNAME>KZL001A</MSGNAME>\n";
    if (number)
        xml += "<ERRNUMBER>" + *number + "</ERRNUMBER>\n";
    xml += "<ERRDESC>" + description + "</ERRDESC>\n<ERRDESC2>" + description2 +
           "</ERRDESC2>\n</HEADER>\n</" + root + ">\n";
    return xml;
}

// A container as the service sends it: one entry, encrypted.
std::string encrypted(const std::string& xml, const std::string& password = "bromtasi") {
    std::string bytes;
    // EXPECT and not ASSERT, since ASSERT returns without a value and would not compile in a
    // function that returns a string.
    EXPECT_TRUE(WebvoContainer::pack("ResponseData.xml", xml, password, bytes));
    return bytes;
}

// One row of the table. `container` is a function, so the bytes are built only when the test runs,
// when its temporary folder exists to build them in.
struct ReplyCase {
    const char* name;
    std::function<std::string(const std::string& folder)> container; // the bytes of the reply file
    int code;
    std::string text;
    // Handed on in CheckErrorsData; only the NotZipped row turns it off.
    bool zipped = true;
};

class WebvoReplyTest : public Norvak::Test::TempFolderTest, public ::testing::WithParamInterface<ReplyCase> {
protected:
    // The test never calls it by name: the reply is handed over by publishing the event alone.
    XMLFileManager manager;
};

TEST_P(WebvoReplyTest, TheReplyGivesItsCodeAndText) {
    const ReplyCase& c = GetParam();
    const std::string file = path("body.dat");
    writeBytes(file, c.container(dir.string()));
    // Must stand before the event is published, as the answer is counted right after it.
    Norvak::Test::EventSpy<WebvoErrMsg> answers;
    { SwToolkit::TValueEvent<CheckErrorsData> check(CheckErrorsData{file, c.zipped}); }
    // A reply that cannot be read must also give exactly one answer. ASSERT stops here otherwise,
    // because values[0] is read next.
    ASSERT_EQ(answers.count, 1);
    EXPECT_EQ(answers.values[0].code, c.code);
    EXPECT_EQ(answers.values[0].text, c.text);
}

// Every entry is a whole, valid reply under its own name, so only the count can decide the
// outcome: 16 entries give code 0, 17 give -100.
std::string manyEntries(std::size_t count) {
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(storedEntry("e" + std::to_string(i) + ".xml", reply("0", "Log Transferred!", "")));
    return buildZip(entries);
}

// A deflated entry of a whole reply followed by `blanks` blanks: well-formed,
// and huge when inflated. Made without holding the blanks.
ZipEntry replyBomb(const std::string& xml, std::uint64_t blanks) {
    ZipEntry e;
    e.name = "bomb.xml";
    e.method = 8;
    // The true inflated size, so the entry is refused for being huge and not for a false
    // statement.
    e.size = xml.size() + blanks;
    // Zeroed so that zlib finds null allocator fields and uses its own allocators.
    z_stream z{};
    // Negative window bits give raw deflate without zlib's header and checksum, which is the form
    // a zip entry of method 8 holds. The CRC is therefore worked out separately below.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // One block of 1 MiB is fed again and again: 100 MiB of blanks take 100 rounds.
    const std::string filler(1 << 20, ' ');
    std::vector<unsigned char> buffer(1 << 16);
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto feed = [&](const std::string& part, std::size_t n, int flush) {
        // The zip format wants the CRC of the uncompressed bytes, so it is taken from the input
        // before deflating.
        crc = crc32(crc, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(n));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        z.avail_in = static_cast<uInt>(n);
        // A full output buffer may mean that more output is waiting, so deflate runs again until
        // it leaves some of the buffer unused.
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            e.data.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(xml, xml.size(), Z_NO_FLUSH);
    // `blanks` must be at least 1, because only the last round passes Z_FINISH and so ends the
    // stream.
    for (std::uint64_t left = blanks; left > 0;) {
        const std::size_t n = left < filler.size() ? static_cast<std::size_t>(left) : filler.size();
        left -= n;
        feed(filler, n, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    deflateEnd(&z);
    e.crc = static_cast<std::uint32_t>(crc);
    return e;
}

// An entry whose XML inflates to exactly `size` bytes.
std::string entryOfSize(std::size_t size) {
    std::string xml = reply("0", "Log Transferred!", "");
    // The 8 are the four characters of "<!--" and the four of "-->" with its line break. XML
    // allows a comment after the root element, so the reply stays well-formed. `size` must be at
    // least the reply's length plus 8, or the unsigned subtraction wraps round.
    xml += "<!--" + std::string(size - xml.size() - 8, 'x') + "-->\n";
    EXPECT_EQ(xml.size(), size);
    return buildZip({storedEntry("big.xml", xml)});
}

// The expected text is the description, one blank and the second description, so a lone " " means
// both are empty or nothing was read. Code -100 stands for a reply without a usable number; its
// description still comes through, as in NoNumber.
const ReplyCase CASES[] = {
    {"Transferred", [](auto&) { return encrypted(reply("0", "Log Transferred!", "Thank you")); }, 0,
     "Log Transferred! Thank you"},
    {"BadCredentials", [](auto&) { return encrypted(reply("4", "Invalid user", "")); }, 4, "Invalid user "},
    {"NoNumber", [](auto&) { return encrypted(reply(std::nullopt, "Server busy", "")); }, -100,
     "Server busy "},
    {"EmptyNumber", [](auto&) { return encrypted(reply("", "", "")); }, -100, " "},
    {"NumberNotANumber", [](auto&) { return encrypted(reply("abc", "Odd", "")); }, -100, "Odd "},
    {"NumberWithBlanks", [](auto&) { return encrypted(reply(" 12\n", "Late", "")); }, 12, "Late "},
    {"NegativeNumber", [](auto&) { return encrypted(reply("-7", "", "")); }, -7, " "},
    {"NumberWithTail", [](auto&) { return encrypted(reply("12abc", "Odd", "")); }, -100, "Odd "},
    {"NumberTooLarge", [](auto&) { return encrypted(reply("99999999999", "", "")); }, -100, " "},
    {"TwoEntriesTheSecondRead",
     [](auto&) {
         // The entries carry 7 and 3, and the answer must be 3: the first entry does not win.
         return buildZip(
             {storedEntry("a.xml", reply("7", "first", "")), storedEntry("b.xml", reply("3", "second", ""))});
     },
     3, "second "},
    {"NoPassword", [](auto&) { return buildZip({storedEntry("r.xml", reply("0", "plain", ""))}); }, 0,
     "plain "},
    {"WrongPassword", [](auto&) { return encrypted(reply("0", "Log Transferred!", ""), "other123"); }, -100,
     " "},
    {"EncryptedByZip",
     [](const std::string& folder) {
         // The stream is a temporary that closes at the end of this statement, so the file is
         // complete before zip reads it. The password is the default of encrypted().
         std::ofstream(folder + "/ResponseData.xml", std::ios::binary) << reply("5", "zip", "made");
         Norvak::Test::runCommand("cd '" + folder + "' && zip -q -P bromtasi made.zip ResponseData.xml");
         return Norvak::Test::readFile(folder + "/made.zip");
     },
     5, "zip made"},
    // An entry whose encryption and compression methods libzip does not know.
    {"UnknownMethods", [](auto&) { return Norvak::Test::readFile(ZOLT_FIXTURES "/xml/unknown-methods.zip"); },
     -100, " "},
    {"NotAZip", [](auto&) { return reply("0", "Log Transferred!", ""); }, -100, " "},
    {"EmptyContainer", [](auto&) { return buildZip({}); }, -100, " "},
    {"NotXml", [](auto&) { return encrypted("ERRNUMBER 0"); }, -100, " "},
    {"Bomb100MB", [](auto&) { return buildZip({Norvak::Test::zerosEntry("bomb.xml", 100ull << 20)}); }, -100,
     " "},
    {"Bomb100MBAfterAWholeReply",
     [](auto&) { return buildZip({replyBomb(reply("0", "Log Transferred!", ""), 100ull << 20)}); }, -100,
     " "},
    {"EntryOfOneMiB", [](auto&) { return entryOfSize(1 << 20); }, 0, "Log Transferred! "},
    {"EntryOverOneMiB", [](auto&) { return entryOfSize((1 << 20) + 1); }, -100, " "},
    {"SixteenEntries", [](auto&) { return manyEntries(16); }, 0, "Log Transferred! "},
    {"SeventeenEntries", [](auto&) { return manyEntries(17); }, -100, " "},
    {"AnotherRoot", [](auto&) { return encrypted(reply("0", "ok", "", "REPLY")); }, 0, "ok "},
    {"TagsMatchWithCase",
     [](auto&) { return encrypted("<NORVAK><HEADER><errnumber>0</errnumber></HEADER></NORVAK>"); }, -100,
     " "},
    {"EuroInLatin9", [](auto&) { return encrypted(reply("0", "Preis 5 \xA4", "\xFC")); }, 0,
     "Preis 5 \xE2\x82\xAC \xC3\xBC"},
    {"CurrencySignInLatin1", [](auto&) { return encrypted(reply("0", "\xA4", "", "NORVAK", "ISO-8859-1")); },
     0, "\xC2\xA4 "},
    {"Utf8", [](auto&) { return encrypted(reply("0", "\xE2\x82\xAC", "", "NORVAK", "UTF-8")); }, 0,
     "\xE2\x82\xAC "},
    {"NotZipped", [](auto&) { return reply("0", "Log Transferred!", ""); }, -100, " ", false},
    {"EmptyFile", [](auto&) { return std::string(); }, -100, " "},
};

// The row's name becomes the end of the test's name, so it must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Replies, WebvoReplyTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Blanks around the number and a sign are accepted, anything else beside the digits is not. One
// above the largest 32-bit int gives -100 and does not wrap. The text "-100" gives the same value
// as a failure, so the code alone cannot tell them apart.
TEST(WebvoReplyCode, OnlyAWholeDecimalIntegerIsACode) {
    const struct {
        const char* text;
        int code;
    } cases[] = {{"0", 0},
                 {"4", 4},
                 {" 12 ", 12},
                 {"+3", 3},
                 {"-100", -100},
                 {"", -100},
                 {"abc", -100},
                 {"12abc", -100},
                 {"1 2", -100},
                 {"1.0", -100},
                 {"+-3", -100},
                 {"-", -100},
                 {"0x10", -100},
                 {"2147483647", 2147483647},
                 {"2147483648", -100}};
    for (const auto& c : cases)
        EXPECT_EQ(WebvoReply::errorCode(c.text), c.code) << '"' << c.text << '"';
}

} // namespace
