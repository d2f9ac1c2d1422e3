// The upload message of a log and its container, written through the event
// the upload publishes, and checked with xmllint and unzip.
#include "common/tempfolder.h"
#include "exchange/exchangetestutil.h"
#include "exchange/xmlfilemanager.h"
#include "exchange/xmltestutil.h"
#include "managers/exchangeevents.h"
#include "storage/traininglog.h"
#include "toolkit/valueevent.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::CommandResult;
using Norvak::Test::elementText;
using Norvak::Test::quoted;
using Norvak::Test::readFile;
using Norvak::Test::runCommand;
using Norvak::Test::ScopedSystemLocale;

// Publishes requests to write a log's XML message, then checks the files that appear in the test's
// temporary folder. write() fills in a request, constructs the event and reads the result back;
// tests that need other field values or a failing write build the request themselves. The manager
// member is what answers the event, and files() shows what a request left behind. Dates and
// decimal signs follow the system locale, so a test that expects them sets the locale before it
// writes. The locale cases run on the same fixture with their expected texts as the parameter.
class XmlLogMessageTest : public Norvak::Test::TempFolderTest {
protected:
    // Publishes the request as the upload does and answers the file written.
    std::string write(const std::shared_ptr<TrainingLog>& log, const std::string& name, bool zip = false,
                      bool credentials = true) {
        CreateXMLLogFileData request;
        request.log = log;
        request.path = path(name);
        request.messageName = "KZL001A";
        request.sendCredentials = credentials;
        request.zip = zip;
        request.userName = "anna";
        request.password = "s3cret";
        // Constructing the event is what delivers it; there is no separate send call. The event is
        // still in scope when the file is read on the next line, so the handling has to be
        // finished inside the constructor.
        SwToolkit::TValueEvent<CreateXMLLogFileData> event(request);
        return readFile(path(name));
    }

    // Names of the entries directly in the test folder. The set sorts them, so the order in which
    // the directory is read does not matter, and comparing the whole set also catches a temporary
    // file left behind.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }

    // The tests mostly don't call it, yet without it nothing would write the files. As a member of
    // the derived class it is destroyed before the TempFolderTest base.
    XMLFileManager manager;
};

TEST_F(XmlLogMessageTest, TheFixtureLogGivesTheBytesOfTheFixture) {
    // The fixture's bytes hold German dates and decimal commas, so a machine without this locale
    // skips the test instead of failing it.
    if (!ScopedSystemLocale::installed("de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    ScopedSystemLocale german("de_DE.UTF-8");
    const std::string xml = write(Norvak::Test::fixtureLog(path("1")), "RequestData.xml");
    // ZOLT_FIXTURES has to be a string literal, because the compiler joins it with the literal
    // that follows.
    EXPECT_EQ(xml, readFile(ZOLT_FIXTURES "/xml/log.xml"));

    const std::string file = quoted(path("RequestData.xml"));
    EXPECT_EQ(runCommand("xmllint --noout " + file + " 2>&1").status, 0);
    // Reads the name back through a parser, so the check covers the characters and not how the
    // file spells them. The expected bytes are UTF-8 for a euro sign, a u with diaeresis and a
    // capital omega; the newline at the end is xmllint's.
    const CommandResult name = runCommand("xmllint --xpath 'string(//DESCRIPTIVELOGNAME)' " + file);
    EXPECT_EQ(name.status, 0);
    EXPECT_EQ(name.out, "\xE2\x82\xAC M\xC3\xBCller \xCE\xA9\n");
    EXPECT_EQ(files(), (std::set<std::string>{"1.dat", "RequestData.xml"}));
}

TEST_F(XmlLogMessageTest, TheContainerHoldsTheMessageDeflatedAndEncrypted) {
    const std::string xml = write(Norvak::Test::fixtureLog(path("1")), "RequestData.xml", true);
    // An empty message would make the comparison with the inflated bytes below prove nothing.
    ASSERT_FALSE(xml.empty());
    // The request names only the .xml path; the container is expected beside it under the same
    // name with the extension .zip.
    const std::string zip = quoted(path("RequestData.zip"));

    EXPECT_EQ(runCommand("unzip -t -P bromtasi " + zip + " 2>&1").status, 0);
    // unzip ignores -P for an entry that is not encrypted, so the check above would pass without
    // encryption too. Only the refusal of a password with one letter changed shows that the
    // password counts.
    EXPECT_NE(runCommand("unzip -t -P bromtasx " + zip + " 2>&1").status, 0);
    // -Z1 prints bare entry names, one to a line: exactly one entry, stored without its folder.
    EXPECT_EQ(runCommand("unzip -Z1 " + zip).out, "RequestData.xml\n");
    const std::string details = runCommand("unzip -Zv " + zip).out;
    // The run of spaces is part of zipinfo's column layout and has to stay as it is for the search
    // to match.
    EXPECT_NE(details.find("compression method:                             deflated"), std::string::npos)
        << details;
    EXPECT_NE(details.find("file security status:                           encrypted"), std::string::npos)
        << details;
    // -p writes the entry's content alone to the output, with no headings, so it can be compared
    // with the message byte for byte.
    const CommandResult inflated = runCommand("unzip -p -P bromtasi " + zip);
    EXPECT_EQ(inflated.status, 0);
    EXPECT_EQ(inflated.out, xml);
    EXPECT_EQ(files(), (std::set<std::string>{"1.dat", "RequestData.xml", "RequestData.zip"}));

    // The password is the setting's, and a second request replaces the container.
    manager.setContainerPassword("kelvasec");
    write(Norvak::Test::fixtureLog(path("1")), "RequestData.xml", true);
    EXPECT_EQ(runCommand("unzip -t -P kelvasec " + zip + " 2>&1").status, 0);
    // The former password has to fail now; otherwise the old container would still be in place.
    EXPECT_NE(runCommand("unzip -t -P bromtasi " + zip + " 2>&1").status, 0);
}

// The same values as each locale writes them, so one test body serves every locale. startText is
// expected twice: as the start time and as the name of a log that has none.
struct LocaleCase {
    const char* locale;
    const char* duration;     // 3725.5
    const char* startText;    // 10 March 2007 09:05:07
    const char* midnightText; // 10 March 2007 00:00:00
    const char* timeOnlyText; // 14:30:00 without a date
};

// WithParamInterface adds GetParam() to a fixture whose base is a plain test class; the body runs
// once for each LocaleCase.
class XmlLogEdgeTest : public XmlLogMessageTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(XmlLogEdgeTest, EdgeCasesOfTheLogMessage) {
    const LocaleCase& c = GetParam();
    if (!ScopedSystemLocale::installed(c.locale))
        GTEST_SKIP() << c.locale << " is not installed";
    ScopedSystemLocale locale(c.locale);

    // Without laps: exactly the 36 elements, in their order.
    auto log = Norvak::Test::fixtureLog(path("1"));
    log->laps()->set({});
    std::string xml = write(log, "a.xml");
    const std::string msg = elementText(xml, "MSG");
    std::vector<std::string> tags;
    // Collects closing tags, so each element counts once and in the order it ends. For
    // "</DURATION>" at position 0 the '>' is at 10, which gives 10 - 0 - 2 = 8 characters from
    // position 2: DURATION. Text cannot add a false match, since '<' is escaped in it.
    for (std::size_t at = msg.find("</"); at != std::string::npos; at = msg.find("</", at + 2))
        tags.push_back(msg.substr(at + 2, msg.find('>', at) - at - 2));
    const std::vector<std::string> expected{"DESCRIPTIVELOGNAME",
                                            "STARTTIME",
                                            "TRAININGEFFECT",
                                            "DURATION",
                                            "DISTANCE",
                                            "BIKEDISTANCE",
                                            "FOOTDISTANCE",
                                            "GPSDISTANCE",
                                            "AVGSPEED",
                                            "TOTALENERGYCONSUMPTION",
                                            "LOGWEIGHT",
                                            "AVGHR",
                                            "MINHR",
                                            "MAXHR",
                                            "RESTINGHR",
                                            "HRZONE1",
                                            "HRZONE2",
                                            "HRZONE3",
                                            "HRZONEABOVE",
                                            "LOGHRZONEBELOWTIME",
                                            "LOGHRZONE1TIME",
                                            "LOGHRZONE2TIME",
                                            "LOGHRZONE3TIME",
                                            "LOGHRZONEABOVETIME",
                                            "LOGFBMAXHR",
                                            "LOGNOTES",
                                            "FEELING",
                                            "ISTESTLOG",
                                            "HRLIMITBELOWTIME",
                                            "HRLIMITABOVETIME",
                                            "HRLIMITINTIME",
                                            "HRHIGHLIMIT",
                                            "HRLOWLIMIT",
                                            "PEAKEPOC",
                                            "LOGTYPE",
                                            "ACTIVITYLEVEL"};
    // Compares vectors, so an element in the wrong place fails as much as a missing or an extra
    // one.
    EXPECT_EQ(tags, expected);
    EXPECT_EQ(xml.find("<LAP>"), std::string::npos);
    EXPECT_EQ(elementText(xml, "DURATION"), c.duration);
    EXPECT_EQ(elementText(xml, "STARTTIME"), c.startText);
    EXPECT_EQ(runCommand("xmllint --noout " + quoted(path("a.xml")) + " 2>&1").status, 0);

    // No name: the start as date and time, the date alone at midnight.
    log->descriptiveLogName()->setText("");
    // Each variant goes to a file of its own, so a write that did nothing cannot pass on the text
    // of the one before.
    EXPECT_EQ(elementText(write(log, "b.xml"), "DESCRIPTIVELOGNAME"), c.startText);
    // The name is still empty here, so this start has to show up in both elements.
    log->startTime()->set(SwToolkit::time_type{2007, 3, 10, 0, 0, 0, 0});
    xml = write(log, "c.xml");
    EXPECT_EQ(elementText(xml, "DESCRIPTIVELOGNAME"), c.midnightText);
    EXPECT_EQ(elementText(xml, "STARTTIME"), c.midnightText);
    // A start without a date part: the time alone.
    log->startTime()->set(SwToolkit::time_type{1899, 12, 30, 14, 30, 0, 0});
    EXPECT_EQ(elementText(write(log, "d.xml"), "STARTTIME"), c.timeOnlyText);

    // Credentials off: the header holds the message name alone; on without
    // the container, the packing flag is still 1.
    EXPECT_EQ(elementText(write(log, "e.xml", false, false), "HEADER"), "<MSGNAME>KZL001A</MSGNAME>\n");
    // elementText gives the text between the tags undecoded, so the newline after each child
    // element belongs to the expected value.
    EXPECT_EQ(elementText(write(log, "f.xml", false, true), "HEADER"),
              "<MSGNAME>KZL001A</MSGNAME>\n<USERNAME>anna</USERNAME>\n<PASSWORD>s3cret</PASSWORD>\n"
              "<MSGPACKING>1</MSGPACKING>\n");
    EXPECT_FALSE(fs::exists(path("f.zip")));

    // Markup characters are escaped, the apostrophe is not.
    log->logNotes()->setText("&<>\"'");
    EXPECT_EQ(elementText(write(log, "g.xml"), "LOGNOTES"), "&amp;&lt;&gt;&quot;'");
}

// Day 10 and month 3 differ, so swapped fields would show: 10.03.2007 against 03/10/2007. The
// afternoon time tells the 24-hour clock from the 12-hour one: 14:30:00 against 02:30:00 PM.
INSTANTIATE_TEST_SUITE_P(Locales, XmlLogEdgeTest,
                         ::testing::Values(LocaleCase{"de_DE.UTF-8", "3725,5", "10.03.2007 09:05:07",
                                                      "10.03.2007", "14:30:00"},
                                           LocaleCase{"en_US.UTF-8", "3725.5", "03/10/2007 09:05:07 AM",
                                                      "03/10/2007", "02:30:00 PM"}));

// The old contents survive only if the new bytes go elsewhere first and replace the target once
// they are complete.
TEST_F(XmlLogMessageTest, AFailedWriteKeepsTheOldFilesWhole) {
    writeBytes(path("RequestData.xml"), "old message");
    writeBytes(path("RequestData.zip"), "old container");
    auto log = Norvak::Test::fixtureLog(path("1"));
    // Saved before the limit is set, since a save under it could be cut short as well.
    ASSERT_TRUE(log->save());

    // Files may grow to 512 bytes only: both writes fail part-way.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write that crosses the limit
    // return an error, which is the case under test.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so a process without privileges can
    // raise the soft one again afterwards.
    small.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    CreateXMLLogFileData request{log, path("RequestData.xml"), "KZL001A", {}, true, true, "anna", "s3cret"};
    { SwToolkit::TValueEvent<CreateXMLLogFileData> event(request); }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The handler comes back after the limit, so no write in between can end the process. The
    // checks wait for both, because the limit holds for the whole process, including test output
    // sent to a file.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readFile(path("RequestData.xml")), "old message");
    EXPECT_EQ(readFile(path("RequestData.zip")), "old container");
    // ErrorLog.txt is the only new file expected; a half-written temporary file would break the
    // comparison.
    EXPECT_EQ(files(),
              (std::set<std::string>{"1.dat", "RequestData.xml", "RequestData.zip", "ErrorLog.txt"}));
}

// Text a user typed or a file brought may hold characters that no XML 1.0
// document can carry; every log message still parses, packed or not.
TEST_F(XmlLogMessageTest, CharactersXmlForbidsNeverReachAMessage) {
    // The literal is split before each letter on purpose: b, c, d and e are hex digits and would
    // otherwise be read as part of the escape in front of them.
    const std::string forbidden = "a\xEF\xBF\xBF"     // U+FFFF
                                  "b\xEF\xBF\xBE"     // U+FFFE
                                  "c\xED\xA0\x80"     // a lone surrogate
                                  "d\x01\x08\x0B\x1B" // controls
                                  "e\xC3\xBC\tf";
    auto log = Norvak::Test::fixtureLog(path("1"));
    log->descriptiveLogName()->setText(forbidden.c_str());
    log->logNotes()->setText(forbidden.c_str());
    std::vector<TrainingLapData> laps = log->laps()->get();
    ASSERT_FALSE(laps.empty());
    laps[0].setNotes(forbidden);
    // laps is a vector of its own, so the changed notes reach the log only through set().
    log->laps()->set(laps);

    struct Case {
        const char* what;
        bool credentials;
        bool zip;
    };
    // Covers packed with credentials, plain with credentials and plain without; what names the
    // failing case in the output.
    for (const Case c :
         {Case{"upload message", true, true}, Case{"message with the credentials", true, false},
          Case{"message without them", false, false}}) {
        CreateXMLLogFileData request{log,           path("m.xml"), "KZL001A", {},
                                     c.credentials, c.zip,         forbidden, forbidden};
        { SwToolkit::TValueEvent<CreateXMLLogFileData> event(request); }
        // For the packed case the checks read the message out of the container, not the m.xml that
        // was named in the request.
        if (c.zip) {
            ASSERT_EQ(
                runCommand("unzip -p -P bromtasi " + quoted(path("m.zip")) + " > " + quoted(path("u.xml")))
                    .status,
                0);
        }
        const std::string file = path(c.zip ? "u.xml" : "m.xml");
        // Compares the output and not the exit status, so a mere warning fails too.
        EXPECT_EQ(runCommand("xmllint --noout " + quoted(file) + " 2>&1").out, "") << c.what;
        // Both noncharacters and the four control characters drop out, which joins a to b and d to
        // e. The tab stays, as XML allows it.
        const std::string notes = runCommand("xmllint --xpath 'string(//LOGNOTES)' " + quoted(file)).out;
        // The allowed characters stay; the lone surrogate reads as the replacement character.
        EXPECT_EQ(notes, "ab"
                         "c\xEF\xBF\xBD"
                         "de\xC3\xBC\tf\n")
            << c.what;
        // string() takes the first matching node, which is the lap changed above.
        EXPECT_EQ(runCommand("xmllint --xpath 'string(//LAPNOTES)' " + quoted(file)).out, notes) << c.what;
        if (c.credentials) {
            EXPECT_EQ(runCommand("xmllint --xpath 'string(//PASSWORD)' " + quoted(file)).out, notes)
                << c.what;
        }
    }
}

TEST_F(XmlLogMessageTest, AMissingFolderWritesNothing) {
    CreateXMLLogFileData request{Norvak::Test::fixtureLog(path("1")),
                                 path("none/RequestData.xml"),
                                 "KZL001A",
                                 {},
                                 true,
                                 true,
                                 "anna",
                                 "s3cret"};
    { SwToolkit::TValueEvent<CreateXMLLogFileData> event(request); }
    EXPECT_FALSE(fs::exists(path("none")));
    // The container must not land in the parent folder either. Only this name is checked, so other
    // files, such as an error log, do not matter here.
    EXPECT_EQ(files().count("RequestData.zip"), 0u);
}

} // namespace
