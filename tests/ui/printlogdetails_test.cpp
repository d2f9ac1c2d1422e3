/*
 * Checks the printed report of one training log. SetLog finds the log by its id, prepare() lays
 * out the bands, and the tests read texts and rows from the resulting pages; the fixture's print()
 * does both steps and hands back the first page. Values are looked up by their place beside a
 * caption, rows by their band. Some tests follow the report into an image, into PDFs from a test
 * printer and through the log window's Print button with its preview. Units are shared by the
 * whole process, so the fixture sets them before each test and changes them back after it.
 */
#include "common/cupsprinters.h"
#include "common/eventloop.h"
#include "common/pdfprinters.h"
#include "logwindowfixture.h"
#include "managers/appmanager.h"
#include "managers/presentationmanager.h"
#include "platform/widgets/shapebutton.h"
#include "storage/applicationdata.h"
#include "storage/logfile.h"
#include "toolkit/localetestutil.h"
#include "toolkit/mathutil.h"
#include "ui/logs/tlogdetails.h"
#include "ui/logs/tlogdetailsform.h"
#include "ui/logs/tlogvalactions.h"
#include "ui/main/gasprogramstate.h"
#include "ui/reports/tfrmprintlogdetails.h"
#include "ui/reports/ttfraprintreport.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>

namespace Norvak::Training {
namespace {

using Test::bandsOf;
using Test::countText;

using Platform::BandRun;
using Platform::ReportBand;
using Platform::ReportPage;

bool anyTextContains(const ReportPage& page, const QString& part) {
    for (const auto& run : page.texts)
        if (run.text.contains(part))
            return true;
    return false;
}

// The text printed right of a caption on the same line.
QString valueRightOf(const ReportPage& page, const QString& caption, int occurrence = 0) {
    // occurrence counts down only on a match, as the caption is compared first: 1 passes over the
    // first "Above :" and stops at the second.
    const Platform::TextRun* found = nullptr;
    for (const auto& run : page.texts)
        if (run.text == caption && occurrence-- == 0) {
            found = &run;
            break;
        }
    // Differs from the empty text for a caption without a value, so a test that expects no value
    // still fails when the caption itself is missing.
    if (!found)
        return QStringLiteral("<no caption>");
    // The nearest run wins: its centre level with the caption's to within one unit, its left edge
    // no more than half a unit inside the caption's right edge, and no other such run further
    // left.
    const Platform::TextRun* best = nullptr;
    for (const auto& run : page.texts)
        if (std::abs(run.rect.center().y() - found->rect.center().y()) < 1.0 &&
            run.rect.left() >= found->rect.right() - 0.5 && (!best || run.rect.left() < best->rect.left()))
            best = &run;
    return best ? best->text : QString();
}

// Gives each test a form over a user list holding Kirsi, under the C locale and with kilometres
// and km/h, so that the expected texts can be written out in full.
class PrintLogDetailsTest : public Test::LogWindowTest {
protected:
    void SetUp() override {
        // Comes before the base set-up and is undone after the base tear-down, so what is made and
        // released there stays under the C locale throughout.
        m_locale = std::make_unique<SwToolkit::Testing::ScopedLocaleEnv>("C");
        LogWindowTest::SetUp();
        Units::CurrentDistanceUnit() = Units::DistanceUnit::unit_type::km;
        Units::CurrentSpeedUnit() = Units::SpeedUnit::unit_type::kmh;
        // A users list of its own, so the printed user name is known.
        std::filesystem::create_directories(dir / "app");
        // The data folder is a static setting. It points to this folder just while record is built
        // and is emptied again at once.
        ApplicationData::setDataFolder((dir / "app").string() + "/");
        record = std::make_unique<ApplicationData>();
        ApplicationData::setDataFolder("");
        appUsers = std::make_unique<AppManager>(*record, nullptr, (dir / "app").string() + "/");
        std::filesystem::create_directories(dir / "app" / "Kirsi");
        (*appUsers->getAddUser())("Kirsi", (dir / "app").string() + "/");
        form = std::make_unique<TfrmPrintLogDetails>(appUsers.get(), users);
    }
    void TearDown() override {
        // The form was given the AppManager and the AppManager the ApplicationData, so they go in
        // the reverse order of their making.
        form.reset();
        appUsers.reset();
        record.reset();
        Units::CurrentDistanceUnit() = Units::DistanceUnit::unit_type::m;
        Units::CurrentSpeedUnit() = Units::SpeedUnit::unit_type::mps;
        LogWindowTest::TearDown();
        m_locale.reset();
    }

    // A log with every printed figure set; laps as makeLog makes them.
    Log richLog(int laps = 3) {
        // The weight of 70.125, the average of 140 and the peak of 170 come from here; laps may be
        // 0 for a report without the lap block.
        Log log = makeLog(0, laps, 70.125, 140, 170);
        log->trainingEffect()->set(2.5);
        log->totalEnergyConsumption()->set(650);
        log->isTestLog()->set(true);
        log->feeling()->set(4);
        // Metres and metres per second, printed in the units set above: 10125 becomes 10.12 km and
        // 2.5 becomes 2.5 * 3.6 = 9.00 km/h.
        log->distance()->set(10125.0);
        log->avgSpeed()->set(2.5);
        log->maxSpeed()->set(5.0);
        // The maximum that limits and zones are set against: 169 of 200 is 84.5 percent, and a
        // zone bound of 90 percent stands at 180 bpm.
        log->logFbMaxHr()->set(200);
        log->hrLimitAbove()->set(169);
        log->hrLimitBelow()->set(120);
        // Times are in seconds and print as hours and minutes: 2400 gives 00:40, and 3725 gives
        // 01:02 with the last 5 seconds dropped.
        log->hrLimitAboveTime()->set(600);
        log->hrLimitInTime()->set(2400);
        log->hrLimitBelowTime()->set(600);
        log->hrZoneAbove()->set(90);
        log->hrZone3()->set(80);
        log->hrZone2()->set(70);
        log->hrZone1()->set(60);
        log->logHrZone1Time()->set(3725);
        log->logNotes()->setText("Windy along the shore");
        // Saved so that a test can let the log go and load it again from its file. A failed save
        // is reported here, but the log is still returned.
        EXPECT_TRUE(log->save());
        return log;
    }

    // Each call sets the log and lays the report out anew, so a log changed since the last call
    // has to come through here again. Page 0 is returned; a test with more pages reads them from
    // QRep().
    const ReportPage& print(const Log& log) {
        EXPECT_TRUE(form->SetLog(log->logId()->get()));
        form->QRep().prepare();
        return form->QRep().pages().at(0);
    }

    std::unique_ptr<SwToolkit::Testing::ScopedLocaleEnv> m_locale;
    std::unique_ptr<ApplicationData> record;
    std::unique_ptr<AppManager> appUsers;
    std::unique_ptr<TfrmPrintLogDetails> form;
};

TEST_F(PrintLogDetailsTest, EveryBlockPrintsTheLogsFigures) {
    Log log = richLog();
    const ReportPage& p = print(log);
    ASSERT_EQ(form->QRep().pageCount(), 1);
    EXPECT_FALSE(form->QRep().landscape());
    EXPECT_EQ(countText(p, "NORVAK KELVADO ZOLT"), 1);
    EXPECT_EQ(countText(p, "Page: 1"), 1);
    for (const char* title : {"PERSONAL INFORMATION", "WORKOUT", "HEART RATE", "NOTES", "LAPS"})
        EXPECT_EQ(countText(p, title), 1) << title;

    struct Row {
        const char* caption;
        int occurrence;
        const char* value;
    };
    // The "Above :" caption stands on the page twice, told apart by occurrence. The first shows
    // the 600 seconds above the limit as 00:10, the second 00:00.
    const Row rows[] = {
        {"User :", 0, "Kirsi"},
        {"Name :", 0, "Morning"},
        {"Activity :", 0, "Running"},
        {"Feeling :", 0, "4 Good"},
        {"Weight :", 0, "70.12 Kg"}, // 70.125 rounds to the even neighbour
        {"Test log :", 0, "Yes"},
        {"Duration :", 0, "01:00:00,0"},
        {"Distance :", 0, "10.12 km"},
        {"Avg Speed :", 0, "9.00 km/h"},
        {"Max Speed :", 0, "18.00 km/h"},
        {"Training Effect :", 0, "2.5"},
        {"Energy Consumption :", 0, "650 kcal"},
        {"Peak :", 0, "170 bpm"},
        {"Average :", 0, "140 bpm"},
        {"Personal max. :", 0, "200 bpm"},
        {"Above :", 0, "00:10"},
        {"Inside :", 0, "00:40"},
        {"Below :", 0, "00:10"},
        {"Above :", 1, "00:00"},
        {"Zone 1 :", 0, "01:02"}, // 3725 seconds
    };
    for (const Row& row : rows)
        EXPECT_EQ(valueRightOf(p, row.caption, row.occurrence), row.value) << row.caption;
    EXPECT_EQ(countText(p, "Maintaining training"), 1);
    EXPECT_EQ(countText(p, "169 bpm / 84 %"), 1); // 84.5 % rounds to the even neighbour
    EXPECT_EQ(countText(p, "120 bpm / 60 %"), 2); // the lower limit and zone 1
    EXPECT_EQ(countText(p, "140 bpm / 70 %"), 1);
    EXPECT_EQ(countText(p, "180 bpm / 90 %"), 1);
    EXPECT_EQ(countText(p, "Windy along the shore"), 1);
    EXPECT_FALSE(anyTextContains(p, "bmp"));
    // The date and the times of day in the system's formats.
    const QDate day(2024, 5, 6);
    // Taken from QLocale rather than written out, since its short format varies with the system.
    EXPECT_EQ(valueRightOf(p, "Date :"), QLocale().toString(day, QLocale::ShortFormat));
    EXPECT_TRUE(valueRightOf(p, "Start time :").contains("8:00"))
        << valueRightOf(p, "Start time :").toStdString();
    EXPECT_TRUE(valueRightOf(p, "End time :").contains("9:00"))
        << valueRightOf(p, "End time :").toStdString();
}

TEST_F(PrintLogDetailsTest, TrainingEffectNamesOneOfFiveStepsEvenBeyondThem) {
    struct Row {
        double te;
        const char* text;
    };
    // Thresholds decide, not rounding: 4.9 is still the fourth step and 5.0 the fifth. Figures
    // past either end take the nearest step, 9.0 the last and -2.0 the first.
    const Row rows[] = {{0.0, "Minor Training"},
                        {1.5, "Minor Training"},
                        {2.5, "Maintaining training"},
                        {3.0, "Improving training"},
                        {4.9, "Highly improving training"},
                        {5.0, "Overreaching training"},
                        {5.5, "Overreaching training"},
                        {9.0, "Overreaching training"},
                        {-2.0, "Minor Training"}};
    Log log = richLog(0);
    const int id = log->logId()->get();
    const std::string file = log->fileName();
    for (const Row& row : rows) {
        // Stored as a file may hold it, past the range that editing allows.
        log.reset();
        // The cache must let go as well, or getLog() could hand back the log with the former
        // figure in place of reading the file.
        SwToolkit::TSingleton<LogManager>::instance()->clear();
        {
            Storage::LogFile stored(file);
            stored.setDouble("TRAININGEFFECT", row.te);
            ASSERT_TRUE(stored.save());
        }
        log = SwToolkit::TSingleton<LogManager>::instance()->getLog(id);
        // Makes sure that loading did not pull the figure into range, or the rows beyond 5 would
        // test nothing new.
        ASSERT_DOUBLE_EQ(log->trainingEffect()->get(), row.te);
        const ReportPage& p = print(log);
        EXPECT_EQ(valueRightOf(p, "Training Effect :"),
                  QString::fromStdString(SwToolkit::FloatToStr(row.te)));
        EXPECT_EQ(countText(p, row.text), 1) << row.te;
        int steps = 0;
        for (const char* step : {"Minor Training", "Maintaining training", "Improving training",
                                 "Highly improving training", "Overreaching training"})
            steps += countText(p, step);
        EXPECT_EQ(steps, 1) << row.te;
    }
}

TEST_F(PrintLogDetailsTest, LimitsAndZonesRoundHalvesToEven) {
    struct Row {
        int personalMax;
        int limitAbove;
        int zone3;
        const char* limit;
        const char* zone;
    };
    // Halves appear on both sides of an even number, so neither rounding up nor cutting off would
    // pass: 84.5 goes down to 84 and 85.5 up to 86, 142.5 down to 142 and 123.5 up to 124. With a
    // maximum of 0 there is nothing to divide by.
    const Row rows[] = {
        {200, 169, 65, "169 bpm / 84 %", "130 bpm / 65 %"}, // 84.5
        {200, 171, 75, "171 bpm / 86 %", "150 bpm / 75 %"}, // 85.5
        {190, 95, 75, "95 bpm / 50 %", "142 bpm / 75 %"},   // 142.5
        {190, 95, 65, "95 bpm / 50 %", "124 bpm / 65 %"},   // 123.5
        {0, 150, 75, "150 bpm", "75 %"},                    // no maximum: no shares, bounds in percent
    };
    Log log = richLog(0);
    for (const Row& row : rows) {
        log->logFbMaxHr()->set(row.personalMax);
        log->hrLimitAbove()->set(row.limitAbove);
        log->hrZone3()->set(row.zone3);
        // The changes above are not saved: they reach the page because SetLog, given the id, finds
        // the very log object that the test holds.
        const ReportPage& p = print(log);
        EXPECT_EQ(countText(p, row.limit), 1) << row.limit;
        EXPECT_EQ(countText(p, row.zone), 1) << row.zone;
        EXPECT_EQ(valueRightOf(p, "Personal max. :"), QString::number(row.personalMax) + " bpm");
    }
}

TEST_F(PrintLogDetailsTest, PersonalTextsLeftEmptyAndWeightInPounds) {
    struct Row {
        int feeling;
        double kilograms;
        bool pounds;
        const char* feelingText; // empty: none printed
        const char* weightText;
    };
    // Feelings outside 1 to 5 print nothing, and neither does a weight that is 0 at two decimals.
    // A kilogram is 2.20462 pounds: 80.5 * 2.20462 = 177.47.
    const Row rows[] = {
        {0, 0.0, false, "", ""},
        {1, 70.0, false, "1 Bad", "70 Kg"},
        {2, 70.0, true, "2 Could be better", "154.32 Lbs"},
        {3, 0.001, false, "3 Average", ""}, // rounds to 0
        {5, 80.5, false, "5 Excellent", "80.5 Kg"},
        {6, 80.5, true, "", "177.47 Lbs"},
    };
    Log log = richLog(0);
    log->isTestLog()->set(false);
    for (const Row& row : rows) {
        log->feeling()->set(row.feeling);
        log->logWeight()->set(row.kilograms);
        Units::WeightUnit::currentUnit() =
            row.pounds ? Units::WeightUnit::unit_type::lb : Units::WeightUnit::unit_type::kg;
        const ReportPage& p = print(log);
        EXPECT_EQ(valueRightOf(p, "Feeling :"), QString::fromLatin1(row.feelingText)) << row.feeling;
        EXPECT_EQ(valueRightOf(p, "Weight :"), QString::fromLatin1(row.weightText)) << row.kilograms;
        EXPECT_EQ(valueRightOf(p, "Test log :"), "No");
    }
}

TEST_F(PrintLogDetailsTest, ThreeLapsAlternateFromSilverAndOnlyTheLastHasABottomLine) {
    Log log = richLog(3);
    // The list is taken as a copy, so after the change it has to be set back before it can show in
    // print.
    auto laps = log->laps()->get();
    laps[1].setNotes("Uphill");
    log->laps()->set(laps);
    const ReportPage& p = print(log);
    const auto rows = bandsOf(p, ReportBand::Type::SubDetail);
    ASSERT_EQ(rows.size(), 3u);
    const QColor silver(0xC0, 0xC0, 0xC0);
    EXPECT_EQ(form->lapColor(), silver);
    EXPECT_EQ(rows[0].colour, silver);
    EXPECT_EQ(rows[1].colour, QColor(Qt::white));
    EXPECT_EQ(rows[2].colour, silver);
    EXPECT_DOUBLE_EQ(rows[0].bottomLine, 0.0);
    EXPECT_DOUBLE_EQ(rows[1].bottomLine, 0.0);
    EXPECT_GT(rows[2].bottomLine, 0.0);
    ASSERT_EQ(bandsOf(p, ReportBand::Type::SubDetailHeader).size(), 1u);
    EXPECT_EQ(countText(p, "(km)"), 2);
    EXPECT_EQ(countText(p, "(km/h)"), 2);
    // The second lap's row: number, split and lap time, heart rate, distance,
    // speed, distance and speed from the start, notes.
    std::vector<QString> second;
    // Texts are picked by the band that holds their centre and stay in the page's order, which the
    // list below relies on.
    for (const auto& run : p.texts)
        if (rows[1].rect.contains(run.rect.center()))
            second.push_back(run.text);
    // Both speeds come to 6: the lap covers 1 km in 10 minutes, and 2 km have taken 20 minutes
    // from the start.
    EXPECT_EQ(second, (std::vector<QString>{"2.", "00:20:00,0", "00:10:00,0", "141", "1", "6.00", "2", "6.00",
                                            "Uphill"}));
    EXPECT_EQ(countText(p, "3."), 1);
    EXPECT_EQ(countText(p, "4."), 0);
}

TEST_F(PrintLogDetailsTest, LapDistancesRoundHalvesToEven) {
    Log log = richLog(0);
    // The second lap adds 1000 m to 1125 m, which makes 2.125 km from the start. Both 1.125 and
    // 2.125 have exact binary forms and are true halves at two decimals.
    log->laps()->set({lap(600.0, 600.0, 150, 1125, 1.875), lap(1200.0, 600.0, 150, 1000, 1.0)});
    const ReportPage& p = print(log);
    const auto rows = bandsOf(p, ReportBand::Type::SubDetail);
    ASSERT_EQ(rows.size(), 2u);
    std::vector<QString> first, second;
    for (const auto& run : p.texts) {
        if (rows[0].rect.contains(run.rect.center()))
            first.push_back(run.text);
        if (rows[1].rect.contains(run.rect.center()))
            second.push_back(run.text);
    }
    // Entry 4 is the lap's distance and entry 6 the distance from the start; a ninth text, the
    // notes, may be missing.
    ASSERT_GE(first.size(), 8u);
    ASSERT_GE(second.size(), 8u);
    EXPECT_EQ(first[4], "1.12");  // 1.125 km
    EXPECT_EQ(second[6], "2.12"); // 2.125 km from the start
}

TEST_F(PrintLogDetailsTest, NoLapsAndNoNotesPrintNeitherBlock) {
    Log log = richLog(0);
    log->logNotes()->setText("");
    const ReportPage& p = print(log);
    EXPECT_EQ(countText(p, "LAPS"), 0);
    EXPECT_EQ(countText(p, "Nbr."), 0);
    EXPECT_EQ(countText(p, "NOTES"), 0);
    EXPECT_TRUE(bandsOf(p, ReportBand::Type::SubDetail).empty());
    EXPECT_TRUE(bandsOf(p, ReportBand::Type::SubDetailHeader).empty());
    // The blocks before still print.
    EXPECT_EQ(countText(p, "HEART RATE"), 1);
    EXPECT_EQ(countText(p, "01:02"), 1);
}

TEST_F(PrintLogDetailsTest, LongNotesWrapAndTheirBandGrows) {
    Log log = richLog(1);
    QString notes;
    // 40 times 28 characters make 1120, far more than one line holds.
    for (int i = 0; i < 40; ++i)
        notes += QStringLiteral("steady tempo along the lake ");
    log->logNotes()->setText(notes.toStdString().c_str());
    const ReportPage& p = print(log);
    const Platform::TextRun* memo = nullptr;
    for (const auto& run : p.texts)
        if (run.text.startsWith("steady tempo"))
            memo = &run;
    ASSERT_NE(memo, nullptr);
    EXPECT_GT(memo->rect.height(), 3 * 17.0);
    EXPECT_LE(memo->rect.width(), form->QRep().contentRect().width());
    // The laps follow below the grown notes.
    const auto laps = bandsOf(p, ReportBand::Type::SubDetailHeader);
    ASSERT_EQ(laps.size(), 1u);
    EXPECT_GE(laps[0].rect.top(), memo->rect.bottom());
}

TEST_F(PrintLogDetailsTest, LapsForTwoPagesContinueUnderARepeatedHeader) {
    Log log = richLog(60);
    print(log);
    ASSERT_EQ(form->QRep().pageCount(), 2);
    // Runs on over both pages and is raised before the checks, so lap 1 is odd and silver and the
    // colours go on across the break.
    int printed = 0;
    for (int i = 0; i < 2; ++i) {
        const ReportPage& p = form->QRep().pages().at(static_cast<std::size_t>(i));
        EXPECT_EQ(countText(p, "NORVAK KELVADO ZOLT"), 1) << i;
        EXPECT_EQ(countText(p, QString("Page: %1").arg(i + 1)), 1) << i;
        const auto header = bandsOf(p, ReportBand::Type::PageHeader);
        ASSERT_EQ(header.size(), 1u);
        EXPECT_DOUBLE_EQ(header[0].rect.top(), form->QRep().contentRect().top());
        const auto rows = bandsOf(p, ReportBand::Type::SubDetail);
        ASSERT_FALSE(rows.empty());
        EXPECT_GE(rows.front().rect.top(), header[0].rect.bottom());
        EXPECT_LE(rows.back().rect.bottom(), form->QRep().contentRect().bottom());
        for (const auto& row : rows) {
            ++printed;
            EXPECT_EQ(row.colour, printed % 2 == 1 ? form->lapColor() : QColor(Qt::white)) << printed;
            EXPECT_EQ(countText(p, QString("%1.").arg(printed)), 1) << printed;
            // Only lap 60 has the line; the row that ends page 1 must not be taken for the last.
            EXPECT_EQ(row.bottomLine > 0.0, printed == 60) << printed;
        }
    }
    EXPECT_EQ(printed, 60);
    // The personal block prints once, on the first page.
    EXPECT_EQ(countText(form->QRep().pages().at(1), "PERSONAL INFORMATION"), 0);

    // Every page of laps carries their captions, right above its first row.
    const char* const captions[] = {"LAPS",  "Nbr.", "Split time", "Lap time",       "Avg. HR",
                                    "(bpm)", "(km)", "(km/h)",     "from the start", "Notes"};
    for (int i = 0; i < 2; ++i) {
        const ReportPage& p = form->QRep().pages().at(static_cast<std::size_t>(i));
        const auto headers = bandsOf(p, ReportBand::Type::SubDetailHeader);
        ASSERT_EQ(headers.size(), 1u) << i;
        EXPECT_DOUBLE_EQ(headers[0].rect.bottom(),
                         bandsOf(p, ReportBand::Type::SubDetail).front().rect.top());
        for (const char* caption : captions)
            EXPECT_GE(countText(p, caption), 1) << i << " " << caption;
    }
    Norvak::Test::CupsScheduler* cups = Norvak::Test::CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    const std::size_t before = cups->documents().size();
    ASSERT_EQ(Platform::printerService().print(form->QRep(), Norvak::Test::CupsScheduler::OFFICE_A4, 1, 0),
              Platform::PrintAnswer::Printed);
    const auto pdf = cups->jobSince(before);
    ASSERT_FALSE(pdf.empty());
    ASSERT_EQ(Norvak::Test::pdfPageCount(pdf), 2);
    // pdftotext counts pages from 1. Each page is read by itself, or the captions on page 1 would
    // hide their absence on page 2.
    for (int i = 1; i <= 2; ++i) {
        const QString page = Norvak::Test::popplerOutput(
            "pdftotext", {"-layout", "-f", QString::number(i), "-l", QString::number(i)}, pdf);
        for (const char* caption : captions)
            EXPECT_TRUE(page.contains(caption)) << i << " " << caption << "\n" << page.toStdString();
    }
    // overwrite_existing lets a repeated run replace the former PDF; without it copy_file fails on
    // an existing file.
    if (const char* out = std::getenv("ZOLT_PRINT_PDF"))
        std::filesystem::copy_file(pdf, out, std::filesystem::copy_options::overwrite_existing);
}

TEST_F(PrintLogDetailsTest, ALogTheCacheCannotLoadGivesNothingToPrint) {
    Log log = richLog(2);
    // A log is set first, so that the failing call has something to clear.
    EXPECT_TRUE(form->SetLog(log->logId()->get()));
    EXPECT_FALSE(form->SetLog(987654));
    EXPECT_NE(errorLog().find("Print: log 987654 could not be loaded"), std::string::npos) << errorLog();
    // Nothing of the earlier log is left to print.
    form->QRep().prepare();
    const ReportPage& p = form->QRep().pages().at(0);
    EXPECT_EQ(countText(p, "Morning"), 0);
    EXPECT_TRUE(bandsOf(p, ReportBand::Type::SubDetail).empty());
    EXPECT_TRUE(form->QRep().jobTitle().isEmpty());
}

TEST_F(PrintLogDetailsTest, TheFormHoldsTheLogUntilTheNextSetLog) {
    Log log = richLog(2);
    const int id = log->logId()->get();
    const std::string file = log->fileName();
    std::weak_ptr<TrainingLog> watched = log;
    ASSERT_TRUE(form->SetLog(id));
    // Everyone else lets go and the file goes: the form still prints it.
    log.reset();
    SwToolkit::TSingleton<LogManager>::instance()->clear();
    // The test's pointer and the cache are gone, so the form must be the owner that remains.
    EXPECT_FALSE(watched.expired());
    std::filesystem::remove(file);
    form->QRep().prepare();
    const ReportPage& p = form->QRep().pages().at(0);
    EXPECT_EQ(valueRightOf(p, "Name :"), "Morning");
    EXPECT_EQ(bandsOf(p, ReportBand::Type::SubDetail).size(), 2u);
    // The next log replaces it.
    Log other = makeLog(5, 0);
    ASSERT_TRUE(form->SetLog(other->logId()->get()));
    // The form held the last reference; one kept elsewhere would show up here.
    EXPECT_TRUE(watched.expired());
}

TEST_F(PrintLogDetailsTest, APreparedPageDrawsTheLapRowsAndTheLastLine) {
    Log log = richLog(3);
    print(log);
    const QSizeF size = form->QRep().pageSize();
    // One pixel for each unit of the page, so positions from the bands can be probed as they are.
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    form->QRep().paintPage(painter, 0, QRectF(QPointF(0, 0), size));
    painter.end();
    if (const char* out = std::getenv("ZOLT_PRINT_PNG"))
        image.save(out);
    const auto rows = bandsOf(form->QRep().pages().at(0), ReportBand::Type::SubDetail);
    ASSERT_EQ(rows.size(), 3u);
    // Probed near each row's right end, clear of the texts.
    const auto probe = [&image](const BandRun& row, double y) {
        return image.pixelColor(int(row.rect.right()) - 3, int(y));
    };
    EXPECT_EQ(probe(rows[0], rows[0].rect.top() + 2), form->lapColor());
    EXPECT_EQ(probe(rows[1], rows[1].rect.top() + 2), QColor(Qt::white));
    EXPECT_EQ(probe(rows[2], rows[2].rect.top() + 2), form->lapColor());
    // Only under the last row a dark line; the others end in their colour.
    EXPECT_EQ(probe(rows[0], rows[0].rect.bottom() - 0.5), form->lapColor());
    // Half a unit up from the bottom is the band's last pixel row: a bottom of 300 gives
    // int(299.5) = 299, while 300 belongs to the next row.
    EXPECT_EQ(probe(rows[1], rows[1].rect.bottom() - 0.5), QColor(Qt::white));
    // lightness() runs from 0 for black to 255 for white; the limit asks for a dark pixel, not
    // pure black.
    EXPECT_LT(probe(rows[2], rows[2].rect.bottom() - 0.5).lightness(), 60);
}

// The log window's Print through the program-state controller into the
// preview, and the preview's Print onto the default printer, an office
// printer with US paper only: the log comes out upright on US Letter, and
// its lap rows keep their shape.
TEST_F(PrintLogDetailsTest, TheLogWindowsPrintShowsThePreviewThatPrintsToThePrinter) {
    Norvak::Test::CupsScheduler* cups = Norvak::Test::CupsScheduler::started();
    ASSERT_NE(cups, nullptr);
    const Norvak::Test::ScopedDefaultPrinter letter(*cups, Norvak::Test::CupsScheduler::OFFICE_LETTER);
    auto* presentation = SwToolkit::TSingleton<PresentationManager>::instance();
    QWidget owner;
    // owner on the stack holds host, and host its layout, so nothing here is deleted by hand.
    auto* host = new QWidget(&owner);
    new QVBoxLayout(host);
    // Hidden first, so that finding it shown later proves the preview opened it.
    host->hide();
    {
        // Lives in a block of its own, so it goes while owner and the panel it points to still
        // exist.
        GASProgramState state(&owner, presentation->getMainView());
        state.panels().pnlPreviewReport = host;
        Log log = richLog(3);
        auto* window = open<TLogDetailsForm>(log->logId()->get());
        ASSERT_NE(window, nullptr);
        // Listens from before the click, so that the preview's event is not missed.
        Norvak::Test::EventSpy<PrintPreviewReport> previews;
        QTest::mouseClick(window->m_details->m_actions->btnPrint, Qt::LeftButton);
        // The preview comes once the printing system has listed its printers.
        ASSERT_TRUE(Norvak::Test::processUntil([&previews] { return previews.count > 0; }));
        ASSERT_EQ(previews.count, 1);
        ASSERT_NE(previews.values[0].report, nullptr);
        EXPECT_FALSE(host->isHidden());
        auto* frame = host->findChild<TTfraPrintReport*>();
        ASSERT_NE(frame, nullptr);
        // The frame may still be busy when it appears; its page count and printer choice are read
        // once it has finished.
        ASSERT_TRUE(Norvak::Test::processUntil([frame] { return !frame->waiting(); }));
        EXPECT_EQ(frame->pageCount(), 1);
        if (const char* out = std::getenv("ZOLT_PREVIEW_PNG")) {
            frame->resize(1000, 700);
            frame->grab().save(out);
        }
        EXPECT_EQ(frame->cmbPrinter()->currentText(), Norvak::Test::CupsScheduler::OFFICE_LETTER);
        const std::size_t before = cups->documents().size();
        frame->btnPrint()->click();
        // Printing may outlast click(), so the frame is waited for again before the new PDF is
        // looked up.
        ASSERT_TRUE(Norvak::Test::processUntil([frame] { return !frame->waiting(); }));
        const auto pdf = cups->jobSince(before);
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(cups->queueOf(pdf), Norvak::Test::CupsScheduler::OFFICE_LETTER);
        // The job is listed by the log's name.
        EXPECT_EQ(cups->titleOf(pdf), "Morning");
        EXPECT_EQ(Norvak::Test::pdfPageCount(pdf), 1);
        const QSizeF paper = Norvak::Test::pdfPageSize(pdf);
        EXPECT_NEAR(paper.width(), 612, 1.0);
        EXPECT_NEAR(paper.height(), 792, 1.0);
        const QImage sheet = Norvak::Test::pdfPageImage(pdf, 144, 1, dir);
        ASSERT_FALSE(sheet.isNull());
        // The report that the preview shows, cast to ReportForm to reach its laid-out pages. The
        // fixture's own form was given no log in this test and lends only its lap colour.
        const auto* shown = dynamic_cast<const Platform::ReportForm*>(frame->report());
        ASSERT_NE(shown, nullptr);
        const BandRun lap = bandsOf(shown->pages().at(0), ReportBand::Type::SubDetail).at(0);
        const QRect printedLap =
            Norvak::Test::largestPatch(sheet, Norvak::Test::nearAny({form->lapColor()}, 8));
        ASSERT_GT(printedLap.width(), 100);
        const double ratio = lap.rect.width() / lap.rect.height();
        EXPECT_NEAR(double(printedLap.width()) / printedLap.height(), ratio, 0.06 * ratio);
        const QString text = Norvak::Test::popplerOutput("pdftotext", {"-layout"}, pdf);
        for (const char* part : {"NORVAK KELVADO ZOLT", "Page: 1", "Morning", "Maintaining training",
                                 "120 bpm / 60 %", "01:02", "140 bpm", "LAPS", "Windy along the shore"})
            EXPECT_TRUE(text.contains(part)) << part << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains("bmp"));
        if (const char* out = std::getenv("ZOLT_PRINT_PDF"))
            std::filesystem::copy_file(pdf, out, std::filesystem::copy_options::overwrite_existing);

        // A log that cannot be loaded: no preview, and the open one closes.
        ShowPrintPreview request;
        request.kind = ShowPrintPreview::Kind::LogDetails;
        request.logIds = {987654};
        { SwToolkit::TValueEvent<ShowPrintPreview> e(request); }
        // The first preview is still counted, so the answer to this request is the second.
        ASSERT_TRUE(Norvak::Test::processUntil([&previews] { return previews.count > 1; }));
        ASSERT_EQ(previews.count, 2);
        // A failed load is announced too: the event comes without a report.
        EXPECT_EQ(previews.values[1].report, nullptr);
        EXPECT_NE(errorLog().find("Print: log 987654 could not be loaded"), std::string::npos);
    }
}

} // namespace
} // namespace Norvak::Training
