/*
 * Drives NDFFileManager end to end: a training log is built, exported to an NDF file, imported
 * again and compared with what was there before. Each test gets a temporary folder with a new user
 * in it, a clock that stands still, a fake that answers the dialogs and a recorder that keeps the
 * messages. importFiles asks for the file first, while importFile is handed its path. Besides the
 * logs themselves, the tests compare folder listings and file bytes, so a refused or failed step
 * has to leave the user's files as they were.
 */
#include "common/filesizelimit.h"
#include "common/killpoints.h"
#include "common/tempfolder.h"
#include "exchange/fakeexchangedialogs.h"
#include "exchange/ndffilemanager.h"
#include "exchange/userarchive.h"
#include "managers/actionswitch.h"
#include "managers/popupmessagemanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/replacejournal.h"
#include "managers/usermanager/usermanager.h"
#include "storage/logmanager.h"
#include "storage/temporaryfile.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/clock.h"
#include "toolkit/datetime.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::StringManager;
using SwToolkit::time_type;

// The casts are needed because time_type holds 16-bit fields and brace initialisation rejects a
// narrowing int. Milliseconds are fixed at 0, so at(2007, 10, 3, 8) is eight o'clock sharp.
time_type at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return time_type{static_cast<int16_t>(y),
                     static_cast<int16_t>(mo),
                     static_cast<int16_t>(d),
                     static_cast<int16_t>(h),
                     static_cast<int16_t>(mi),
                     static_cast<int16_t>(s),
                     0};
}

// Copies the model's text through a 4096-byte buffer, so a comparison of longer texts would cover
// only their front part. The texts compared in full here are far shorter; for the 1 MB notes the
// test only asks that something arrived.
std::string textOf(const ModelToolkit::IText* model) {
    char buffer[4096];
    model->getText(buffer, sizeof buffer);
    return buffer;
}

// Stands still, so a log created "now" and a later NowTimeType() in the test give the same value;
// with a running clock the two could fall on different ticks. SetUp installs it for the whole
// program, and TearDown has to take it out again because the object lives inside the fixture.
class FixedClock final : public SwToolkit::IClock {
public:
    std::chrono::steady_clock::time_point monotonicNow() const override { return {}; }
    std::chrono::system_clock::time_point wallNow() const override {
        return std::chrono::system_clock::from_time_t(1700000000);
    }
};

// Records what NDFFileManager does to its import action. enabled starts as false, so a true value
// can only come from a call to setEnabled.
struct Switch final : IActionSwitch {
    void setVisible(bool v) override { visible = v; }
    void setEnabled(bool e) override { enabled = e; }
    bool visible = true;
    bool enabled = false;
};

// Every field the data file carries, as text, so two logs compare at once.
std::map<std::string, std::string> carried(TrainingLog& log) {
    // Values that an import does not bring back, such as minHr and gpsDistance, stay out of this
    // map; the round trip test checks those one by one. A field added to the exchange needs an
    // entry here, or its loss would go unnoticed.
    std::map<std::string, std::string> f;
    const auto num = [](auto v) {
        std::ostringstream s;
        // Fifteen significant digits match the precision of the reals in the data file, so a value
        // that went through the file prints as it did before: 9.86666666666667 stays
        // 9.86666666666667, and noise in the last bits of a double does not count as a difference.
        s.precision(15);
        s << v;
        return s.str();
    };
    const time_type t = log.startTime()->get();
    f["start"] = SwToolkit::DateTimeToStrDateTime(SwToolkit::TimeTypeToDateTime(t));
    f["distance"] = num(log.distance()->get());
    f["duration"] = num(log.duration()->get());
    f["notes"] = textOf(log.logNotes());
    f["maxHr"] = num(log.maxHr()->get());
    f["avgHr"] = num(log.avgHr()->get());
    f["activityLevel"] = num(log.activityLevel()->get());
    f["peakEpoc"] = num(log.peakEpoc()->get());
    f["energy"] = num(log.totalEnergyConsumption()->get());
    f["hrLimitAbove"] = num(log.hrLimitAbove()->get());
    f["hrLimitBelow"] = num(log.hrLimitBelow()->get());
    f["hrLimitInTime"] = num(log.hrLimitInTime()->get());
    f["hrLimitAboveTime"] = num(log.hrLimitAboveTime()->get());
    f["hrLimitBelowTime"] = num(log.hrLimitBelowTime()->get());
    f["feeling"] = num(log.feeling()->get());
    f["avgSpeed"] = num(log.avgSpeed()->get());
    f["trainingEffect"] = num(log.trainingEffect()->get());
    f["weight"] = num(log.logWeight()->get());
    // Joined in a fixed order, so two fields that change places show up as well as a wrong value.
    // For the log of fullLog() this gives "110/130/150/170", and the zone times below give
    // "60/600/1200/1500/240".
    f["zones"] = num(log.hrZone1()->get()) + "/" + num(log.hrZone2()->get()) + "/" +
                 num(log.hrZone3()->get()) + "/" + num(log.hrZoneAbove()->get());
    f["zoneTimes"] = num(log.logHrZoneBelowTime()->get()) + "/" + num(log.logHrZone1Time()->get()) + "/" +
                     num(log.logHrZone2Time()->get()) + "/" + num(log.logHrZone3Time()->get()) + "/" +
                     num(log.logHrZoneAboveTime()->get());
    f["test"] = num(log.isTestLog()->get());
    f["restingHr"] = num(log.restingHr()->get());
    f["type"] = num(log.logType()->get());
    std::string laps;
    // The brackets keep an empty note visible and show where a note with commas ends. A lap with
    // only a split time and a note becomes "3601,0,0,0,0,[Müller];".
    for (const TrainingLapData& lap : log.laps()->get())
        laps += num(lap.splitTime) + "," + num(lap.lapTime) + "," + num(lap.distance) + "," + num(lap.avgHr) +
                "," + num(lap.avgSpeed) + ",[" + lap.notesText() + "];";
    f["laps"] = laps;
    return f;
}

// Gives each test one open user with an empty index and an NDFFileManager that works on it. Tests
// that play a restart destroy files and users and build both again on the same folder.
class NDFFileManagerTest : public Norvak::Test::TempFolderTest {
protected:
    void SetUp() override {
        // The base class comes first because it provides dir, and the clock is set before the
        // first user data or log is made. The user folder must hold a saved user file before
        // openUser reads it, and files needs *users, so it is built last.
        TempFolderTest::SetUp();
        SwToolkit::setClock(&clock);
        userFolder = makeUserFolder("Anna");
        messages.setPresenter(&shown);
        users = std::make_unique<UserManager>();
        users->openUser(userFolder, true);
        files = std::make_unique<NDFFileManager>(*users, messages);
        files->setDialogs(&dialogs);
    }
    void TearDown() override {
        // Runs backwards through SetUp: files was built on *users and must go first, and both are
        // gone before the base class ends the temporary folder. The clock is unset while the
        // fixture still exists, so no global pointer to it outlives the test.
        files.reset();
        users.reset();
        SwToolkit::setClock(nullptr);
        TempFolderTest::TearDown();
    }

    // Creates the folder with a saved user file and returns its path with a trailing slash,
    // because the callers append bare file names to it.
    std::string makeUserFolder(const std::string& name) {
        fs::create_directories(dir / name);
        const std::string folder = (dir / name).string() + "/";
        UserData user(folder + UserData::FILE_NAME);
        // The first log of a new user thus gets the id 1. Several tests rely on that and export or
        // expect log 1 without asking for its id.
        user.nextLogIndex()->set(1);
        EXPECT_TRUE(user.save());
        return folder;
    }

    // Creates the log through the UserManager, which gives it its id. Nothing here saves it, so a
    // test that needs the log on disk calls save() itself.
    std::shared_ptr<TrainingLog> newLog(const time_type& start) {
        NewLogHeader header;
        header.startTime = start;
        return users->createLog(header);
    }

    // The example log: every carried field set, laps with awkward notes.
    std::shared_ptr<TrainingLog> fullLog() {
        auto log = newLog(at(2007, 9, 25, 7, 30, 0));
        log->descriptiveLogName()->setText("Morning run");
        log->distance()->set(9900.5);
        log->duration()->set(3600.25);
        // Holds the three kinds of line break, \n, \r\n and \r, a pair of quotes, a letter outside
        // ASCII and a line that looks like the section mark of the data file. The export must turn
        // this into four numbered header lines without opening a section early.
        log->logNotes()->setText("Easy \"pace\"\nwith Müller\r\n[POINTS]\rend");
        log->maxHr()->set(171);
        log->avgHr()->set(141);
        log->activityLevel()->set(6.5);
        log->peakEpoc()->set(87.25);
        log->totalEnergyConsumption()->set(812);
        log->hrLimitAbove()->set(160);
        log->hrLimitBelow()->set(120);
        log->hrLimitInTime()->set(2000);
        log->hrLimitAboveTime()->set(1000);
        log->hrLimitBelowTime()->set(600);
        log->feeling()->set(4);
        log->avgSpeed()->set(2.75);
        log->trainingEffect()->set(3.1);
        log->logWeight()->set(71.5);
        log->hrZone1()->set(110);
        log->hrZone2()->set(130);
        log->hrZone3()->set(150);
        log->hrZoneAbove()->set(170);
        log->logHrZoneBelowTime()->set(60);
        log->logHrZone1Time()->set(600);
        log->logHrZone2Time()->set(1200);
        log->logHrZone3Time()->set(1500);
        log->logHrZoneAboveTime()->set(240);
        log->isTestLog()->set(true);
        log->restingHr()->set(48);
        log->logType()->set(1);
        // This and the three distances below are not restored by an import. They are set to values
        // other than 0 so that the zeros found afterwards prove a new log, not a leftover of this
        // one.
        log->minHr()->set(70);
        log->bikeDistance()->set(100);
        log->footDistance()->set(200);
        log->gpsDistance()->set(300);
        std::vector<TrainingLapData> laps(3);
        laps[0].splitTime = 900.7;
        laps[0].lapTime = 900.7;
        laps[0].distance = 2500;
        laps[0].avgHr = 141;
        laps[0].avgSpeed = 2.7756;
        // Quotes, a comma and a line break are the characters that could break a quoted cell in a
        // comma separated row, so this note tests the escaping.
        laps[0].setNotes("say \"hi\", then\r\ngo");
        laps[1].splitTime = 3600;
        // The lap time is the difference of the split times, 3600 - 900.7 = 2699.3.
        laps[1].lapTime = 2699.3;
        laps[1].distance = 7400;
        laps[1].avgHr = 148;
        laps[1].avgSpeed = 9.86666666666667;
        // Fifty characters over the 300 that the file keeps of a lap note, so the cut can be seen
        // after the round trip.
        laps[1].setNotes(std::string(350, 'n'));
        // Only the split time and the note are set; the other numbers of this lap have to come
        // back as 0.
        laps[2].splitTime = 3601;
        laps[2].setNotes("M\xC3\xBCller");
        log->laps()->set(laps);
        EXPECT_TRUE(log->save());
        return log;
    }

    // Lists every entry of the folder, not only log files, so a comparison also catches temporary
    // files and notes that a step left behind.
    std::set<std::string> filesIn(const std::string& folder) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    }

    // Returns a copy made at the moment of the call. A test that wants to see the effect of an
    // import has to call it again.
    std::vector<LogDescriptor> index() { return users->getLogDescriptors().get(); }

    FixedClock clock;
    std::string userFolder;
    // This is the fixture's own message manager, which NDFFileManager is given; its texts end up
    // in shown. Messages of the log store go through the singleton instead and need a recorder of
    // their own.
    PopupMessageManager messages;
    Norvak::Test::MessageRecorder shown;
    Norvak::Test::FakeExchangeDialogs dialogs;
    std::unique_ptr<UserManager> users;
    std::unique_ptr<NDFFileManager> files;
};

TEST_F(NDFFileManagerTest, ExportThenImportGivesTheSameLog) {
    auto log = fullLog();
    // Taken before the export and the replacing import, because afterwards the log under the old
    // id is no longer the one in the index.
    std::map<std::string, std::string> expected = carried(*log);
    const int oldId = log->logId()->get();
    log.reset();

    files->exportLog(oldId, dir.string() + "/", false, "run.ndf");
    const std::string bytes = readBytes(path("run.ndf"));
    // The end of the first lap is the start plus the whole seconds of the split: 07:30:00 and 900
    // s give 07:45.00, while the next cell keeps 900.7. In the note each quote is doubled, and the
    // line break is written as the four characters \r\n, so the row stays on one line.
    EXPECT_NE(
        bytes.find("\r\n\"Q5LAP\",25.09.2007,07:45.00,900.7,\"say \"\"hi\"\", then\\r\\ngo\",900.7,2500,141,"
                   "2.7756\r\n"),
        std::string::npos)
        << bytes;
    // Each line of the notes gets a key of its own, whatever kind of break ended it. "[POINTS]" is
    // harmless as the value of NOTES2 because it does not stand alone on its line.
    EXPECT_NE(bytes.find("NOTES=Easy \"pace\"\r\nNOTES1=with M\xFCller\r\nNOTES2=[POINTS]\r\nNOTES3=end\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("NAME=Morning run\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("STARTTIME=25.09.2007 07:30.00\r\n"), std::string::npos);

    // Same start: the import asks, and Yes replaces the log.
    dialogs.importAnswer = path("run.ndf");
    dialogs.yes = true;
    files->importFiles();
    // One question is the file dialog, the other the yes/no. The export before asked nothing,
    // because its ask flag was false.
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1], "yes/no " + StringManager::getString(4003));
    ASSERT_EQ(index().size(), 1u);
    const int newId = index()[0].logId;
    // A replace does not write over the old log: the imported one gets a new id and the old one
    // leaves the index.
    EXPECT_NE(newId, oldId);
    auto imported = SwToolkit::TSingleton<LogManager>::instance()->getLog(newId);
    ASSERT_TRUE(imported);

    // Documented: line breaks come back as "\n", lap notes are cut to 300.
    expected["notes"] = "Easy \"pace\"\nwith Müller\n[POINTS]\nend";
    expected["laps"] =
        "900.7,900.7,2500,141,2.7756,[say \"hi\", then\ngo];3600,2699.3,7400,148,9.86666666666667,[" +
        std::string(300, 'n') + "];3601,0,0,0,0,[Müller];";
    EXPECT_EQ(carried(*imported), expected);
    // The descriptive name comes from the name of the imported file, not from the NAME line, which
    // says "Morning run".
    EXPECT_EQ(textOf(imported->descriptiveLogName()), "run.ndf");
    EXPECT_EQ(textOf(imported->logName()), std::to_string(newId) + ".dat");
    // Not carried back: kept as the new log was created.
    EXPECT_EQ(imported->minHr()->get(), 0);
    EXPECT_EQ(imported->bikeDistance()->get(), 0);
    EXPECT_EQ(imported->footDistance()->get(), 0);
    EXPECT_EQ(imported->gpsDistance()->get(), 0);
    EXPECT_TRUE(shown.shown.empty());
    // Stored: the file holds what the views show.
    imported.reset();
    // TrainingLog takes the path without ".dat" and reads the file itself, so this compares the
    // disk and not an object that the LogManager still holds.
    TrainingLog stored(userFolder + std::to_string(newId));
    EXPECT_EQ(carried(stored), expected);
}

// The log and the file share a start, so the import has to ask. After a No, neither the files in
// the folder nor the bytes of the user file may differ; comparing names alone would miss an index
// that was rewritten.
TEST_F(NDFFileManagerTest, ImportOfTheSameStartAsksAndNoChangesNothing) {
    fullLog();
    files->exportLog(1, dir.string(), false, "a.ndf");
    const std::set<std::string> before = filesIn(userFolder);
    const std::string userFile = readBytes(userFolder + "User.nud");
    dialogs.importAnswer = path("a.ndf");
    dialogs.yes = false;
    files->importFiles();
    EXPECT_EQ(dialogs.asked.back(), "yes/no " + StringManager::getString(4003));
    EXPECT_EQ(filesIn(userFolder), before);
    EXPECT_EQ(readBytes(userFolder + "User.nud"), userFile);
    ASSERT_EQ(index().size(), 1u);
    EXPECT_EQ(index()[0].logId, 1);
}

// Replaces a log while no file can be stored. The old log may only go once the new one is safely
// on disk, so a failure has to leave the old file, its index entry and its id untouched, both in
// the running program and after a restart.
TEST_F(NDFFileManagerTest, AReplaceThatCannotBeStoredKeepsTheOldLogAndSaysWhy) {
    auto old = fullLog();
    const int oldId = old->logId()->get();
    const std::map<std::string, std::string> expected = carried(*old);
    old.reset();
    files->exportLog(oldId, dir.string(), false, "a.ndf");
    const std::string oldFile = readBytes(userFolder + std::to_string(oldId) + ".dat");
    // Without this check, two empty reads would compare as equal below and prove nothing.
    ASSERT_FALSE(oldFile.empty());
    // The store's message comes through the program's popups.
    PopupMessageManager* popups = SwToolkit::TSingleton<PopupMessageManager>::instance();
    Norvak::Test::MessageRecorder told;
    popups->setPresenter(&told);
    dialogs.importAnswer = path("a.ndf");
    dialogs.yes = true;
    {
        // The disk is full: no file can grow past a few bytes.
        Norvak::Test::FileSizeLimit full(16);
        files->importFiles();
    }
    // Done ahead of the ASSERT lines, which can leave the test early: told is a local object, and
    // the singleton would keep a pointer to it.
    popups->setPresenter(nullptr);
    EXPECT_EQ(dialogs.asked.back(), "yes/no " + StringManager::getString(4003));
    // A write beyond the size limit fails with EFBIG, and the message must carry the system's text
    // for that error, not a general one.
    EXPECT_EQ(told.shown, std::vector<std::string>{
                              "The log could not be stored: " + std::string(std::strerror(EFBIG)) + "."});
    ASSERT_EQ(index().size(), 1u);
    EXPECT_EQ(index()[0].logId, oldId);
    EXPECT_EQ(readBytes(userFolder + std::to_string(oldId) + ".dat"), oldFile);

    // After a restart the old log is still the user's, whole.
    files.reset();
    users.reset();
    users = std::make_unique<UserManager>();
    users->openUser(userFolder, true);
    ASSERT_EQ(index().size(), 1u);
    EXPECT_EQ(index()[0].logId, oldId);
    // Exactly the log and the user file: neither a half-written new log nor a temporary file is
    // left.
    EXPECT_EQ(filesIn(userFolder), (std::set<std::string>{std::to_string(oldId) + ".dat", "User.nud"}));
    TrainingLog stored(userFolder + std::to_string(oldId));
    EXPECT_EQ(carried(stored), expected);
}

// The names of the log files in a folder.
std::set<std::string> logFilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".dat")
            names.insert(e.path().filename().string());
    return names;
}

// Wherever a replacing import is killed, the next start finds one log with
// that start, the old one or the new one, whole, and every other log; no
// log file lies outside the index, and the files no replace wrote down stay.
TEST_F(NDFFileManagerTest, AReplaceKilledAnywhereLeavesOneLogWithItsStart) {
    // Twenty other logs take the ids 1 to 20, so the log to be replaced is number 21 and each
    // check can see whether a replace harmed its neighbours.
    for (int day = 1; day <= 20; ++day)
        ASSERT_TRUE(newLog(at(2007, 10, day, 8))->save());
    auto old = fullLog();
    const int oldId = old->logId()->get();
    const time_type start = old->startTime()->get();
    old.reset();
    files->exportLog(oldId, dir.string(), false, "run.ndf");
    dialogs.importAnswer = path("run.ndf");
    dialogs.yes = true;
    // A log file the index does not know, as a failed delete leaves one, and
    // a file of the user's own.
    const std::map<std::string, std::string> unrelated{{"1000.dat", readBytes(userFolder + "3.dat")},
                                                       {"notes.txt", "the user's own"}};
    for (const auto& [name, bytes] : unrelated)
        writeBytes(userFolder + name, bytes);
    const fs::path snapshot = dir / "snapshot";
    fs::copy(userFolder, snapshot);
    // Plays a restart: both managers are destroyed before new ones open the folder, so the index
    // comes from disk and nothing is carried over in memory.
    const auto reopen = [this] {
        files.reset();
        users.reset();
        users = std::make_unique<UserManager>();
        users->openUser(userFolder, true);
        files = std::make_unique<NDFFileManager>(*users, messages);
        files->setDialogs(&dialogs);
    };

    // These two count how often a kill hit the interesting moments: cleared when the restart
    // changed the set of log files, noted when the replace's note was on disk. If either stayed 0,
    // the test would pass without having tried that case.
    int cleared = 0;
    int noted = 0;
    const auto afterKill = [&](std::size_t point) {
        SCOPED_TRACE("killed at point " + std::to_string(point));
        // Remembered before the clean-up below, as the comparison further down needs the state
        // that the kill left.
        const std::set<std::string> left = logFilesIn(userFolder);
        // The replace's note is work of the program: a backup never takes it.
        if (fs::exists(userFolder + ReplaceJournal::FILE_NAME)) {
            ++noted;
            const std::vector<std::string> backedUp = UserArchive::listUserFiles(userFolder);
            EXPECT_EQ(std::count(backedUp.begin(), backedUp.end(), ReplaceJournal::FILE_NAME), 0);
        }
        // The next start: what a killed save left goes, the index is read.
        Storage::TemporaryFile::removeStale(userFolder);
        reopen();
        int withStart = 0;
        // Collects what the folder may hold: the user file, one .dat for each index entry and the
        // unrelated files. Comparing it with the real listing finds a lost file as well as one too
        // many.
        std::set<std::string> expected{UserData::FILE_NAME};
        for (const LogDescriptor& d : index()) {
            const std::string file = userFolder + std::to_string(d.logId);
            expected.insert(std::to_string(d.logId) + ".dat");
            ASSERT_TRUE(fs::exists(file + ".dat")) << d.logId;
            if (SwToolkit::CompareTimeType(d.startTime, start) != 0)
                continue;
            ++withStart;
            TrainingLog stored(file);
            const std::string name = textOf(stored.descriptiveLogName());
            // The name tells which side of the replace survived: "Morning run" is the old log,
            // "run.ndf" the imported one. Both are right, but either must have its three laps.
            EXPECT_TRUE(name == "Morning run" || name == "run.ndf") << name;
            EXPECT_EQ(stored.laps()->get().size(), 3u);
        }
        EXPECT_EQ(withStart, 1);
        // Twenty neighbours and one log with the start in question, whether old or new.
        EXPECT_EQ(index().size(), 21u);
        for (const auto& [name, bytes] : unrelated) {
            expected.insert(name);
            EXPECT_EQ(readBytes(userFolder + name), bytes) << name;
        }
        // Every log file is the index's or one nobody wrote down; no work is left.
        EXPECT_EQ(filesIn(userFolder), expected);
        cleared += logFilesIn(userFolder) != left ? 1 : 0;
        // Back to the folder before the import.
        files.reset();
        users.reset();
        // The folder is emptied first because fs::copy fails on files that exist, and because
        // files added by the import would otherwise stay. Each kill thus starts from the same
        // state.
        fs::remove_all(userFolder);
        fs::copy(snapshot, userFolder);
        reopen();
    };
    // Runs the import again and again, killed one point later each time, with afterKill checking
    // and restoring the folder in between; the result is the number of kills.
    const std::size_t kills = Norvak::Test::killAtEveryPoint([this] { files->importFiles(); }, afterKill);
    RecordProperty("kills", static_cast<int>(kills));
    RecordProperty("strayLogFilesCleared", cleared);
    EXPECT_GT(kills, 4u);
    EXPECT_GT(cleared, 0);
    EXPECT_GT(noted, 0);
}

// The end time of a lap is the start plus the split, rounded to the millisecond and then cut to
// whole seconds. Both steps matter: 3447.9999999999995 rounds to 3448.000 and gives 14:41.42,
// where cutting alone would give 14:41.41, and 59.95 is cut to 59, not rounded to 60.
TEST_F(NDFFileManagerTest, LapEndsAreTheWholeSecondsOfTheSplitRoundedToTheMillisecond) {
    struct Case {
        double split;
        const char* end; // the time cell after a start at 13:44:14
    };
    const Case cases[] = {
        {3447.9999999999995, "14:41.42"}, // summed from tenths, a hair below 3448
        {3448.0004, "14:41.42"},
        {900.7, "13:59.14"}, // a fraction of a second is cut, not rounded up
        {3600, "14:44.14"},
        {59.95, "13:45.13"},
    };
    auto log = newLog(at(2007, 9, 25, 13, 44, 14));
    std::vector<TrainingLapData> laps(std::size(cases));
    for (std::size_t k = 0; k < laps.size(); ++k)
        laps[k].splitTime = cases[k].split;
    log->laps()->set(laps);
    ASSERT_TRUE(log->save());
    files->exportLog(log->logId()->get(), dir.string(), false, "laps.ndf");
    const std::string bytes = readBytes(path("laps.ndf"));
    // The search starts at the section line and moves on with each match, so the order of the
    // cases has to be the order of the laps.
    std::size_t at = bytes.find("[POINTS]\r\n");
    ASSERT_NE(at, std::string::npos) << bytes;
    for (const Case& c : cases) {
        at = bytes.find("\"Q5LAP\",25.09.2007,", at);
        ASSERT_NE(at, std::string::npos) << c.split;
        at += std::strlen("\"Q5LAP\",25.09.2007,");
        EXPECT_EQ(bytes.substr(at, 8), c.end) << c.split;
    }
}

TEST_F(NDFFileManagerTest, AnExportThatCannotBeWrittenNamesTheFileAndTheReason) {
    auto log = newLog(at(2007, 9, 25, 7, 5, 0));
    ASSERT_TRUE(log->save());
    fs::create_directories(dir / "out");
    writeBytes(path("out/full.ndf"), "old");
    struct Case {
        std::string target;
        std::size_t limit; // 0: none
        int error;
    };
    const Case cases[] = {
        {path("missing/x.ndf"), 0, ENOENT},
        {path("out/full.ndf"), 64, EFBIG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        shown.shown.clear();
        dialogs.exportAnswer = c.target;
        {
            // The limit holds only while the export runs and ends with this block, before the
            // comparisons. The optional leaves it out for the case that fails because its folder
            // is missing.
            std::optional<Norvak::Test::FileSizeLimit> full;
            if (c.limit != 0)
                full.emplace(c.limit);
            files->exportLog(log->logId()->get(), dir.string(), true, "");
        }
        EXPECT_EQ(shown.shown, std::vector<std::string>{"The file " + c.target + " could not be written: " +
                                                        std::strerror(c.error) + "."});
    }
    // The old content is still there and no temporary file lies beside it, so a failed write never
    // touched the target.
    EXPECT_EQ(readBytes(path("out/full.ndf")), "old");
    EXPECT_EQ(filesIn(path("out")), std::set<std::string>{"full.ndf"});
}

// Each of these files ends the import before a log is made. A date that does not exist and one the
// diary does not cover give the same message, while a file without TYPE is passed over in silence.
// The existing log is there to show that it stays the only one.
TEST_F(NDFFileManagerTest, ImportStopsWithOneMessageOrSilently) {
    struct Case {
        const char* what;
        std::string bytes;
        int message; // 0: none
    };
    const Case cases[] = {
        {"TYPE 2", "[HEADER]\r\nFILEVERSION=1\r\nTYPE=2\r\n", 4002},
        {"no TYPE", "[HEADER]\r\nFILEVERSION=1\r\n", 0},
        {"not valid start", "[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\nSTARTTIME=31.02.2007 10:00.00\r\n", 4165},
        {"start outside the diary",
         "[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\nSTARTTIME=01.01.1850 10:00.00\r\n", 4165},
    };
    fullLog();
    const std::set<std::string> before = filesIn(userFolder);
    for (const Case& c : cases) {
        shown.shown.clear();
        dialogs.asked.clear();
        writeBytes(path("x.ndf"), c.bytes);
        files->importFile(path("x.ndf"));
        if (c.message) {
            ASSERT_EQ(shown.shown.size(), 1u) << c.what;
            EXPECT_EQ(shown.shown[0], StringManager::getString(c.message)) << c.what;
        } else {
            EXPECT_TRUE(shown.shown.empty()) << c.what;
        }
        EXPECT_TRUE(dialogs.asked.empty()) << c.what << ": nothing is asked";
        EXPECT_EQ(filesIn(userFolder), before) << c.what;
        EXPECT_EQ(index().size(), 1u) << c.what;
    }
}

TEST_F(NDFFileManagerTest, AFileWithoutStartOrFileVersionStillGivesALog) {
    writeBytes(path("nostart.ndf"), "[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\nDISTANCE=5\r\n");
    files->importFile(path("nostart.ndf"));
    writeBytes(path("noversion.ndf"), "[HEADER]\r\nTYPE=1\r\nDISTANCE=7\r\nSTARTTIME=01.01.2009 10:00.00\r\n"
                                      "[POINTS]\r\n\"Q5LAP\",01.01.2009,10:01.00,60,\"\",60,100,120,1.5\r\n");
    files->importFile(path("noversion.ndf"));
    ASSERT_EQ(index().size(), 2u);
    auto now = SwToolkit::TSingleton<LogManager>::instance()->getLog(index()[0].logId);
    // Without STARTTIME the log starts at the current time; the equality holds because the fixed
    // clock does not advance between import and check.
    EXPECT_EQ(now->startTime()->get(), SwToolkit::NowTimeType());
    EXPECT_DOUBLE_EQ(now->distance()->get(), 5);
    auto noVersion = SwToolkit::TSingleton<LogManager>::instance()->getLog(index()[1].logId);
    EXPECT_DOUBLE_EQ(noVersion->distance()->get(), 7);
    EXPECT_EQ(noVersion->logType()->get(), 1);
    // The file does hold a complete lap row. Without FILEVERSION the reader keeps the header but
    // gives up on the rows, so type and distance arrive and the laps do not.
    EXPECT_TRUE(noVersion->laps()->get().empty());
}

TEST_F(NDFFileManagerTest, ExportNamesAndTheSaveAsStep) {
    auto log = newLog(at(2007, 9, 25, 7, 5, 0));
    log->save();
    log.reset();
    // No name, ask on: the date name and ".ndf" are proposed; cancel writes nothing.
    files->exportLog(1, dir.string() + "/", true, "");
    // The proposed name joins the parts of the start without leading zeros: hour 7 and minute 5
    // become "75".
    EXPECT_EQ(dialogs.asked.back(), "export 2007_9_25_75.ndf");
    files->exportLog(1, dir.string() + "/", true, "07:05 a/b.NDF");
    // A colon turns into a full stop and a slash into an underscore. ".NDF" in capitals is not
    // taken for the extension, so ".ndf" is added once more.
    EXPECT_EQ(dialogs.asked.back(), "export 07.05 a_b.NDF.ndf");
    files->exportLog(1, dir.string() + "/", true, "x.nzf");
    // A name that ends in ".nzf" is kept as it is and selects the zipped form.
    EXPECT_EQ(dialogs.asked.back(), "export x.nzf zipped");
    EXPECT_EQ(filesIn(dir.string()).count("2007_9_25_75.ndf"), 0u);

    // The chosen path gets its extension.
    dialogs.exportAnswer = path("chosen");
    files->exportLog(1, dir.string() + "/", true, "");
    EXPECT_TRUE(fs::exists(path("chosen.ndf")));

    // Ask off: a bare name inside the given folder, whatever the name holds.
    fs::create_directories(dir / "out");
    const std::size_t asked = dialogs.asked.size();
    // Separators inside the name become underscores, so neither ".." nor a leading slash leads out
    // of the folder. The two calls also show that the folder may come with or without its trailing
    // slash.
    files->exportLog(1, path("out") + "/", false, "../escape.ndf");
    files->exportLog(1, path("out"), false, "/tmp/abs.ndf");
    EXPECT_EQ(dialogs.asked.size(), asked);
    EXPECT_EQ(filesIn(path("out")), (std::set<std::string>{".._escape.ndf", "_tmp_abs.ndf"}));
    EXPECT_FALSE(fs::exists(path("escape.ndf")));
}

TEST_F(NDFFileManagerTest, TheImportActionIsEnabledAndCancelDoesNothing) {
    Switch action;
    files->setImportAction(&action);
    EXPECT_TRUE(action.enabled);
    files->importFiles();
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"import"});
    EXPECT_TRUE(index().empty());
    // action is a local object and ends before TearDown destroys files, so the manager must let go
    // of it here.
    files->setImportAction(nullptr);
}

// Hostile files: a message, silence or a log of what could be read; nothing else changes.
TEST_F(NDFFileManagerTest, HostileFilesGiveAMessageOrWhatWasReadable) {
    struct Case {
        const char* file;
        int message; // 0: none
        int laps;    // -1: no log
    };
    const Case cases[] = {
        {"empty.ndf", 0, -1},      {"notype.ndf", 0, -1},       {"noheader.ndf", 0, -1},
        {"type2.ndf", 4002, -1},   {"badstart.ndf", 4165, -1},  {"nulbytes.ndf", 0, 1},
        {"hugenumbers.ndf", 0, 1}, {"cp1252.ndf", 0, 1},        {"pointsinnotes.ndf", 0, 1},
        {"shortlap.ndf", 0, 3},    {"unclosedquote.ndf", 0, 1},
    };
    for (const Case& c : cases) {
        shown.shown.clear();
        const std::size_t logsBefore = index().size();
        std::set<std::string> before = filesIn(userFolder);
        // The cases share one user, so logs add up from file to file. That is why each round
        // compares with the state just before it and not with an empty folder.
        files->importFile(std::string(ZOLT_FIXTURES) + "/ndf/" + c.file);
        if (c.message) {
            ASSERT_EQ(shown.shown.size(), 1u) << c.file;
            EXPECT_EQ(shown.shown[0], StringManager::getString(c.message)) << c.file;
        } else {
            EXPECT_TRUE(shown.shown.empty()) << c.file;
        }
        if (c.laps < 0) {
            EXPECT_EQ(index().size(), logsBefore) << c.file;
            EXPECT_EQ(filesIn(userFolder), before) << c.file;
            continue;
        }
        ASSERT_EQ(index().size(), logsBefore + 1) << c.file;
        const int id = index().back().logId;
        // A successful import adds exactly one file, the new log; the user file was there already.
        before.insert(std::to_string(id) + ".dat");
        EXPECT_EQ(filesIn(userFolder), before) << c.file;
        auto log = SwToolkit::TSingleton<LogManager>::instance()->getLog(id);
        EXPECT_EQ(static_cast<int>(log->laps()->get().size()), c.laps) << c.file;
    }
    // k counts the logs in the order of their import, and only files that gave a log count:
    // nulbytes is 0, hugenumbers 1, cp1252 2, pointsinnotes 3 and shortlap 4. A new case in the
    // table that gives a log shifts the numbers after it.
    const auto logOf = [this](int k) {
        return SwToolkit::TSingleton<LogManager>::instance()->getLog(index()[k].logId);
    };
    // hugenumbers: nothing that is no number reached a field.
    auto huge = logOf(1);
    EXPECT_EQ(huge->distance()->get(), 0);
    EXPECT_EQ(huge->duration()->get(), 0);
    EXPECT_EQ(huge->totalEnergyConsumption()->get(), 0);
    EXPECT_EQ(huge->hrLimitInTime()->get(), 0);
    EXPECT_EQ(huge->feeling()->get(), 2);
    const TrainingLapData hugeLap = huge->laps()->get()[0];
    EXPECT_EQ(hugeLap.splitTime, 0);
    EXPECT_EQ(hugeLap.lapTime, 0);
    EXPECT_EQ(hugeLap.distance, 0);
    // A negative whole number is readable, so it is kept, unlike the cells above that come back as
    // 0.
    EXPECT_EQ(hugeLap.avgHr, -5);
    // cp1252: the text arrives as UTF-8.
    EXPECT_EQ(textOf(logOf(2)->logNotes()), "M\xC3\xBCller \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D");
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // escape \x9F.
    EXPECT_EQ(logOf(2)->laps()->get()[0].notesText(), "Gr\xC3\xBC\xC3\x9F"
                                                      "e");
    // A short lap row has empty notes and zeros; an unreadable cell is 0.
    const std::vector<TrainingLapData> shortLaps = logOf(4)->laps()->get();
    EXPECT_EQ(shortLaps[0].notesText(), "first notes");
    EXPECT_EQ(shortLaps[1].notesText(), "");
    EXPECT_EQ(shortLaps[1].splitTime, 120);
    EXPECT_EQ(shortLaps[1].avgHr, 0);
    EXPECT_EQ(shortLaps[2].notesText(), "third");
    EXPECT_EQ(shortLaps[2].splitTime, 0);
    EXPECT_EQ(shortLaps[2].distance, 0);
}

TEST_F(NDFFileManagerTest, OversizedFilesAreRefusedWithOneMessage) {
    std::string rows = "[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\n[POINTS]\r\n";
    // Ten times the number of rows at which the format's own tests already see a refusal. The
    // import must not keep the first rows: no log is made.
    for (int i = 0; i < 100000; ++i)
        rows += "\"Q5LAP\",01.01.2009,10:01.00,60,\"\",60,100,120,1.5\r\n";
    writeBytes(path("rows.ndf"), rows);
    std::string line = "[HEADER]\r\nFILEVERSION=1\r\nTYPE=0\r\nSTARTTIME=02.01.2009 10:00.00\r\nNOTES=";
    line += std::string(1 << 20, 'x');
    line += "\r\n[POINTS]\r\n\"Q5LAP\",1,2,3,\"" + std::string(1 << 20, 'y') + "\"\r\n";
    writeBytes(path("line.ndf"), line);

    files->importFile(path("rows.ndf"));
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_EQ(shown.shown[0], StringManager::getString(4164));
    EXPECT_TRUE(index().empty());
    // 1 MB lines fit the limits: the fields take what they can hold.
    shown.shown.clear();
    files->importFile(path("line.ndf"));
    EXPECT_TRUE(shown.shown.empty());
    ASSERT_EQ(index().size(), 1u);
    auto log = SwToolkit::TSingleton<LogManager>::instance()->getLog(index()[0].logId);
    EXPECT_FALSE(textOf(log->logNotes()).empty());
    // The cut to 300 characters happens when a file is written. On reading, a lap takes as much as
    // its note can hold, which is 511 bytes.
    EXPECT_EQ(log->laps()->get()[0].notesText(), std::string(511, 'y'));
}

} // namespace
