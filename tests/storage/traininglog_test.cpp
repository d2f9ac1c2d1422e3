/*
 * Exercises TrainingLog against real .dat files in a temporary folder: how values set through its
 * models are held, bounded, saved and read back. A test typically fills one log in an inner block,
 * lets save or destruction write the file, then opens a second log on the same path or compares
 * the raw bytes. On disk a log is a header, text entries ended by 0x1E, and a binary part that
 * BYTEVECTOR entries point into by length and offset. Files composed by hand depend on that layout
 * and on the number given to header, which is 8 plus the text length.
 */
#include "storage/traininglog.h"
#include "storagetestutil.h"

#include <cstring>

using namespace Norvak::Training;
using Norvak::SwToolkit::time_type;

class TrainingLogTest : public TempFolderTest {
protected:
    // Gives the path without extension, as TrainingLog takes it; the log itself adds .dat, so
    // base(7) leads to a file named 7.dat.
    std::string base(int id) const { return path(std::to_string(id)); }
};

namespace {

// Counts notifications and ignores what they carry. Models are handed its raw address, so a test
// detaches it before it goes out of scope.
struct CountingObserver
    : Norvak::ModelToolkit::IObserver<const Norvak::ModelToolkit::IValueModel<int>::Event&> {
    void notify(const Norvak::ModelToolkit::IValueModel<int>::Event&) override { ++calls; }
    int calls = 0;
};

// Copies the model's text into a fixed buffer and reads it up to the first NUL, so it suits texts
// of at most 4095 bytes without embedded NULs.
std::string text(Norvak::ModelToolkit::ITextModel* m) {
    char buf[4096];
    m->getText(buf, sizeof buf);
    return buf;
}

// Makes a lap whose fields vary with i, so that a lost or swapped lap is noticed: lap(2) has a
// split time of 60.5 * 3 = 181.5, an avgHr of 122 and a distance of 1002. The note ends in a
// two-byte UTF-8 letter, so round trips cover non-ASCII text as well.
TrainingLapData lap(int i) {
    TrainingLapData l;
    l.splitTime = 60.5 * (i + 1);
    l.lapTime = 60.5;
    l.avgHr = 120 + i;
    l.distance = 1000 + i;
    l.avgSpeed = 3.25;
    l.setNotes("lap " + std::to_string(i) + " \xC3\xA9");
    return l;
}

} // namespace

// The getters run before the set, yet none of the fields they read may turn up in the file:
// reading an initial value does not count as setting it.
TEST_F(TrainingLogTest, ANewLogReadsInitialValuesAndItsFirstSaveWritesOnlyWhatWasSet) {
    {
        TrainingLog log(base(7));
        EXPECT_FALSE(log.isLoaded());
        EXPECT_EQ(log.avgHr()->get(), 0);
        EXPECT_EQ(log.distance()->get(), 0.0);
        EXPECT_FALSE(log.isTestLog()->get());
        EXPECT_EQ(text(log.logNotes()), "");
        EXPECT_TRUE(log.laps()->get().empty());
        EXPECT_TRUE(log.ibiSamples()->get().empty());
        EXPECT_TRUE(log.hrSamples()->get().empty());
        EXPECT_EQ(log.startTime()->get(), time_type{});
        log.logId()->set(7);
        EXPECT_TRUE(log.save());
        EXPECT_TRUE(log.isLoaded());
    }
    // The local string hides the text() helper from here on. Its 18 bytes make the header number 8
    // + 18 = 26.
    const std::string text = "@INTVALUE LOGID 7\x1E";
    EXPECT_EQ(readBytes(base(7) + ".dat"), header(static_cast<std::uint32_t>(8 + text.size())) + text);
}

// Bounds are inclusive: 5 is accepted as training effect while 5.01 is not. The doubles are
// checked through accept, the ints through set, where a refused value leaves the old one in place.
TEST_F(TrainingLogTest, AcceptorsRefuseExactlyOutsideTheirBounds) {
    TrainingLog log(base(1));
    const struct {
        Norvak::ModelToolkit::IValueModel<double>* model;
        double ok1, ok2, bad1, bad2;
    } doubles[] = {
        {log.trainingEffect(), 0, 5, 5.01, -0.1},
        {log.distance(), 0, 999999, 1000000, -0.001},
        {log.logWeight(), 250, 0, 250.5, -1},
    };
    for (const auto& c : doubles) {
        EXPECT_TRUE(c.model->accept(c.ok1));
        EXPECT_TRUE(c.model->accept(c.ok2));
        EXPECT_FALSE(c.model->accept(c.bad1));
        EXPECT_FALSE(c.model->accept(c.bad2));
    }
    const struct {
        Norvak::ModelToolkit::IValueModel<int>* model;
        int ok, bad1, bad2;
    } ints[] = {{log.totalEnergyConsumption(), 9999, 10000, -1},
                {log.avgHr(), 255, 256, -1},
                {log.restingHr(), 150, 151, -1}};
    // The accepted value is set first, so get must still return it after two refusals: avgHr keeps
    // 255 while 256 and -1 are dropped.
    for (const auto& c : ints) {
        CountingObserver obs;
        c.model->attach(&obs);
        c.model->set(c.ok);
        c.model->set(c.bad1);
        c.model->set(c.bad2);
        EXPECT_EQ(c.model->get(), c.ok);
        EXPECT_EQ(obs.calls, 3); // refusals notify too
        // The observer dies with this loop pass while the log and its models live on, so leaving
        // it attached would leave a dangling pointer in the model.
        c.model->detach(&obs);
    }
    // maxHr has no such bounds: 300 and -5 are both stored.
    log.maxHr()->set(300);
    EXPECT_EQ(log.maxHr()->get(), 300);
    log.maxHr()->set(-5);
    EXPECT_EQ(log.maxHr()->get(), -5);
    log.trainingEffect()->set(2.5);
    EXPECT_EQ(log.trainingEffect()->get(), 2.5);
}

// What is set in the first log must come back equal from a second one built on the same path. The
// first log lives in its own block, so it is gone before the file is opened again and its models
// cannot supply the values. Doubles are compared exactly, so their stored form must keep enough
// digits for 123.456 to return as the same double.
TEST_F(TrainingLogTest, AFullLogRoundTripsThroughAFreshFile) {
    std::vector<TrainingLapData> laps;
    for (int i = 0; i < 50; ++i)
        laps.push_back(lap(i));
    std::vector<unsigned char> hr(10800);
    // Values run from 60 to 199 and then start again, so the cast to unsigned char loses nothing;
    // sample 140 is 60 once more.
    for (std::size_t i = 0; i < hr.size(); ++i)
        hr[i] = static_cast<unsigned char>(60 + i % 140);
    // Covers a negative interval and one far beyond 16 bits; 2000000000 still fits a 32-bit int,
    // whose largest value is 2147483647.
    std::vector<int> ibi{812, 799, -1, 2000000000};
    const time_type start{2007, 9, 25, 14, 30, 0, 0};
    {
        TrainingLog log(base(3));
        log.logId()->set(3);
        log.logName()->setText("3.dat");
        // The spaces at both ends must survive, so the text may not be trimmed on its way to or
        // from the file.
        log.descriptiveLogName()->setText("  Morning run  ");
        log.activityId()->set(2);
        log.logType()->set(1);
        log.startTime()->set(start);
        log.peakEpoc()->set(123.456);
        log.trainingEffect()->set(3.7);
        log.duration()->set(3600.4);
        log.distance()->set(12345.6);
        // Unlike distance, which refuses values below 0, bikeDistance takes -1 and stores it.
        log.bikeDistance()->set(-1);
        log.footDistance()->set(12000);
        log.gpsDistance()->set(12400.25);
        log.avgSpeed()->set(3.43);
        log.maxSpeed()->set(5.1);
        log.totalEnergyConsumption()->set(850);
        log.feeling()->set(4);
        log.logWeight()->set(72.5);
        log.isTestLog()->set(true);
        log.avgHr()->set(151);
        log.minHr()->set(60);
        log.maxHr()->set(188);
        log.restingHr()->set(48);
        log.hrZone1()->set(60);
        log.hrZone2()->set(70);
        log.hrZone3()->set(80);
        log.hrZoneAbove()->set(90);
        log.logHrZoneBelowTime()->set(100);
        log.logHrZone1Time()->set(200);
        log.logHrZone2Time()->set(300);
        log.logHrZone3Time()->set(400);
        log.logHrZoneAboveTime()->set(500);
        log.hrLimitBelow()->set(120);
        log.hrLimitAbove()->set(160);
        log.hrLimitBelowTime()->set(11);
        log.hrLimitInTime()->set(22);
        log.hrLimitAboveTime()->set(33);
        log.recycledState()->set(1);
        log.activityLevel()->set(6.5);
        // Line breaks are part of the value: CR LF and a lone LF must both come back unchanged, so
        // an entry cannot end at a line break.
        log.logNotes()->setText("line one\r\nline two\n");
        log.laps()->set(laps);
        log.logFbMaxHr()->set(190);
        log.ibiSamples()->set(ibi);
        log.hrSamples()->set(hr);
        log.deviceVersion()->setText("Q7 1.02");
        log.trainingSdkVersion()->setText("sdk 2.0");
        EXPECT_TRUE(log.save());
    }
    TrainingLog log(base(3));
    EXPECT_TRUE(log.isLoaded());
    EXPECT_EQ(log.logId()->get(), 3);
    EXPECT_EQ(text(log.logName()), "3.dat");
    EXPECT_EQ(text(log.descriptiveLogName()), "  Morning run  ");
    EXPECT_EQ(log.activityId()->get(), 2);
    EXPECT_EQ(log.logType()->get(), 1);
    EXPECT_EQ(log.startTime()->get(), start);
    EXPECT_EQ(log.peakEpoc()->get(), 123.456);
    EXPECT_EQ(log.trainingEffect()->get(), 3.7);
    EXPECT_EQ(log.duration()->get(), 3600.4);
    EXPECT_EQ(log.distance()->get(), 12345.6);
    EXPECT_EQ(log.bikeDistance()->get(), -1);
    EXPECT_EQ(log.footDistance()->get(), 12000);
    EXPECT_EQ(log.gpsDistance()->get(), 12400.25);
    EXPECT_EQ(log.avgSpeed()->get(), 3.43);
    EXPECT_EQ(log.maxSpeed()->get(), 5.1);
    EXPECT_EQ(log.totalEnergyConsumption()->get(), 850);
    EXPECT_EQ(log.feeling()->get(), 4);
    EXPECT_EQ(log.logWeight()->get(), 72.5);
    EXPECT_TRUE(log.isTestLog()->get());
    EXPECT_EQ(log.avgHr()->get(), 151);
    EXPECT_EQ(log.minHr()->get(), 60);
    EXPECT_EQ(log.maxHr()->get(), 188);
    EXPECT_EQ(log.restingHr()->get(), 48);
    EXPECT_EQ(log.hrZone1()->get(), 60);
    EXPECT_EQ(log.hrZone2()->get(), 70);
    EXPECT_EQ(log.hrZone3()->get(), 80);
    EXPECT_EQ(log.hrZoneAbove()->get(), 90);
    EXPECT_EQ(log.logHrZoneBelowTime()->get(), 100);
    EXPECT_EQ(log.logHrZone1Time()->get(), 200);
    EXPECT_EQ(log.logHrZone2Time()->get(), 300);
    EXPECT_EQ(log.logHrZone3Time()->get(), 400);
    EXPECT_EQ(log.logHrZoneAboveTime()->get(), 500);
    EXPECT_EQ(log.hrLimitBelow()->get(), 120);
    EXPECT_EQ(log.hrLimitAbove()->get(), 160);
    EXPECT_EQ(log.hrLimitBelowTime()->get(), 11);
    EXPECT_EQ(log.hrLimitInTime()->get(), 22);
    EXPECT_EQ(log.hrLimitAboveTime()->get(), 33);
    EXPECT_EQ(log.recycledState()->get(), 1);
    EXPECT_EQ(log.activityLevel()->get(), 6.5);
    EXPECT_EQ(text(log.logNotes()), "line one\r\nline two\n");
    EXPECT_EQ(log.laps()->get(), laps);
    // Index 49 is the last lap; its accented letter must still be the same two UTF-8 bytes.
    EXPECT_EQ(log.laps()->get()[49].notesText(), "lap 49 \xC3\xA9");
    EXPECT_EQ(log.logFbMaxHr()->get(), 190);
    EXPECT_EQ(log.ibiSamples()->get(), ibi);
    EXPECT_EQ(log.hrSamples()->get(), hr);
    EXPECT_EQ(text(log.deviceVersion()), "Q7 1.02");
    EXPECT_EQ(text(log.trainingSdkVersion()), "sdk 2.0");
}

// A value of fixed size counts only if its length fits: STARTTIME needs 14 bytes, LAPS a multiple
// of 544. Thus 1088 bytes give two laps and 544 one, while 1087 give none at all instead of one
// lap and a remainder. A start time of 13 or 15 bytes reads as the initial value.
TEST_F(TrainingLogTest, StartTimeAndLapsAreTakenOnlyAtTheirExactLengths) {
    // Seven little-endian 16-bit numbers: D7 07 is 0x07D7 = 2007, then 9, 25, 14, 30, 0 and 0. The
    // explicit length is needed because the literal holds NUL bytes, at which the string would end
    // otherwise.
    const std::string start14("\xD7\x07\x09\x00\x19\x00\x0E\x00\x1E\x00\x00\x00\x00\x00", 14);
    const struct {
        std::string start;
        std::size_t lapBytes;
        bool startTaken;
        std::size_t laps;
    } cases[] = {
        {start14, 1088, true, 2},
        {start14.substr(0, 13), 1087, false, 0},
        {start14 + "x", 544, false, 1},
        {start14, 0, true, 0},
    };
    int id = 0;
    for (const auto& c : cases) {
        ++id;
        // Each entry gives a length and an offset counted from the end of the text. LAPS starts
        // where STARTTIME ends, so in the third case its offset is 15 and the one lap is read
        // although the start time is refused.
        const std::string text = "@BYTEVECTOR STARTTIME " + std::to_string(c.start.size()) + " 0\x1E" +
                                 "@BYTEVECTOR LAPS " + std::to_string(c.lapBytes) + " " +
                                 std::to_string(c.start.size()) + "\x1E";
        std::string laps(c.lapBytes, '\0');
        writeBytes(base(id) + ".dat",
                   header(static_cast<std::uint32_t>(8 + text.size())) + text + c.start + laps);
        TrainingLog log(base(id));
        const time_type expected = c.startTaken ? time_type{2007, 9, 25, 14, 30, 0, 0} : time_type{};
        EXPECT_EQ(log.startTime()->get(), expected) << id;
        EXPECT_EQ(log.laps()->get().size(), c.laps) << id;
    }
}

// Setting avgHr may touch its own entry only: the two entries before it keep their bytes and their
// order, and AVGHR 100 becomes AVGHR 101 right behind them.
TEST_F(TrainingLogTest, KeysWithoutAccessorSurviveChangesOfOtherFields) {
    const std::string text =
        "@INTVALUE HRLIMITIN 42\x1E@STRINGVALUE ZOLTVERSION 1.2.3\x1E@INTVALUE AVGHR 100\x1E";
    writeBytes(base(4) + ".dat", header(static_cast<std::uint32_t>(8 + text.size())) + text);
    {
        TrainingLog log(base(4));
        log.avgHr()->set(101);
        EXPECT_TRUE(log.save());
    }
    const std::string after = readBytes(base(4) + ".dat");
    EXPECT_NE(
        after.find("@INTVALUE HRLIMITIN 42\x1E@STRINGVALUE ZOLTVERSION 1.2.3\x1E@INTVALUE AVGHR 101\x1E"),
        std::string::npos);
}

// One file is opened again and again: the first log saves, the second only reads and must leave
// the bytes as they were, the third changes a value without calling save, so its destructor has to
// write it.
TEST_F(TrainingLogTest, DestructionWritesChangesAndLeavesAReadOnlyLogUntouched) {
    {
        TrainingLog log(base(5));
        log.logId()->set(5);
        log.save();
    }
    const std::string before = readBytes(base(5) + ".dat");
    {
        TrainingLog log(base(5));
        EXPECT_EQ(log.logId()->get(), 5);
        EXPECT_EQ(log.avgHr()->get(), 0);
    }
    EXPECT_EQ(readBytes(base(5) + ".dat"), before);
    {
        TrainingLog log(base(5));
        log.avgHr()->set(140);
    }
    TrainingLog log(base(5));
    EXPECT_EQ(log.avgHr()->get(), 140);
}

// In both logs maxHr is set before logId, so the order of setting cannot explain the saved file,
// where LOGID comes first. Destruction writes the two new keys the other way round.
TEST_F(TrainingLogTest, NewKeysArriveInTableOrderOnSaveAndInReverseOnDestruction) {
    {
        TrainingLog log(base(8));
        log.maxHr()->set(1);
        log.logId()->set(8);
        log.save();
    }
    {
        TrainingLog log(base(9));
        log.maxHr()->set(1);
        log.logId()->set(9);
    }
    const std::string saved = readBytes(base(8) + ".dat");
    const std::string destroyed = readBytes(base(9) + ".dat");
    EXPECT_LT(saved.find("LOGID"), saved.find("MAXHR"));
    EXPECT_GT(destroyed.find("LOGID"), destroyed.find("MAXHR"));
}

TEST_F(TrainingLogTest, StartAndLapsComeWithTheTextSoReadingThemNeverOpensTheFileAgain) {
    // A window of thousands of logs keeps descriptors for a few of them only.
    std::vector<TrainingLapData> laps{lap(0), lap(1), lap(2)};
    const time_type start{2021, 6, 30, 18, 5, 0, 0};
    {
        TrainingLog log(base(11));
        log.logId()->set(11);
        log.startTime()->set(start);
        log.laps()->set(laps);
        log.hrSamples()->set(std::vector<unsigned char>(600, 120));
        ASSERT_TRUE(log.save());
    }
    TrainingLog log(base(11));
    // Other files are to push out the log's descriptor before its file is removed. The order
    // counts: on POSIX a removed file can still be read through a descriptor that is open, so the
    // removal alone would prove nothing.
    const auto crowd = crowdOutDescriptors(dir.string());
    std::filesystem::remove(base(11) + ".dat");
    EXPECT_EQ(log.startTime()->get(), start);
    EXPECT_EQ(log.laps()->get(), laps);
    EXPECT_EQ(log.laps()->get()[2].notesText(), "lap 2 \xC3\xA9");
    EXPECT_TRUE(log.hrSamples()->get().empty()) << "the samples are read from the file, which is gone";
    EXPECT_EQ(log.logId()->get(), 11);
}

TEST_F(TrainingLogTest, EachModelIsMadeOnceAndAValueSetWaitsInItForTheSave) {
    {
        TrainingLog log(base(12));
        log.logId()->set(12);
        ASSERT_TRUE(log.save());
    }
    const std::string saved = readBytes(base(12) + ".dat");
    TrainingLog log(base(12));
    Norvak::ModelToolkit::IValueModel<int>* avgHr = log.avgHr();
    Norvak::ModelToolkit::ITextModel* notes = log.logNotes();
    // A repeated call of an accessor returns the same pointer, so it can be kept across saves, as
    // avgHr is here.
    EXPECT_EQ(log.avgHr(), avgHr);
    EXPECT_EQ(log.logNotes(), notes);
    // Declared after the log and so destroyed before it, which is why it must be detached by hand
    // below.
    CountingObserver observer;
    avgHr->attach(&observer);
    log.avgHr()->set(150);
    notes->setText("intervals");
    // One call for avgHr; the change of the notes goes to another model and is not counted.
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(log.avgHr()->get(), 150);
    EXPECT_EQ(text(log.logNotes()), "intervals");
    EXPECT_EQ(readBytes(base(12) + ".dat"), saved) << "not before the save";
    ASSERT_TRUE(log.save());
    EXPECT_EQ(log.avgHr()->get(), 150) << "read from the record now";
    log.avgHr()->set(151);
    EXPECT_EQ(observer.calls, 2) << "the observer stays with the model";
    avgHr->detach(&observer);
    ASSERT_TRUE(log.save());
    // Opened while the first log is still alive, so it sees only what the save has put into the
    // file.
    TrainingLog back(base(12));
    EXPECT_EQ(back.avgHr()->get(), 151);
    EXPECT_EQ(text(back.logNotes()), "intervals");
    EXPECT_EQ(back.logId()->get(), 12);
}
