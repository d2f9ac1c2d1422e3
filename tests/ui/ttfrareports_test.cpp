// The reports view over the real user manager, log cache and report manager,
// under a clock that stands at 15 March 2007 and an English locale.
#include "common/chartaccess.h"
#include "common/filedialogs.h"
#include "common/localclock.h"
#include "common/modalpoller.h"
#include "common/paintedlabels.h"
#include "common/tempfolder.h"
#include "fakepresenter.h"
#include "languagefile.h"
#include "managers/applicationpath.h"
#include "managers/eventspy.h"
#include "managers/reportmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartpie.h"
#include "platform/languagechoice.h"
#include "platform/report/report.h"
#include "reportchartcheck.h"
#include "storage/logmanager.h"
#include "storage/secretprotector.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/valueevent.h"
#include "ui/main/tfracombo.h"
#include "ui/reports/reportcharts.h"
#include "ui/reports/tfrmpintuserreport.h"
#include "ui/reports/ttfrareports.h"
#include "uitestapp.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointF>
#include <QPushButton>
#include <QRectF>
#include <QSet>
#include <QSettings>
#include <QSizeF>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::at;
using Norvak::Test::EventSpy;
using Norvak::Test::readFile;

// The fixture swaps process-wide state (default locale, key folder, clock, application path) for
// values of its own and puts it back afterwards. A test usually makes its logs first, then calls
// build() for a report manager and a frame over it, and then drives the frame by its public
// handlers and by events.
class ReportsFrameTest : public Norvak::Test::TempFolderTest {
protected:
    // A QWidget cannot be constructed before the application object exists, so the suite asks for
    // it before the first test runs.
    static void SetUpTestSuite() { Norvak::Test::uiTestApp(); }

    void SetUp() override {
        // The base goes first because everything below places its files under dir.
        TempFolderTest::SetUp();
        // A default-constructed QLocale is a copy of the current default, kept here so that
        // TearDown can restore it.
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        std::filesystem::create_directories(dir / "config");
        Storage::SecretProtector::setKeyFolder((dir / "config").string());
        clock.set(at(2007, 3, 15, 12));
        // The toolkit is handed the address of a member, so TearDown must take it back before the
        // fixture dies.
        SwToolkit::setClock(&clock);
        m_oldPath = Storage::ApplicationPath::get();
        Storage::ApplicationPath::set(dir.string() + "/");
        // The user manager comes last, so that it starts with the key folder, the clock and the
        // data path already in place.
        users = std::make_unique<UserManager>();
    }
    void TearDown() override {
        // Teardown runs against the direction of the pointers: the frame was given a raw pointer
        // to the report manager, and that one a raw pointer to the user manager. Releasing users
        // first would leave the other two pointing at a dead object.
        frame.reset();
        reports.reset();
        logs.clear();
        users.reset();
        Storage::ApplicationPath::set(m_oldPath);
        SwToolkit::setClock(nullptr);
        Storage::SecretProtector::setKeyFolder("");
        QLocale::setDefault(m_locale);
        TempFolderTest::TearDown();
    }

    // The assignment to reports destroys an earlier manager while an earlier frame may still point
    // to it. A test that builds twice therefore has to reset frame before the second call.
    TTfraReports& build() {
        reports = std::make_unique<ReportManager>(users.get());
        frame = std::make_unique<TTfraReports>(nullptr, reports.get());
        return *frame;
    }

    // Makes a user with one saved log of 10 March 2007: an hour long, training effect 3.2, split
    // into 1200 s in zone 1 and 2400 s in zone 2. An ASSERT that fails in here leaves this helper
    // but not the test that called it.
    void openUserWithLog() {
        SwToolkit::TValueEvent<CreateNewUser> created(CreateNewUser{"Anna", dir.string() + "/"});
        // The folder opened is the user's name under the path given in the event, so the two lines
        // have to agree on "Anna".
        users->openUser((dir / "Anna").string() + "/", true);
        ASSERT_TRUE(users->isUserOpen());
        NewLogHeader header;
        header.startTime = at(2007, 3, 10, 9);
        auto log = users->createLog(header);
        ASSERT_NE(log, nullptr);
        log->duration()->set(3600);
        log->trainingEffect()->set(3.2);
        log->logHrZone1Time()->set(1200);
        log->logHrZone2Time()->set(2400);
        ASSERT_TRUE(log->save());
        // Keeping the pointer lets a test change the same log later through logs.front() and save
        // it again.
        logs.push_back(log);
    }

    // Answers the next save dialog: a file name and filter, or Cancel.
    void answerDialog(const QString& file, int filter, bool accept = true) {
        // A zero timer fires when an event loop next runs, which is the loop of the modal dialog
        // itself. So this must be called before the click that opens the dialog, because that
        // click does not return until the dialog closes. The lambda captures by value since the
        // parameters are gone by the time it runs.
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Save report");
            // Qt keeps its filters with single spaces.
            EXPECT_EQ(dialog->nameFilters(), (QStringList{"As Picture (*.jpg)", "As Data (*.xml)"}));
            if (!accept) {
                dialog->reject();
                return;
            }
            // The index follows the list checked above: 0 is the picture and 1 the data. The
            // filter is chosen before the name because the export takes its extension from the
            // filter, as the later tests show.
            dialog->selectNameFilter(dialog->nameFilters().at(filter));
            Norvak::Test::chooseInFileDialog(dialog, file);
        });
    }

    // Lists the regular files below dir as relative paths, leaving out those that lie directly in
    // a folder named config. Directory iteration has no fixed order, so the names are sorted to
    // make two listings comparable.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.is_regular_file() && e.path().parent_path().filename() != "config")
                names.push_back(e.path().lexically_relative(dir).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    Norvak::Test::LocalClock clock;
    // The order of these members matters too: C++ destroys them from last to first, so the frame
    // goes before its manager and the manager before the users.
    std::unique_ptr<UserManager> users;
    std::unique_ptr<ReportManager> reports;
    std::unique_ptr<TTfraReports> frame;
    std::vector<std::shared_ptr<TrainingLog>> logs;
    QLocale m_locale;
    std::string m_oldPath;
};

TEST_F(ReportsFrameTest, StartsOnTheMonthWithAnEmptyPeriodShownAsNothing) {
    TTfraReports& f = build();
    EXPECT_EQ(f.reportName(), "Monthly report for March 2007");
    // The frame has not been shown, so isVisible() would be false for both combos. isHidden()
    // tells whether a child was hidden on purpose, which is the thing under test.
    EXPECT_TRUE(f.cmbWeek->isHidden());
    EXPECT_FALSE(f.cmbMonth->isHidden());
    EXPECT_EQ(reports->getStartTime().get(), at(2007, 3, 1));
    // The month ends on the plain date of its last day, whereas the weekly period in the next test
    // runs to the last millisecond of Sunday.
    EXPECT_EQ(reports->getEndTime().get(), at(2007, 3, 31));
    // With no logs the count and the distances still read as zero, while duration and energy are
    // replaced by a dash.
    EXPECT_EQ(f.lblTotalLogs->text(), "0");
    EXPECT_EQ(f.lblTotalDuration->text(), "-");
    EXPECT_EQ(f.lblTotEnergy->text(), "-");
    for (QLabel* l : {f.lblTotalDistance, f.lblDistBike, f.lblDistFot, f.lblDistGPS})
        EXPECT_EQ(l->text(), "0.00") << l->objectName().toStdString();
    // The demonstration values stay until the view is about to show.
    EXPECT_EQ(f.TfraReportActivities1->serActivities->count(), 5);
    { SwToolkit::TValueEvent<RefreshReport> refresh(RefreshReport{}); }
    // The refresh event, not the construction of the frame, replaces the five sample points; with
    // no logs in March nothing takes their place.
    EXPECT_EQ(f.TfraReportActivities1->serActivities->count(), 0);
    const Platform::TChartAxis& te = f.TfraReportTE1->Chart1->bottomAxis();
    const Platform::TChartAxis& zones = *f.TfraReportZones1->rightAxis;
    // Without data there is nothing to scale to, so both value axes are pinned to the range 0 to
    // 1. Once a log is there the zone axis scales itself again, which
    // FiguresOfALogAndThePrintRequest checks.
    EXPECT_FALSE(te.automatic());
    EXPECT_FALSE(zones.automatic());
    EXPECT_EQ(std::make_pair(te.minimum(), te.maximum()), std::make_pair(0.0, 1.0));
    EXPECT_EQ(std::make_pair(zones.minimum(), zones.maximum()), std::make_pair(0.0, 1.0));
    // The hints of the combos and buttons.
    EXPECT_EQ(f.cmbReportStyle->toolTip(), "Select report style");
    EXPECT_EQ(f.cmbWeek->toolTip(), "Select a Week");
    EXPECT_EQ(f.cmbMonth->toolTip(), "Select a Month");
    EXPECT_EQ(f.cmbYear->toolTip(), "Select an Year");
}

TEST_F(ReportsFrameTest, StylesPickTheirPeriodAndAnImpossibleWeekChangesNothing) {
    TTfraReports& f = build();
    // Item 0 is the weekly style and item 2 the yearly one. The test calls the change handler
    // itself after selecting an item.
    f.cmbReportStyle->SelectObject(0);
    f.StyleChanged();
    EXPECT_FALSE(f.cmbWeek->isHidden());
    EXPECT_TRUE(f.cmbMonth->isHidden());
    // The clock's 15 March 2007 is a Thursday, so its week runs from Monday the 12th to Sunday the
    // 18th. 1 January 2007 was a Monday, and ten weeks (70 days) later is 12 March, which makes it
    // week 11.
    EXPECT_EQ(reports->getStartTime().get(), at(2007, 3, 12));
    EXPECT_EQ(reports->getEndTime().get(), at(2007, 3, 18, 23, 59, 59, 999));
    // The name carries the week number and then the day and month of its Monday.
    EXPECT_EQ(f.reportName(), "Weekly report for W11 12.03 2007");
    // 2007 has 52 weeks.
    reports->getWeek().set(53);
    // Week 53 does not exist in 2007, so the click must leave the period of week 11 standing
    // instead of running over into 2008.
    f.btnShowReportClick();
    EXPECT_EQ(reports->getStartTime().get(), at(2007, 3, 12));
    // The other side of the range: week 0 is refused in the same way, and this time the end of the
    // period is looked at.
    reports->getWeek().set(0);
    f.btnShowReportClick();
    EXPECT_EQ(reports->getEndTime().get(), at(2007, 3, 18, 23, 59, 59, 999));
    f.cmbReportStyle->SelectObject(2);
    f.StyleChanged();
    EXPECT_EQ(reports->getStartTime().get(), at(2007, 1, 1));
    EXPECT_EQ(reports->getEndTime().get(), at(2007, 12, 31));
    EXPECT_EQ(f.reportName(), "Yearly report for 2007");
}

// The log of 10 March lies inside the default period of 1 to 31 March, so the monthly report
// counts it without any choice being made.
TEST_F(ReportsFrameTest, FiguresOfALogAndThePrintRequest) {
    openUserWithLog();
    TTfraReports& f = build();
    { SwToolkit::TValueEvent<RefreshReport> refresh(RefreshReport{}); }
    EXPECT_EQ(f.lblTotalLogs->text(), "1");
    // 3600 s are shown as hours, minutes and seconds, with tenths after a comma.
    EXPECT_EQ(f.lblTotalDuration->text(), "01:00:00,0");
    EXPECT_TRUE(f.TfraReportZones1->rightAxis->automatic());
    EXPECT_EQ(f.TfraReportActivities1->serActivities->count(), 1);

    // The spy has to exist before the click, or the request would go by unrecorded.
    EventSpy<ShowPrintPreview> print;
    f.btnPrintClick();
    ASSERT_EQ(print.values.size(), 1u);
    const ShowPrintPreview& p = print.values[0];
    EXPECT_EQ(p.kind, ShowPrintPreview::Kind::PeriodReport);
    EXPECT_EQ(p.title, "Monthly report for March 2007");
    std::vector<int> keys;
    for (const auto& [k, text] : p.texts)
        keys.push_back(k);
    // The print form gets its texts by number, so the set of keys is part of the contract: 0 to 7
    // without a gap. Key 0 holds the count of logs.
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(p.texts.at(0), "1");
    EXPECT_EQ(p.texts.at(2), "-");
    // The series come in a fixed order: training effect, heart rate zones, activities.
    // ThePrintReadsLineForLineAsTheScreen passes them on to the form by these positions.
    ASSERT_EQ(p.series.size(), 3u);
    EXPECT_EQ(p.series[0].x.size(), 5u);
    // Training effect 3.2 falls in class 3, which is index 2 of the five. The time in seconds is
    // in x here, while the other two series hold their amounts in y.
    EXPECT_DOUBLE_EQ(p.series[0].x[2], 3600);
    EXPECT_EQ(p.series[0].label[2], "1  logs");
    // Index 0 is the time below the zones, so zone 2 sits at index 2.
    EXPECT_DOUBLE_EQ(p.series[1].y[2], 2400);
    EXPECT_EQ(p.series[1].label,
              (std::vector<std::string>{"HR Below", "Zone 1", "Zone 2", "Zone 3", "HR Above"}));
    // The colour is packed with red in the lowest byte, then green, then blue: red 78, green 169,
    // blue 52. The exported picture is probed for the same three values in a later test.
    EXPECT_EQ(p.series[1].colour[2], static_cast<std::uint32_t>(78 + 256 * 169 + 65536 * 52));
    EXPECT_EQ(p.series[2].label, std::vector<std::string>{"Undefined Activity"});
    // Activities are measured in minutes, unlike the zones: 3600 s become 60. The log was given no
    // activity, hence the label.
    EXPECT_DOUBLE_EQ(p.series[2].y[0], 60);
}

// The overview as a reader sees it: the texts of each line, left to right,
// lines from the top, in lower case (each form has its own capitals).
using OverviewLines = std::vector<std::vector<QString>>;

OverviewLines screenOverview(const QWidget& panel) {
    // Two nested sorted maps do the reading order: the outer key is a label's top, the inner one
    // its left edge. Labels count as one line when their tops are exactly equal, so a caption and
    // its value must be aligned to the pixel.
    std::map<int, std::map<int, QString>> rows;
    // Looking at direct children alone keeps labels that sit deeper, inside nested widgets of the
    // panel, out of the overview.
    for (const QLabel* label : panel.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (!label->isHidden() && !label->text().isEmpty())
            rows[label->geometry().top()][label->geometry().left()] = label->text().toLower();
    OverviewLines lines;
    for (const auto& [top, row] : rows) {
        lines.emplace_back();
        for (const auto& [left, text] : row)
            lines.back().push_back(text);
    }
    return lines;
}

// The printed page's lines that begin with one of the screen's captions.
OverviewLines printedOverview(const Platform::ReportPage& page, const OverviewLines& screen) {
    // The same grouping as for the screen, but by the page's fractional coordinates, so the runs
    // of one line need exactly the same top.
    std::map<double, std::map<double, QString>> rows;
    for (const Platform::TextRun& run : page.texts)
        if (!run.text.isEmpty())
            rows[run.rect.top()][run.rect.left()] = run.text.toLower();
    OverviewLines lines;
    for (const auto& [top, row] : rows) {
        const QString& first = row.begin()->second;
        // A line is kept when its leftmost text is also the leftmost text of some screen line.
        // Titles and chart texts drop out this way. A caption printed in other words drops out as
        // well, and the comparison then fails on the missing line.
        if (std::none_of(screen.begin(), screen.end(), [&](const auto& l) { return l.front() == first; }))
            continue;
        lines.emplace_back();
        for (const auto& [left, text] : row)
            lines.back().push_back(text);
    }
    return lines;
}

// The print-out of a report with foot, bike and GPS distances and energy
// reads line for line as the reports view: the same figures in the same
// order, each with the unit the screen gives it.
TEST_F(ReportsFrameTest, ThePrintReadsLineForLineAsTheScreen) {
    openUserWithLog();
    TrainingLog& log = *logs.front();
    // Distances are stored in metres and shown in kilometres with two decimals: 12340 becomes
    // 12.34. Four different figures make a swapped pair show up.
    log.distance()->set(12340);
    log.footDistance()->set(4320);
    log.bikeDistance()->set(7890);
    log.gpsDistance()->set(11110);
    log.totalEnergyConsumption()->set(812);
    // The changed log is saved before the frame is built and refreshed.
    ASSERT_TRUE(log.save());
    TTfraReports& f = build();
    { SwToolkit::TValueEvent<RefreshReport> refresh(RefreshReport{}); }

    const OverviewLines screen = screenOverview(*f.pnlReport);
    const OverviewLines expectedScreen{
        {"overview"},
        {"total logs", "1"},
        {"total duration", "01:00:00,0"},
        {"distance", "12.34", "km"},
        {"foot vrex", "4.32", "km"},
        {"bike vrex", "7.89", "km"},
        {"gps vrex", "11.11", "km"},
        {"energy consumption", "812", "kcal"},
    };
    // This stops the test if the screen is wrong, because the screen's lines are both the filter
    // and the expectation for the print below.
    ASSERT_EQ(screen, expectedScreen);

    EventSpy<ShowPrintPreview> print;
    f.btnPrintClick();
    ASSERT_EQ(print.values.size(), 1u);
    const ShowPrintPreview& p = print.values[0];
    ASSERT_EQ(p.series.size(), 3u);
    // The form is filled straight from the captured event, so the test covers the same data that a
    // receiver of the print request gets.
    TfrmPintUserReport form;
    form.SetData(p.title, p.series[0], p.series[1], p.series[2], p.texts);
    // The pages are laid out by prepare(); the page count and the texts are read after it.
    form.QRep().prepare();
    ASSERT_EQ(form.QRep().pageCount(), 1);
    EXPECT_EQ(printedOverview(form.QRep().pages().at(0), screen), screen);

    // The pictures are for looking at by eye and are written when the variable names a folder; no
    // check depends on them.
    if (const char* out = std::getenv("ZOLT_RENDER_DIR")) {
        f.pnlReport->grab().save(QStringLiteral("%1/report-screen.png").arg(out));
        const QSizeF size = form.QRep().pageSize();
        QImage sheet(size.toSize() * 2, QImage::Format_RGB32);
        // A new QImage has undefined contents, so the sheet is made white before the page is
        // painted at twice its size.
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        form.QRep().paintPage(painter, 0, QRectF(QPointF(0, 0), QSizeF(sheet.size())));
        painter.end();
        sheet.save(QStringLiteral("%1/report-print.png").arg(out));
    }
}

TEST_F(ReportsFrameTest, ExportAsDataNamesTheXmlAndAsPictureWritesThePanel) {
    openUserWithLog();
    TTfraReports& f = build();
    // The picture is taken of the panel, so the frame gets a definite size and is shown before the
    // export.
    f.resize(900, 640);
    f.show();
    { SwToolkit::TValueEvent<RefreshReport> refresh(RefreshReport{}); }
    EventSpy<CreateReportXMLData> xml;
    // The typed extension contradicts the chosen filter on purpose: the filter wins and x.jpg is
    // turned into x.xml.
    answerDialog(QString::fromStdString((dir / "x.jpg").string()), 1);
    f.btnExportClick();
    ASSERT_EQ(xml.values.size(), 1u);
    EXPECT_EQ(xml.values[0].path, (dir / "x.xml").string());

    // The reverse case: pic.xml under the picture filter becomes pic.jpg, and the count of data
    // requests stays at one.
    answerDialog(QString::fromStdString((dir / "pic.xml").string()), 0);
    f.btnExportClick();
    EXPECT_EQ(xml.values.size(), 1u);
    QImageReader reader(QString::fromStdString((dir / "pic.jpg").string()));
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    // Equal sizes mean that a point of the panel is the same pixel in the picture, which the probe
    // further down relies on.
    EXPECT_EQ(image.size(), f.pnlReport->size());

    // Zone 2's bar, half way up.
    Platform::TChart& chart = *f.TfraReportZones1->Chart1;
    // The axis must be laid out at its present size before values are turned into pixels.
    chart.layoutNow();
    // Position 2 is zone 2, whose bar is 2400 s tall, so 1200 lies in the middle of it, well away
    // from its edges.
    const QPoint inPlot(static_cast<int>(chart.bottomAxis().valueToPixel(2)),
                        static_cast<int>(f.TfraReportZones1->rightAxis->valueToPixel(1200)));
    const QPoint probe = Norvak::Test::plotOf(chart).mapTo(f.pnlReport, inPlot);
    const QColor seen = image.pixelColor(probe);
    // JPEG is lossy, so each channel may stray by up to 24 from the bar's colour.
    EXPECT_NEAR(seen.red(), 78, 24) << probe.x() << "," << probe.y();
    EXPECT_NEAR(seen.green(), 169, 24);
    EXPECT_NEAR(seen.blue(), 52, 24);
}

// The report as a user saves it: three zones of nearly the same time, the
// tallest bars; every bar keeps its mark and no legend covers anything.
TEST_F(ReportsFrameTest, ThePictureKeepsEveryMarkAndLabelClearOfTheLegends) {
    openUserWithLog(); // 1200 s in zone 1, 2400 s in zone 2, class 3
    NewLogHeader header;
    header.startTime = at(2007, 3, 12, 18);
    auto log = users->createLog(header);
    ASSERT_NE(log, nullptr);
    // The second log fills 5400 s with 1800, 600 and 3000. Added to the first log, zone 1 has 1200
    // + 1800, zone 2 has 2400 + 600 and zone 3 has 3000, so three bars share the greatest height.
    log->duration()->set(5400);
    log->trainingEffect()->set(4.1);
    log->logHrZone1Time()->set(1800);
    log->logHrZone2Time()->set(600);
    log->logHrZone3Time()->set(3000);
    ASSERT_TRUE(log->save());
    logs.push_back(log);

    TTfraReports& f = build();
    f.resize(900, 640);
    f.show();
    { SwToolkit::TValueEvent<RefreshReport> refresh(RefreshReport{}); }
    // These are asserted first because the test would prove little if the bars were not of equal
    // height.
    ASSERT_DOUBLE_EQ(f.TfraReportZones1->serZones->point(1).y, 3000);
    ASSERT_DOUBLE_EQ(f.TfraReportZones1->serZones->point(2).y, 3000);
    ASSERT_DOUBLE_EQ(f.TfraReportZones1->serZones->point(3).y, 3000);
    answerDialog(QString::fromStdString((dir / "report.jpg").string()), 0);
    f.btnExportClick();
    const QImage image(QString::fromStdString((dir / "report.jpg").string()));
    ASSERT_FALSE(image.isNull());
    if (const char* out = std::getenv("ZOLT_CHART_PNG"))
        image.save(QStringLiteral("%1-report.png").arg(out));
    for (ReportChartFrame* chart : std::initializer_list<ReportChartFrame*>{
             f.TfraReportZones1, f.TfraReportTE1, f.TfraReportActivities1}) {
        SCOPED_TRACE(chart->objectName().toStdString());
        // The chart's place within the panel is also its place in the picture, so a chart cut off
        // by the picture's edge is caught here.
        const QRect inPicture(chart->Chart1->mapTo(f.pnlReport, QPoint(0, 0)), chart->Chart1->size());
        EXPECT_TRUE(image.rect().contains(inPicture));
        // Marks and legends are examined on the live chart, not in the saved picture.
        Norvak::Test::expectReadable(*chart->Chart1, chart->Chart1->rect());
    }
}

TEST_F(ReportsFrameTest, CancelledDialogWritesNothingAndAFailedPictureIsShown) {
    TTfraReports& f = build();
    EventSpy<CreateReportXMLData> xml;
    // The listing is taken after the frame is built, so files made by building it do not count as
    // written by the export.
    const auto before = files();
    // Nothing is typed when the dialog is rejected, so the name and the filter are of no
    // consequence.
    answerDialog({}, 0, false);
    f.btnExportClick();
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(xml.values.empty());

    Norvak::Test::FakePresenter popups;
    // The folder "missing" is never created, so the picture cannot be written. The failure must
    // reach the user as one popup that names the full path, and must not escape as an exception.
    answerDialog(QString::fromStdString((dir / "missing" / "pic.jpg").string()), 0);
    EXPECT_NO_THROW(f.btnExportClick());
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_NE(popups.shown[0].find((dir / "missing" / "pic.jpg").string()), std::string::npos);
}

// The export opens where the program's exports go, as the settings remember
// it, else in the data folder; never in whatever folder the program was
// started from. A bare name is saved there.
TEST_F(ReportsFrameTest, ExportOpensInTheRememberedExportFolder) {
    // The program's settings file of this test, never the user's.
    struct SettingsFolder {
        // QSettings offers no way to ask for the folder set by setPath, so the old one is
        // recovered by cutting the known tail off the settings file's path. The initialiser list
        // does this before the body changes the folder.
        explicit SettingsFolder(const QString& folder)
            : before(Platform::programSettingsFile().chopped(
                  QStringLiteral("/kelvadozolt/kelvadozolt.ini").size())) {
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
        }
        ~SettingsFolder() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, before); }
        QString before;
    } const settingsFolder(QString::fromStdString((dir / "config").string()));
    // Asked for after the folder was changed, so it names the file below config.
    const QString settingsFile = Platform::programSettingsFile();
    std::filesystem::create_directories(dir / "exports");
    const QString data = QString::fromStdString(dir.string());
    const QString exports = data + "/exports";
    // If the test were started in one of these folders, a dialog that opened in the current folder
    // would pass unnoticed.
    ASSERT_NE(QDir::currentPath(), data);
    ASSERT_NE(QDir::currentPath(), exports);
    TTfraReports& f = build();
    f.resize(900, 640);
    const struct {
        const char* what;
        QString remembered; // empty: nothing remembered
        QString opened;
    } cases[] = {
        {"remembered", exports, exports},
        {"nothing remembered", {}, data},
        {"the remembered folder is gone", data + "/gone", data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The settings object lives in a block of its own, so its destructor has written the
            // file before the click. Clearing it first removes what the previous case remembered.
            QSettings settings(settingsFile, QSettings::IniFormat);
            settings.clear();
            if (!c.remembered.isEmpty())
                settings.setValue("Settings/LastExportFolder", c.remembered);
        }
        // The position in the table gives each case its own file name, so a file left by an
        // earlier case cannot satisfy the check or raise a replace question.
        const QString name = QStringLiteral("report %1").arg(&c - cases);
        QString seen;
        // The poller is set up before the click for the same reason as in answerDialog. The lambda
        // returns false for a modal that is not a file dialog and true when it has dealt with one.
        const Norvak::Test::ModalPoller answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog)
                return false;
            seen = dialog->directory().absolutePath();
            // Elsewhere a bare name would be saved into a folder of nobody's choosing.
            if (seen != c.opened) {
                dialog->reject();
                return true;
            }
            dialog->selectNameFilter(dialog->nameFilters().at(0));
            Norvak::Test::chooseInFileDialog(dialog, name, c.opened + "/" + name + ".jpg");
            return true;
        });
        f.btnExportClick();
        EXPECT_TRUE(answer.done());
        EXPECT_EQ(seen, c.opened);
        // The name was typed without folder or extension, so this shows both that it landed in the
        // opened folder and that the picture's extension was added.
        EXPECT_TRUE(QFileInfo(c.opened + "/" + name + ".jpg").isFile());
    }
}

// Answers every replace question with one button while it lives, and notes
// what each asked.
struct ReplaceQuestions {
    explicit ReplaceQuestions(QMessageBox::StandardButton answer) {
        // The question appears above the file dialog in a nested event loop, where the test's own
        // code cannot run, so a timer looks for it every 10 ms. The lambda holds this object's
        // address; the connection ends with the timer, which is a member.
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The text is noted before the click closes the box. The answer must be a button
                // the box really has, since button() returns null for others.
                asked.push_back(box->text().toStdString());
                box->button(answer)->click();
            }
        });
        timer.start(10);
    }
    QTimer timer;
    std::vector<std::string> asked;
};

TEST_F(ReportsFrameTest, TheReplaceQuestionNamesTheFileTheExportWillWrite) {
    TTfraReports& f = build();
    f.resize(900, 640);
    // Known contents make it possible to tell a replaced picture from an untouched one. No file
    // named "fresh" exists in either format.
    std::ofstream(dir / "report1.jpg") << "old picture";
    std::ofstream(dir / "report2.xml") << "old data";
    std::ofstream(dir / "x.xml") << "old x";
    struct Case {
        const char* typed;
        int filter; // 0: As Picture, 1: As Data
        QMessageBox::StandardButton answer;
        const char* asked;   // the file the question names; nullptr: no question
        const char* written; // nullptr: nothing written
    };
    // The cases share one folder, so their order counts: "No" for report1.jpg comes before "Yes",
    // which overwrites the old contents that the "No" case must still find.
    const Case cases[] = {
        {"report2", 1, QMessageBox::No, "report2.xml", nullptr},
        {"report2", 1, QMessageBox::Yes, "report2.xml", "report2.xml"},
        {"report1", 0, QMessageBox::No, "report1.jpg", nullptr},
        {"report1", 0, QMessageBox::Yes, "report1.jpg", "report1.jpg"},
        {"x.jpg", 1, QMessageBox::Yes, "x.xml", "x.xml"}, // the name as typed does not exist
        {"fresh", 1, QMessageBox::No, nullptr, "fresh.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.filter ? " as data" : " as picture"));
        EventSpy<CreateReportXMLData> xml;
        ReplaceQuestions questions(c.answer);
        const QString typed = QString::fromStdString((dir / c.typed).string());
        const Norvak::Test::ModalPoller answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog)
                return false;
            dialog->selectNameFilter(dialog->nameFilters().at(c.filter));
            // "No" leaves the dialog open for another name; here it is cancelled.
            const bool closed = Norvak::Test::typeIntoFileDialog(dialog, typed);
            // The file dialog closes when the question is answered with Yes or when none is asked.
            // "fresh" is the latter: its answer is No, but it is never put to use.
            EXPECT_EQ(closed, c.answer == QMessageBox::Yes || !c.asked);
            if (!closed)
                dialog->reject();
            return true;
        });
        f.btnExportClick();
        EXPECT_TRUE(answer.done());
        if (c.asked) {
            // The question shows the full path of the file to be written, so for x.jpg typed as
            // data it names x.xml.
            EXPECT_EQ(questions.asked,
                      std::vector<std::string>{(dir / c.asked).string() +
                                               " already exists.\nDo you want to replace it?"});
        } else {
            EXPECT_TRUE(questions.asked.empty());
        }
        std::vector<std::string> xmlWritten;
        for (const CreateReportXMLData& d : xml.values)
            xmlWritten.push_back(d.path);
        const bool asData = c.filter == 1;
        // The data export shows itself by its event, since the spy records the path and no file is
        // written here.
        EXPECT_EQ(xmlWritten, asData && c.written ? std::vector<std::string>{(dir / c.written).string()}
                                                  : std::vector<std::string>{});
        if (!asData) {
            // Both sides are truth values: the old picture is still there exactly when the case
            // expects nothing to be written.
            EXPECT_EQ(readFile(dir / "report1.jpg") == "old picture", c.written == nullptr);
        }
    }
}

TEST_F(ReportsFrameTest, EmailAttachesOwnCopiesAndLeavesTheDataFolderAlone) {
    TTfraReports& f = build();
    const std::string name = "Monthly report for March 2007";
    // Files with the very names of the attachments already lie in the data folder, so an export
    // that used that folder would collide with them.
    std::ofstream(dir / (name + ".jpg")) << "mine";
    std::ofstream(dir / (name + ".xml")) << "mine";
    // A report writer stands in for the data-exchange side.
    EventSpy<CreateReportXMLData> writer(
        [](const CreateReportXMLData& d) { std::ofstream(d.path) << "<report/>"; });
    // Whether the files exist is noted while the mail event is being handled, because they are
    // gone once the click has returned, as the loop below checks.
    std::vector<bool> existed;
    EventSpy<SendEmailData> mail([&](const SendEmailData& d) {
        for (const std::string& file : d.attachments)
            existed.push_back(std::filesystem::exists(file));
    });
    f.btnEmailClick();
    ASSERT_EQ(mail.values.size(), 1u);
    const SendEmailData& m = mail.values[0];
    EXPECT_EQ(m.subject, "Norvak Kelvado Zolt - " + name);
    EXPECT_TRUE(m.recipients.empty());
    ASSERT_EQ(m.attachments.size(), 2u);
    // The data comes before the picture in the list.
    EXPECT_EQ(std::filesystem::path(m.attachments[0]).filename(), name + ".xml");
    EXPECT_EQ(std::filesystem::path(m.attachments[1]).filename(), name + ".jpg");
    EXPECT_EQ(existed, (std::vector<bool>{true, true}));
    for (const std::string& file : m.attachments) {
        // The copies are made in another folder than the user's files and are removed afterwards.
        EXPECT_NE(std::filesystem::path(file).parent_path(), dir);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    EXPECT_TRUE(std::filesystem::exists(dir / (name + ".jpg")));
    EXPECT_TRUE(std::filesystem::exists(dir / (name + ".xml")));
}

TEST_F(ReportsFrameTest, EmailWithoutAReportWriterAttachesOnlyThePicture) {
    TTfraReports& f = build();
    // Nobody answers the request for data here, so no XML file comes into being, and the mail must
    // go out without naming one.
    EventSpy<SendEmailData> mail;
    f.btnEmailClick();
    ASSERT_EQ(mail.values.size(), 1u);
    ASSERT_EQ(mail.values[0].attachments.size(), 1u);
    EXPECT_EQ(std::filesystem::path(mail.values[0].attachments[0]).extension(), ".jpg");
}

TEST_F(ReportsFrameTest, AClockBefore2004LeavesNoYearAndShowDoesNothing) {
    // The clock is turned back before the frame is built, because the list of years is already
    // settled right after construction.
    clock.set(at(2003, 5, 5));
    TTfraReports& f = build();
    EXPECT_EQ(f.cmbYear->count(), 0);
    // A date the view would not set by itself, so that any change made by the click is noticed.
    reports->getStartTime().set(at(2001, 1, 1));
    f.btnShowReportClick();
    EXPECT_EQ(reports->getStartTime().get(), at(2001, 1, 1));
}

// Languages whose zone names are long: in the reports view every zone's
// bar keeps its name under it, whole or wrapped and shortened to its room,
// names that share a long beginning still told apart, and the print
// request carries the whole names for the print to fit.
TEST_F(ReportsFrameTest, LongZoneNamesOfALanguageStandUnderEveryBar) {
    struct Language {
        const char* locale;
        std::string below;
        std::string zone; // the calendar's "Zone %d"
        std::vector<std::string> zones;
        std::string above;
    };
    const Language languages[] = {
        {"de",
         "Herzfrequenz unterhalb der Zonen",
         "Herzfrequenzzone %d",
         {"Herzfrequenzzone 1", "Herzfrequenzzone 2", "Herzfrequenzzone 3"},
         "Herzfrequenz oberhalb der Zonen"},
        {"xx",
         "Heart rate below the lowest training zone",
         "Training intensity zone number %d",
         {"Training intensity zone number 1", "Training intensity zone number 2",
          "Training intensity zone number 3"},
         "Heart rate above the highest training zone"},
    };
    // The destructor brings the language back even when an ASSERT leaves the test early, so that
    // later tests do not run with foreign texts.
    struct English {
        ~English() { SwToolkit::StringManager::resetLanguage(); }
    } english;
    openUserWithLog();
    for (const Language& language : languages) {
        SCOPED_TRACE(language.locale);
        // The language is loaded before the frame is built, so that its texts are there from the
        // start. The calendar has a pattern with %d, while the report has a separate text for each
        // of the three zones.
        ASSERT_TRUE(Norvak::Test::loadLanguageFile(dir / "program", language.locale,
                                                   {{1904, language.below},
                                                    {1905, language.zone},
                                                    {1906, language.above},
                                                    {3007, language.below},
                                                    {3008, language.zones[0]},
                                                    {3009, language.zones[1]},
                                                    {3010, language.zones[2]},
                                                    {3011, language.above}}));
        // The order is that of the bars from left to right, positions 0 to 4: below, zones 1 to 3,
        // above.
        const std::vector<std::string> names = {language.below, language.zones[0], language.zones[1],
                                                language.zones[2], language.above};
        // The old frame must go first, because build() replaces the report manager that it points
        // to.
        frame.reset();
        TTfraReports& f = build();
        f.resize(900, 640);
        f.show();
        { SwToolkit::TValueEvent<RefreshReport> refresh(RefreshReport{}); }
        Platform::TChart& chart = *f.TfraReportZones1->Chart1;
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(f.TfraReportZones1->serZones->point(i).label.toStdString(),
                      names[static_cast<std::size_t>(i)]);
        if (const char* out = std::getenv("ZOLT_CHART_PNG"))
            f.grab().save(QStringLiteral("%1-long-zone-names-%2.png").arg(out, language.locale));

        QCPAxis& axis = *Norvak::Test::plotAxisOf(chart.bottomAxis());
        const std::vector<Norvak::Test::PaintedText> painted =
            Norvak::Test::tickLabelsOf(Norvak::Test::paintedOnScreen(chart), axis);
        // One label at each bar, each painted there, each its own.
        EXPECT_EQ(chart.bottomAxis().labelValues(), QVector<double>({0, 1, 2, 3, 4}));
        // A wrong count ends the test here, because the loop below uses the same index for names.
        ASSERT_EQ(painted.size(), 5u);
        QSet<QString> texts;
        for (std::size_t i = 0; i < painted.size(); ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_TRUE(Norvak::Test::showsName(painted[i].text, QString::fromStdString(names[i])))
                << painted[i].text.toStdString();
            EXPECT_TRUE(QRectF(chart.rect()).contains(painted[i].rect)) << "cut at the chart's edge";
            // Names shortened to the same text fall together in the set, so fewer than five
            // entries mean that two bars can no longer be told apart.
            texts.insert(painted[i].text);
        }
        EXPECT_EQ(texts.size(), 5) << "two zones read the same";
        Norvak::Test::expectABlankApart(painted, Qt::Horizontal);

        EventSpy<ShowPrintPreview> print;
        f.btnPrintClick();
        ASSERT_EQ(print.values.size(), 1u);
        // The request holds the full names even where the screen had to shorten them, so the print
        // can fit them to its own room.
        EXPECT_EQ(print.values[0].series[1].label, names);
    }
}

} // namespace
