// The report message of the real report manager over logs made by the real
// user manager, under a comma and a point locale.
#include "common/localclock.h"
#include "common/tempfolder.h"
#include "exchange/exchangetestutil.h"
#include "exchange/xmlfilemanager.h"
#include "exchange/xmltestutil.h"
#include "managers/reportmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "storage/secretprotector.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/valueevent.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::at;
using Norvak::Test::ScopedSystemLocale;

// Creates a user with two activities and logs in March 2007, lets the report manager total them,
// and compares the XML report with the expected text. The order matters: openUser() comes first
// because makeLog() creates its logs through the open user, and writeReport() then sets the
// period, recomputes and publishes the request. The clock, the key folder and the system locale
// are settings outside the fixture's objects; SetUp puts the first two in place before it makes
// the managers, and each test sets the locale itself.
ActivityDataType activity(int id, const std::string& name, int colour) {
    ActivityDataType a;
    a.id = id;
    a.setName(name);
    a.colour = colour;
    return a;
}

// Only the two dates and the total distance change with the locale; the durations keep the decimal
// point in both and so stand in the shared expected text.
struct ReportLocale {
    const char* locale;
    const char* start;
    const char* end;
    const char* distance;
};

class XmlReportTest : public Norvak::Test::TempFolderTest,
                      public ::testing::WithParamInterface<ReportLocale> {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(dir / "config");
        Storage::SecretProtector::setKeyFolder((dir / "config").string());
        // A fixed noon within the reported month, so the outcome does not hang on the day the test
        // runs.
        clock.set(at(2007, 3, 15, 12));
        // The toolkit gets a pointer to the member, so TearDown has to take it back before the
        // fixture goes.
        SwToolkit::setClock(&clock);
        users = std::make_unique<UserManager>();
        // Takes a plain pointer to the user manager, as the XML manager below takes one to the
        // report manager. Each has to be made after the one it points to.
        reports = std::make_unique<ReportManager>(users.get());
        manager = std::make_unique<XMLFileManager>(reports.get());
    }
    void TearDown() override {
        // Undoes SetUp in reverse: whatever holds a pointer goes before its target, and the logs
        // are let go before the user manager that created them. The clock is reset only when no
        // manager is left.
        manager.reset();
        logs.clear();
        reports.reset();
        users.reset();
        SwToolkit::setClock(nullptr);
        Storage::SecretProtector::setKeyFolder("");
        TempFolderTest::TearDown();
    }

    // Creates the user by event, edits the data file directly, then opens the user, so the manager
    // loads the activities from disk. The default name holds an ampersand to exercise the escaping
    // in the report.
    void openUser(const std::string& cycling = "Cycling & Co") {
        SwToolkit::TValueEvent<CreateNewUser> created(CreateNewUser{"Anna", dir.string() + "/"});
        const std::string folder = (dir / "Anna").string() + "/";
        {
            // The inner scope ends this object before the manager opens the same file.
            UserData user(folder + UserData::FILE_NAME);
            // makeLog() refers to these ids, 2 and 3; the colours return as ACTCOLOR.
            user.activities()->set({activity(2, "Running", 255), activity(3, cycling, 65280)});
            user.nextActivityIndex()->set(100);
            ASSERT_TRUE(user.save());
        }
        users->openUser(folder, true);
        ASSERT_TRUE(users->isUserOpen());
    }

    // zones needs five entries, in the order below, 1, 2, 3, above; the indexing does not check
    // this. The log starts at nine on the given day of March 2007.
    void makeLog(int day, double te, double duration, int activityId, double distance, double foot,
                 int energy, const std::vector<int>& zones) {
        NewLogHeader header;
        header.startTime = at(2007, 3, day, 9);
        auto log = users->createLog(header);
        // A fatal assertion leaves only the function it stands in, and that function has to return
        // void. The new log is therefore kept in logs and not returned.
        ASSERT_NE(log, nullptr);
        log->trainingEffect()->set(te);
        log->duration()->set(duration);
        log->activityId()->set(activityId);
        log->distance()->set(distance);
        log->footDistance()->set(foot);
        log->totalEnergyConsumption()->set(energy);
        log->logHrZoneBelowTime()->set(zones[0]);
        log->logHrZone1Time()->set(zones[1]);
        log->logHrZone2Time()->set(zones[2]);
        log->logHrZone3Time()->set(zones[3]);
        log->logHrZoneAboveTime()->set(zones[4]);
        ASSERT_TRUE(log->save());
        logs.push_back(log);
    }

    // The report of March 2007, written as the reports view asks for it.
    std::string writeReport(int lastDay = 31) {
        reports->getStartTime().set(at(2007, 3, 1));
        reports->getEndTime().set(at(2007, 3, lastDay));
        // The getter returns the command and the second pair of parentheses runs it. It comes
        // after both dates, so the totals are worked out for the period just set.
        reports->getRecomputeCommand()();
        { SwToolkit::TValueEvent<CreateReportXMLData> save(CreateReportXMLData{path("report.xml")}); }
        return readBytes(path("report.xml"));
    }

    Norvak::Test::LocalClock clock;
    std::unique_ptr<UserManager> users;
    std::unique_ptr<ReportManager> reports;
    std::unique_ptr<XMLFileManager> manager;
    std::vector<std::shared_ptr<TrainingLog>> logs;
};

TEST_P(XmlReportTest, TheReportMessageCarriesThePeriodsTotals) {
    const ReportLocale& c = GetParam();
    if (!ScopedSystemLocale::installed(c.locale))
        GTEST_SKIP() << c.locale << " is not installed";
    ScopedSystemLocale locale(c.locale);
    openUser();
    // The sums to expect from the two logs: duration 3600.5 + 1800 = 5400.5, distance 10000.5 +
    // 5000 = 15000.5, energy 700 + 300 = 1000, and time below the zones 600 + 100 = 700.
    makeLog(10, 3.2, 3600.5, 2, 10000.5, 10000, 700, {600, 1200, 900, 600, 300});
    // A training effect of 4.99 is just short of 5: its 1800 seconds belong in TEZone4, not
    // rounded up into TEZone5. Likewise 3.2 counts in TEZone3.
    makeLog(12, 4.99, 1800, 3, 5000, 0, 300, {100, 200, 300, 400, 800});

    const std::string expected = std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-15\" ?>\n"
                                             "<NORVAK><REPORTDATA><STARTTIME>") +
                                 c.start + "</STARTTIME>\n<ENDTIME>" + c.end +
                                 "</ENDTIME>\n"
                                 "<TOTALNBROFLOGS>2</TOTALNBROFLOGS>\n"
                                 "<TOTALDURATION>5400.5</TOTALDURATION>\n"
                                 "<TOTALDISTANCE>" +
                                 c.distance +
                                 "</TOTALDISTANCE>\n"
                                 "<BIKEDISTANCE>0</BIKEDISTANCE>\n"
                                 "<FOOTDISTANCE>10000</FOOTDISTANCE>\n"
                                 "<GPSDISTANCE>0</GPSDISTANCE>\n"
                                 "<ENERGYCONSUMPTION>1000</ENERGYCONSUMPTION>\n"
                                 "<HRZONEBELOW>700</HRZONEBELOW>\n"
                                 "<HRZONE1>1400</HRZONE1>\n"
                                 "<HRZONE2>1200</HRZONE2>\n"
                                 "<HRZONE3>1000</HRZONE3>\n"
                                 "<HRZONEABOVE>1100</HRZONEABOVE>\n"
                                 "<TEZone1>0</TEZone1>\n"
                                 "<TEZone2>0</TEZone2>\n"
                                 "<TEZone3>3600.5</TEZone3>\n"
                                 "<TEZone4>1800</TEZone4>\n"
                                 "<TEZone5>0</TEZone5>\n"
                                 "<ACTIVITY><ACTDURATION>3600.5</ACTDURATION>\n"
                                 "<ACTNAME>Running</ACTNAME>\n"
                                 "<ACTCOLOR>255</ACTCOLOR>\n"
                                 "</ACTIVITY>\n"
                                 "<ACTIVITY><ACTDURATION>1800</ACTDURATION>\n"
                                 "<ACTNAME>Cycling &amp; Co</ACTNAME>\n"
                                 "<ACTCOLOR>65280</ACTCOLOR>\n"
                                 "</ACTIVITY>\n"
                                 "</REPORTDATA>\n"
                                 "</NORVAK>\n";
    // Compares the whole file, so element order, line breaks and number format are all fixed.
    EXPECT_EQ(writeReport(), expected);
    EXPECT_EQ(Norvak::Test::runCommand("xmllint --noout '" + path("report.xml") + "' 2>&1").status, 0);
    // The report is never packed.
    EXPECT_FALSE(std::filesystem::exists(path("report.zip")));

    // A period without logs: a count of 0 and no activity.
    const std::string empty = writeReport(5);
    EXPECT_EQ(Norvak::Test::elementText(empty, "TOTALNBROFLOGS"), "0");
    EXPECT_EQ(Norvak::Test::elementText(empty, "TOTALDURATION"), "0");
    EXPECT_EQ(empty.find("<ACTIVITY>"), std::string::npos);
}

TEST_P(XmlReportTest, AnActivityNameWithCharactersXmlForbidsStillParses) {
    const ReportLocale& c = GetParam();
    if (!ScopedSystemLocale::installed(c.locale))
        GTEST_SKIP() << c.locale << " is not installed";
    ScopedSystemLocale locale(c.locale);
    // U+FFFF, U+FFFE and the escape character have no place in XML 1.0; all three should drop out
    // and leave "Bike!".
    openUser("Bike\xEF\xBF\xBF\xEF\xBF\xBE\x1B!");
    // The only log belongs to activity 3, so the report's ACTNAME is the name given above and not
    // Running.
    makeLog(12, 4.99, 1800, 3, 5000, 0, 300, {100, 200, 300, 400, 800});
    EXPECT_EQ(Norvak::Test::elementText(writeReport(), "ACTNAME"), "Bike!");
    EXPECT_EQ(Norvak::Test::runCommand("xmllint --noout '" + path("report.xml") + "' 2>&1").out, "");
}

// The distance 15000.5 takes a comma in German, and the dates carry no time of day in either
// locale.
INSTANTIATE_TEST_SUITE_P(Locales, XmlReportTest,
                         ::testing::Values(ReportLocale{"de_DE.UTF-8", "01.03.2007", "31.03.2007", "15000,5"},
                                           ReportLocale{"en_US.UTF-8", "03/01/2007", "03/31/2007",
                                                        "15000.5"}));

} // namespace
