/*
 * Gives a test an opened user, logs and a chart, and puts process-wide settings back afterwards. A
 * test opens a user first, since logs are made through the user manager, then calls makeLog and
 * sends the logs out with publish; the chart is there for the test to fill and read pixels from.
 * The managers are singletons that outlive a single test, so SetUp sets the presentation settings
 * anew and TearDown empties the log cache and restores the default locale.
 */
#pragma once
// The calendar chart tests share this: logs made by the real user manager for
// a user in a folder of the test's own, published as the logs of the time
// window, over a chart of a known size.
#include "common/chartaccess.h"
#include "common/tempfolder.h"
#include "managers/presentationmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "platform/charttestsupport.h"
#include "storage/logmanager.h"
#include "storage/secretprotector.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/singleton.h"
#include "toolkit/units.h"
#include "toolkit/valueevent.h"
#include "uitestapp.h"

#include <QImage>
#include <QLocale>
#include <QToolTip>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace Norvak::Test {

// The casts are needed because braces do not let an int variable narrow to int16_t. The hour
// defaults to 8 and the fields after it are zero, so calendarAt(2024, 3, 5) is eight o'clock on 5
// March.
inline SwToolkit::time_type calendarAt(int y, int m, int d, int h = 8) {
    return {static_cast<int16_t>(y),
            static_cast<int16_t>(m),
            static_cast<int16_t>(d),
            static_cast<int16_t>(h),
            0,
            0,
            0};
}

inline SwToolkit::TDateTime dayOf(int y, int m, int d) {
    return SwToolkit::TimeTypeToDateTime(calendarAt(y, m, d, 0));
}

// What one log holds that the calendar's charts read.
struct LogFields {
    SwToolkit::time_type start;
    double duration = 3600.0;
    int activity = 1;
    int type = 0;
    std::vector<unsigned char> samples = {};
    std::vector<int> limits = {}; // below, in, above
    std::vector<int> zones = {};  // below, 1, 2, 3, above
    bool testLog = false;
    int recycled = 0;
    int id = -1;           // -1 keeps the id the user manager gave
    double distance = 0.0; // metres
    double trainingEffect = 0.0;
    int restingHr = 0;
    double weight = 0.0; // kg
    int feeling = 0;
    int energy = 0;
    double avgSpeed = 0.0; // m/s
    double activityClass = 0.0;
    double peakEpoc = 0.0;
};

class CalendarLogTest : public TempFolderTest {
protected:
    using Logs = std::vector<std::shared_ptr<Training::TrainingLog>>;

    // The application object has to exist before SetUp builds the chart widget.
    static void SetUpTestSuite() { uiTestApp(); }

    void SetUp() override {
        TempFolderTest::SetUp();
        // Kept before the default changes, so that TearDown can put it back; the British locale
        // fixes the form of dates and numbers whatever the machine uses.
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        std::filesystem::create_directories(dir / "config");
        Storage::SecretProtector::setKeyFolder((dir / "config").string());
        users = SwToolkit::TSingleton<Training::UserManager>::instance();
        presentation = SwToolkit::TSingleton<Training::PresentationManager>::instance();
        ASSERT_NE(users, nullptr);
        ASSERT_NE(presentation, nullptr);
        presentation->getTestLogFilter()->set(false);
        presentation->getDurationView()->set(Training::PresentationManager::HrZones);
        chart = std::make_unique<Platform::TChart>();
        chart->resize(600, 400);
    }

    void TearDown() override {
        QToolTip::hideText();
        // The chart and the fixture's references to the logs go first, before the log cache is
        // cleared and the base class tears down.
        chart.reset();
        made.clear();
        if (auto* cache = SwToolkit::TSingleton<Training::LogManager>::instance())
            cache->clear();
        Storage::SecretProtector::setKeyFolder("");
        QLocale::setDefault(m_locale);
        TempFolderTest::TearDown();
    }

    // A new user, opened; `edit` changes the user's file first.
    // Each user its own name: reopening a user would write its old record over the edit.
    void openUser(const std::function<void(Training::UserData&)>& edit = {}) {
        // GoogleTest makes a new fixture object for each test, so the count starts over: a test's
        // first user is Anna1, its second Anna2.
        const std::string name = "Anna" + std::to_string(++m_users);
        // Building the event object is what sends it. The user's folder must exist when this line
        // is done, as the code below opens the file in it.
        SwToolkit::TValueEvent<Training::CreateNewUser> created(
            Training::CreateNewUser{name, dir.string() + "/"});
        const std::string folder = (dir / name).string() + "/";
        if (edit) {
            Training::UserData user(folder + Training::UserData::FILE_NAME);
            edit(user);
            ASSERT_TRUE(user.save());
        }
        users->openUser(folder, true);
        ASSERT_TRUE(users->isUserOpen());
    }

    static Training::ActivityDataType activity(int id, const std::string& name, int colour) {
        Training::ActivityDataType a;
        a.id = id;
        a.setName(name);
        a.colour = colour;
        return a;
    }

    void openUserWithActivities(const std::vector<Training::ActivityDataType>& list) {
        openUser([&](Training::UserData& user) {
            user.activities()->set(list);
            user.nextActivityIndex()->set(100);
        });
    }

    std::shared_ptr<Training::TrainingLog> makeLog(const LogFields& fields) {
        Training::NewLogHeader header;
        header.startTime = fields.start;
        auto log = users->createLog(header);
        // EXPECT and a null return, because ASSERT works only in functions returning void; callers
        // must allow for null.
        EXPECT_NE(log, nullptr);
        if (!log)
            return nullptr;
        log->duration()->set(fields.duration);
        log->activityId()->set(fields.activity);
        log->logType()->set(fields.type);
        log->hrSamples()->set(fields.samples);
        const std::vector<ModelToolkit::IValueModel<int>*> limitFields{
            log->hrLimitBelowTime(), log->hrLimitInTime(), log->hrLimitAboveTime()};
        // A list may hold at most three limits, and the zones below at most five, one for each
        // field named above. A shorter list leaves the later fields as they were: {600, 1200} sets
        // below and in, but not above.
        for (std::size_t i = 0; i < fields.limits.size(); ++i)
            limitFields[i]->set(fields.limits[i]);
        const std::vector<ModelToolkit::IValueModel<int>*> zoneFields{
            log->logHrZoneBelowTime(), log->logHrZone1Time(), log->logHrZone2Time(), log->logHrZone3Time(),
            log->logHrZoneAboveTime()};
        for (std::size_t i = 0; i < fields.zones.size(); ++i)
            zoneFields[i]->set(fields.zones[i]);
        log->distance()->set(fields.distance);
        log->trainingEffect()->set(fields.trainingEffect);
        log->restingHr()->set(fields.restingHr);
        log->logWeight()->set(fields.weight);
        log->feeling()->set(fields.feeling);
        log->totalEnergyConsumption()->set(fields.energy);
        log->avgSpeed()->set(fields.avgSpeed);
        log->activityLevel()->set(fields.activityClass);
        log->peakEpoc()->set(fields.peakEpoc);
        log->isTestLog()->set(fields.testLog);
        log->recycledState()->set(fields.recycled);
        // Zero counts as an id to set; only a negative value keeps the given one.
        if (fields.id >= 0)
            log->logId()->set(fields.id);
        // Holds the log until TearDown, and lets a test pass the whole list to publish.
        made.push_back(log);
        return log;
    }

    static void publish(const Logs& logs) { SwToolkit::TValueEvent<Logs> shown(logs); }
    static void clearViews() {
        SwToolkit::TValueEvent<Training::ClearLogViews> cleared(Training::ClearLogViews{});
    }

    QWidget* plot() { return &Norvak::Test::plotOf(*chart); }

    QRgb pixel(const QImage& image, double x, double y) const {
        return image.pixel(chartPixel(*chart, x, y));
    }

    // Both managers are owned by their singletons, so the fixture does not delete them.
    Training::UserManager* users = nullptr;
    Training::PresentationManager* presentation = nullptr;
    std::unique_ptr<Platform::TChart> chart;
    Logs made;
    QLocale m_locale;
    int m_users = 0;
};

} // namespace Norvak::Test
