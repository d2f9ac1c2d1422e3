/*
 * Drives the heart-rate monitoring panel from belt to screen without a radio belt or a running
 * clock. The fixture hands a fixed user record and a scripted belt to a real controller, builds
 * the panel on that controller, and opens monitoring by publishing an event. A tick then sets the
 * belt's rate, runs the controller once and lets Qt deliver what follows, after which the tests
 * read widgets by object name and the chart's series, bands and pixels. The order is build, enter,
 * tick; the presentation manager is shared by the whole process, so its device state is put back
 * around a test.
 */
#include "common/chartaccess.h"
#include "common/eventloop.h"
#include "managers/presentationmanager.h"
#include "managers/usermanager/usermanager.h"
#include "monitoring/controller/monitorcontroller.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartpoints.h"
#include "platform/widgets/shapebutton.h"
#include "platform/widgets/ttimer.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/monitoring/gamonitorrecorder.h"
#include "ui/monitoring/ttframonitoring.h"
#include "uitestapp.h"

#include <QColor>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QRectF>
#include <QSize>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Norvak;
using namespace Norvak::Training;
using namespace std::chrono_literals;

namespace {

// The user's heart-rate record as the user manager would give it.
class FixedUser final : public IGetMonitorUserData {
public:
    // Copies the record as it stands at the call, so a test that wants other limits must change
    // `record` before the controller asks for it.
    bool getMonitorUserData(MonitorUserData& data) override {
        data = record;
        return true;
    }
    // Zones of 200 bpm: 120, 140, 160, top 180; limits 100..160.
    MonitorUserData record{60, 70, 80, 90, 100, 160, 4711, 200};
};

// One belt, the user's own, heard from the first tick; its rate is set by the test.
class OneBelt final : public IBeltHeartRate {
public:
    explicit OneBelt(ICheckBelt& check) : m_check(check) {}
    // The belt offers itself to the check until it is accepted, under the number 4711 that the
    // user's record also holds. Until then it reports 255, the value the tests use for "no rate",
    // whatever `rate` says.
    int getHeartRate() override {
        if (!m_accepted)
            m_accepted = m_check.checkBelt(4711, 0);
        return m_accepted ? rate : 255;
    }
    // Drops the acceptance as well as giving no intervals: the next getHeartRate() has to pass the
    // check again before it returns `rate`.
    std::vector<int> getBeatIntervals() override {
        m_accepted = false;
        return {};
    }
    int rate = 255;

private:
    ICheckBelt& m_check;
    bool m_accepted = false;
};

// One instance serves every test in the process, so a device state or main view left by one test
// is seen by the next.
PresentationManager& presentation() {
    return *SwToolkit::TSingleton<PresentationManager>::instance();
}

class TTfraMonitoringTest : public Test::UiTest {
protected:
    void SetUp() override { presentation().getDeviceState()->select(0); }
    // Monitoring is left while the panel and controller still exist to hear the event. The panel
    // goes before the controller it was built on, and the controller before `user` and `belt`,
    // which it was given as plain pointers.
    void TearDown() override {
        leave();
        frame.reset();
        controller.reset();
        presentation().getDeviceState()->select(0);
    }

    // The user and the belt are set before the panel exists, so it never meets a controller
    // without them. The panel must be shown, since isVisible() is false for any child of a hidden
    // window.
    TTfraMonitoring& build() {
        controller->setUserManager(&user, nullptr);
        controller->setBeltSource(&belt);
        frame = std::make_unique<TTfraMonitoring>(*controller);
        frame->resize(900, 588);
        frame->show();
        return *frame;
    }
    // Creating the event is all it takes to publish it; the variable is not used further. 1 opens
    // monitoring and 0 in leave() ends it.
    void enter() { SwToolkit::TValueEvent<int> choice(1); }
    void leave() { SwToolkit::TValueEvent<int> choice(0); }
    // The rate has to be in place before the controller ticks, and the events are processed
    // afterwards so that queued updates have reached the widgets when the test looks.
    void tick(int rate) {
        belt.rate = rate;
        controller->tick();
        QCoreApplication::processEvents();
    }
    // Finds a widget by its objectName and type. A name or type that does not match gives null,
    // which the callers do not check for.
    template <class T = QWidget> T* child(const char* name) {
        return frame->findChild<T*>(QLatin1String(name));
    }
    QString text(const char* name) { return child<QLabel>(name)->text(); }

    FixedUser user;
    // The test ticks; no timer.
    std::unique_ptr<MonitorControllerImp> controller =
        std::make_unique<MonitorControllerImp>(MonitorSettings{0ms, 10});
    // Must stay below `controller`: members are initialised in the order they are declared, and
    // the belt binds to *controller.
    OneBelt belt{*controller};
    std::unique_ptr<TTfraMonitoring> frame;
};

TEST_F(TTfraMonitoringTest, WaitingShowsOnlyCancelAndRecordingShowsTheFigures) {
    TTfraMonitoring& f = build();
    enter();
    EXPECT_TRUE(child("btnCancel")->isVisible());
    EXPECT_FALSE(child("btnStopMonitoring")->isVisible());
    EXPECT_FALSE(child("lblHR")->isVisible());
    EXPECT_FALSE(child("pnlLegend")->isVisible());
    EXPECT_FALSE(child("cmbBack")->isEnabled());
    EXPECT_FALSE(f.Series2->isActive());
    EXPECT_FALSE(f.timHR->isEnabled());
    EXPECT_TRUE(f.recorder().scrolling());
    tick(150);
    EXPECT_TRUE(child("btnStopMonitoring")->isVisible());
    EXPECT_TRUE(child("lblHR")->isVisible());
    EXPECT_TRUE(child("lblPerc")->isVisible());
    EXPECT_TRUE(child("pnlLegend")->isVisible());
    EXPECT_TRUE(child("cmbBack")->isEnabled());
    EXPECT_TRUE(f.Series1->isActive());
    EXPECT_TRUE(f.Series2->isActive());
    EXPECT_TRUE(f.timHR->isEnabled());
    EXPECT_FALSE(f.recorder().scrolling());
    EXPECT_EQ(text("lblHR"), "150");
    // 150 of the record's maximum of 200 is 75%.
    EXPECT_EQ(text("lblPerc"), "75%");
    EXPECT_EQ(f.Series1->count(), 1);
    // Average and peak markers follow the run.
    tick(170);
    // Point 0 is the average, (150 + 170) / 2 = 160, and point 1 the peak, 170.
    EXPECT_EQ(f.Series2->point(0).y, 160);
    EXPECT_EQ(f.Series2->point(1).y, 170);
}

// A tick without a rate still adds a point, but a null one. The time axis therefore keeps its pace
// and the curve breaks there instead of joining 150 to 120.
TEST_F(TTfraMonitoringTest, NoRateShowsDashesAndLeavesAGap) {
    TTfraMonitoring& f = build();
    enter();
    tick(150);
    tick(255);
    EXPECT_EQ(text("lblHR"), " -- ");
    EXPECT_EQ(text("lblPerc"), " --%");
    ASSERT_EQ(f.Series1->count(), 2);
    EXPECT_FALSE(f.Series1->point(0).isNull());
    EXPECT_TRUE(f.Series1->point(1).isNull());
    tick(120);
    EXPECT_EQ(text("lblHR"), "120");
}

TEST_F(TTfraMonitoringTest, BackgroundModesShowTheirBandsLabelsAndMargins) {
    struct Case {
        int index;
        bool zones, limits;
        int rightMargin;
    };
    // Mode 0 comes last, so it has to take away the bands and labels the two modes before it put
    // up. The right margin is 180 where time labels need room and 20 where there are none.
    const Case cases[] = {{1, true, false, 180}, {2, false, true, 180}, {0, false, false, 20}};
    TTfraMonitoring& f = build();
    enter();
    // The choice of background is enabled only once a rate has come.
    tick(150);
    auto* combo = child<QComboBox>("cmbBack");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        combo->setCurrentIndex(c.index);
        for (auto* band : {f.bandZBelow, f.bandZ1, f.bandZ2, f.bandZ3, f.bandZAbove})
            EXPECT_EQ(band->isActive(), c.zones);
        for (auto* band : {f.bandLBelow, f.bandLIn, f.bandLAbove})
            EXPECT_EQ(band->isActive(), c.limits);
        for (const char* name : {"lblZBelow", "lblZ1", "lblZ2", "lblZ3", "lblZAbove"})
            EXPECT_EQ(child(name)->isVisible(), c.zones) << name;
        for (const char* name : {"lblLimitBelow", "lblLimitIn", "lblLimitAbove"})
            EXPECT_EQ(child(name)->isVisible(), c.limits) << name;
        EXPECT_EQ(child("pnlTimes")->isVisible(), c.index != 0);
        EXPECT_EQ(f.Chart->chartMargins().right(), c.rightMargin);
        EXPECT_EQ(f.Chart->chartMargins().left(), 130);
    }
    // The bands span the user's bounds.
    EXPECT_EQ(f.bandZ1->startValue(), 120);
    EXPECT_EQ(f.bandZ1->endValue(), 140);
    EXPECT_EQ(f.bandZ3->endValue(), 180);
    EXPECT_EQ(f.bandLIn->startValue(), 100);
    EXPECT_EQ(f.bandLIn->endValue(), 160);
}

TEST_F(TTfraMonitoringTest, TimeLabelsStandBesideTheirBandsWithoutOverlapping) {
    TTfraMonitoring& f = build();
    enter();
    tick(150);
    child<QComboBox>("cmbBack")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const int top = child("pnlTimes")->y();
    // A label's geometry is relative to its panel, so the panel's own y is added before it is
    // compared with a pixel of the chart.
    auto middle = [&](const char* name) { return child(name)->geometry().center().y() + top; };
    auto pixel = [&](double bpm) { return static_cast<int>(f.Chart->leftAxis().valueToPixel(bpm)); };
    // Zone 2 (140..160) has room for its label: it stands at the band's middle.
    EXPECT_NEAR(middle("lblZ2"), pixel(150), 2);
    // Higher zones stand higher; no two labels overlap.
    const char* order[] = {"lblZAbove", "lblZ3", "lblZ2", "lblZ1", "lblZBelow"};
    // Pixels count downwards, so the list runs from the top of the screen to the bottom: four
    // neighbouring pairs of five labels.
    for (int i = 0; i + 1 < 5; ++i) {
        EXPECT_LE(child(order[i])->geometry().bottom(), child(order[i + 1])->geometry().top()) << order[i];
    }
}

// Average and peak figures beside the rate axis: both readable however
// close the two values are, the peak's above.
TEST_F(TTfraMonitoringTest, AverageAndPeakFiguresNeverOverlap) {
    TTfraMonitoring& f = build();
    enter();
    // Average and peak of the runs: 150 and 150, 151 and 152, 143 and 146, 130 and 170. They go
    // from the same height, through nearly the same, to far apart.
    const std::vector<int> rates[] = {{150}, {150, 152}, {140, 146, 143}, {90, 170}};
    for (const auto& run : rates) {
        SCOPED_TRACE(testing::Message() << run.front() << ".." << run.back());
        for (int rate : run)
            tick(rate);
        // Drawing comes first; the mark rectangles read below are those of this picture.
        const QImage image = f.Chart->grab().toImage();
        // With the variable set, the whole panel is saved for a look by eye, named after the run's
        // first and last rate. The checks do not depend on it.
        if (const char* out = std::getenv("ZOLT_CHART_PNG"))
            f.grab().save(
                QStringLiteral("%1-monitoring-%2-%3.png").arg(out).arg(run.front()).arg(run.back()));
        const QRectF average = f.Series2->markRect(0);
        const QRectF peak = f.Series2->markRect(1);
        ASSERT_FALSE(average.isEmpty());
        ASSERT_FALSE(peak.isEmpty());
        EXPECT_FALSE(average.intersects(peak));
        EXPECT_LE(peak.bottom(), average.top());
        EXPECT_TRUE(QRectF(image.rect()).contains(average));
        EXPECT_TRUE(QRectF(image.rect()).contains(peak));
        // A new session, so that the next run's average and peak start without these rates.
        leave();
        enter();
    }
}

// A low average stands at the foot of the rate axis, beside the heart
// there, and a peak as low pushes it further down: neither figure covers
// the heart, on a narrow window or a wide one, where the markers stand
// further right.
TEST_F(TTfraMonitoringTest, LowFiguresKeepClearOfTheHeart) {
    TTfraMonitoring& f = build();
    const QWidget* heart = child("ImgMiniHR");
    // A run of one rate has average and peak at the same height, the tightest case. {90, 64}
    // averages 77 below a peak of 90.
    const std::vector<int> rates[] = {{70}, {65}, {72, 73}, {61, 62}, {60}, {55}, {90, 64}};
    for (const QSize size : {QSize(900, 588), QSize(1366, 700)}) {
        f.resize(size);
        for (const auto& run : rates) {
            SCOPED_TRACE(testing::Message() << size.width() << " px, " << run.front() << ".." << run.back());
            enter();
            for (int rate : run)
                tick(rate);
            // The figures as drawn.
            f.Chart->grab();
            // Keeping clear of a hidden heart would prove nothing.
            ASSERT_TRUE(heart->isVisible());
            // The heart's geometry is in its parent's coordinates and is compared directly with
            // the mark's, so both must count from the same origin.
            const QRectF box(heart->geometry());
            for (int figure : {0, 1}) {
                const QRectF mark = f.Series2->markRect(figure);
                ASSERT_FALSE(mark.isEmpty()) << figure;
                EXPECT_FALSE(mark.intersects(box)) << figure;
            }
            leave();
        }
    }
}

// The zone percentages stay in the record; missing limits alone are enough to keep the choice
// disabled and at mode 0.
TEST_F(TTfraMonitoringTest, NoBackgroundChoiceWithoutLimits) {
    user.record.hrLowLimit = 0;
    user.record.hrHighLimit = 0;
    build();
    enter();
    tick(150);
    EXPECT_FALSE(child("cmbBack")->isEnabled());
    EXPECT_EQ(child<QComboBox>("cmbBack")->currentIndex(), 0);
}

TEST_F(TTfraMonitoringTest, SixSilentTicksAskToCheckTheBelt) {
    build();
    enter();
    tick(150);
    ModelToolkit::ISelectionModel* state = presentation().getDeviceState();
    EXPECT_EQ(state->selected(), 10);
    for (int i = 1; i <= 6; ++i) {
        tick(255);
        SCOPED_TRACE(i);
        EXPECT_EQ(child("pnlCheckConnection")->isVisible(), i == 6);
        EXPECT_EQ(child("pnlDeviceState")->isVisible(), i != 6);
        // The 6 compared with `i` is the number of silent ticks, the other 6 the device state
        // selected then. Five silent ticks still leave state 10.
        EXPECT_EQ(state->selected(), i == 6 ? 6 : 10);
    }
    EXPECT_EQ(text("pnlCheckConnection"), "Check your Heart Rate belt connection!");
    // A single rate is enough to take the warning back.
    tick(140);
    EXPECT_FALSE(child("pnlCheckConnection")->isVisible());
    EXPECT_TRUE(child("pnlDeviceState")->isVisible());
    EXPECT_EQ(state->selected(), 10);
}

// The interval is one beat in milliseconds, 60000 / rate: 1000 at 60 and 400 at 150.
TEST_F(TTfraMonitoringTest, HeartBeatsOncePerBeat) {
    struct Case {
        int hr;
        int interval;
    };
    TTfraMonitoring& f = build();
    enter();
    for (const Case& c : {Case{60, 1000}, Case{150, 400}}) {
        tick(c.hr);
        // Read after tick(), which processes events and could let the timer itself swap the
        // hearts.
        const bool bigBefore = child("imgHRBig")->isVisible();
        // Called directly, so the test need not wait a beat. With a rate it swaps the big and the
        // small heart; without one it hides both.
        f.timHRTimer();
        EXPECT_EQ(f.timHR->interval(), c.interval);
        EXPECT_NE(child("imgHRBig")->isVisible(), bigBefore);
        EXPECT_NE(child("imgHRSmall")->isVisible(), child("imgHRBig")->isVisible());
    }
    tick(255);
    f.timHRTimer();
    EXPECT_FALSE(child("imgHRBig")->isVisible());
    EXPECT_FALSE(child("imgHRSmall")->isVisible());
}

TEST_F(TTfraMonitoringTest, StopAndCancelShowTheCalendar) {
    for (const char* button : {"btnCancel", "btnStopMonitoring"}) {
        SCOPED_TRACE(button);
        build();
        // Starts from another view, so that reaching Training can only come from the click.
        presentation().getMainView()->set(PresentationManager::Monitoring);
        enter();
        // The stop button shows only after the first rate, while cancel belongs to the waiting
        // before it. The comparison goes through std::string because two char pointers would
        // compare addresses.
        if (std::string(button) == "btnStopMonitoring")
            tick(150);
        QTest::mouseClick(child(button), Qt::LeftButton);
        EXPECT_EQ(presentation().getMainView()->get(), PresentationManager::Training);
        leave();
        frame.reset();
    }
}

} // namespace

namespace {

// The peak's figure and the rate axis' labels as drawn: the rightmost red
// pixel of the figure and the leftmost dark pixel of a label in the rows of
// the figure, left of the axis line.
struct FigureAndLabels {
    // -1 stands for no such pixel found; the caller asserts on both before taking their
    // difference.
    int figureRight = -1;
    int labelsLeft = -1;
};

// Only the rows of the figure are searched, cut to the image, and the search stops two pixels
// short of the axis so that its line is not taken for a label. A pixel such as (200, 30, 40)
// counts as figure and (40, 40, 40) as label, the latter only to the right of the figure's left
// edge.
FigureAndLabels inkBesideTheAxis(const QImage& image, const QRect& rows, int axisX) {
    FigureAndLabels ink;
    for (int y = std::max(0, rows.top()); y <= std::min(image.height() - 1, rows.bottom()); ++y) {
        for (int x = 0; x < axisX - 2; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 110 && c.green() < 90 && c.blue() < 100)
                ink.figureRight = std::max(ink.figureRight, x);
            else if (c.red() < 100 && c.green() < 100 && c.blue() < 100 && x > rows.left())
                ink.labelsLeft = ink.labelsLeft < 0 ? x : std::min(ink.labelsLeft, x);
        }
    }
    return ink;
}

// A peak just under 100 is pushed up by the average below it to the height
// of the axis' label "100": its figure still ends before the labels, on a
// narrow window and on a wide one, where the markers stand further right.
TEST_F(TTfraMonitoringTest, ThePeakFigureEndsBeforeTheAxisLabels) {
    TTfraMonitoring& f = build();
    enter();
    // The average is 93, three beats below the peak of 96, too close for both figures to stand at
    // their own heights.
    for (const int rate : {90, 96})
        tick(rate);
    for (const QSize size : {QSize(900, 588), QSize(1366, 700)}) {
        SCOPED_TRACE(size.width());
        f.resize(size);
        QCoreApplication::processEvents();
        // The axis positions read below must belong to the new size.
        f.Chart->layoutNow();
        const QImage image = f.Chart->grab().toImage();
        // Rounded outwards, so no row the figure touches is missed.
        const QRect peak = f.Series2->markRect(1).toAlignedRect();
        ASSERT_FALSE(peak.isEmpty());
        const Platform::TChartAxis& time = f.Chart->bottomAxis();
        // The axis line stands where the time axis has its minimum.
        const int axisX = static_cast<int>(std::lround(time.valueToPixel(time.minimum())));
        const int label100 = static_cast<int>(std::lround(f.Chart->leftAxis().valueToPixel(100)));
        // The figure reaches into the rows of the label "100".
        ASSERT_LT(peak.top(), label100);
        ASSERT_GT(peak.bottom(), label100);
        const FigureAndLabels ink = inkBesideTheAxis(image, peak, axisX);
        ASSERT_GE(ink.figureRight, 0);
        ASSERT_GE(ink.labelsLeft, 0);
        // The least gap allowed is one space in the font of the axis labels, so it grows with that
        // font.
        const int blank = QFontMetrics(Norvak::Test::plotAxisOf(f.Chart->leftAxis())->tickLabelFont())
                              .horizontalAdvance(QLatin1Char(' '));
        EXPECT_GE(ink.labelsLeft - ink.figureRight, blank);
    }
}

} // namespace
