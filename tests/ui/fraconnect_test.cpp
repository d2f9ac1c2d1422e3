#include "managers/deviceevents.h"
#include "managers/presentationmanager.h"
#include "platform/widgets/shapebutton.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/main/fraconnect.h"
#include "ui/main/gadevicestate.h"
#include "uitestapp.h"

#include <QLabel>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

using namespace Norvak;
using namespace Norvak::Training;

namespace {

PresentationManager* presentation() {
    return SwToolkit::TSingleton<PresentationManager>::instance();
}

void setDeviceState(int value) {
    presentation()->getDeviceState()->select(value);
}

int mainView() {
    return presentation()->getMainView()->get();
}

class TTfraConnectTest : public Test::UiTest {
protected:
    void SetUp() override {
        setDeviceState(0);
        presentation()->getMainView()->set(PresentationManager::Connect);
        frame = std::make_unique<TTfraConnect>();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), Norvak::Test::WAIT_LIMIT_MS));
        findControls();
    }
    void findControls() {
        close = frame->findChild<Platform::ShapeButton*>(QStringLiteral("btnClose2"));
        plugIn = frame->findChild<QLabel*>(QStringLiteral("lblPlugIn"));
        connect = frame->findChild<QLabel*>(QStringLiteral("lblConnect"));
        plugInPicture = frame->findChild<TPicturePanel*>(QStringLiteral("pnlPlugIn"));
        connectPicture = frame->findChild<TPicturePanel*>(QStringLiteral("pnlConnect"));
        state = frame->findChild<QLabel*>(QStringLiteral("pnlDeviceState"));
        ASSERT_TRUE(close && plugIn && connect && plugInPicture && connectPicture && state);
    }
    void TearDown() override {
        frame.reset();
        setDeviceState(0);
        presentation()->getMainView()->set(PresentationManager::Training);
    }

    // Which step the frame shows as active: 1, 2, or 0 when the labels and
    // pictures disagree.
    int activeStep() const {
        const bool one = plugIn->isEnabled() && !connect->isEnabled() && !plugInPicture->greyscale() &&
                         plugInPicture->brightness() == 0 && connectPicture->greyscale() &&
                         connectPicture->brightness() == TPicturePanel::GREYED_BRIGHTNESS;
        const bool two = !plugIn->isEnabled() && connect->isEnabled() && plugInPicture->greyscale() &&
                         plugInPicture->brightness() == TPicturePanel::GREYED_BRIGHTNESS &&
                         !connectPicture->greyscale() && connectPicture->brightness() == 0;
        return one ? 1 : two ? 2 : 0;
    }

    std::unique_ptr<TTfraConnect> frame;
    Platform::ShapeButton* close = nullptr;
    QLabel* plugIn = nullptr;
    QLabel* connect = nullptr;
    TPicturePanel* plugInPicture = nullptr;
    TPicturePanel* connectPicture = nullptr;
    QLabel* state = nullptr;
};

struct StepRow {
    int from; // the value the frame showed before
    int value;
    int step;          // the active step afterwards
    bool closeEnabled; // afterwards
};

const StepRow STEP_ROWS[] = {
    {5, 0, 1, true},                    // the receiver was unplugged
    {5, 11, 1, true},                   // the receiver is being set up
    {0, 5, 2, true},                    // waiting for the wrist unit
    {0, 6, 2, true},                    // communication failure
    {0, 9, 2, true},                    // waiting for heart rate
    {5, 3, 2, false},                   // reading settings: the steps stay, Close is locked
    {5, 4, 2, false},                   // reading logs
    {0, 10, 1, false},                  // receiving heart rate
    {4, 8, 2, false},                   // transfer completed runs no handler
    {4, 7, 2, false},                   // connection cancelled runs no handler
    {3, 1, 2, false},                   // neither does the failure of the receiver channel
    {0, 2, 1, true},   {4, 5, 2, true}, // back to waiting after a download
    {4, 0, 1, true},
};

TEST_F(TTfraConnectTest, ActiveStepAndCloseFollowTheDeviceState) {
    for (const StepRow& row : STEP_ROWS) {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.value);
        setDeviceState(row.from == 4 || row.from == 3 ? 5 : row.from);
        setDeviceState(row.from);
        setDeviceState(row.value);
        EXPECT_EQ(activeStep(), row.step);
        EXPECT_EQ(close->isEnabled(), row.closeEnabled);
    }
}

TEST_F(TTfraConnectTest, CloseReturnsToTheCalendarUnlessADownloadRuns) {
    setDeviceState(5);
    setDeviceState(4);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(mainView(), PresentationManager::Connect);

    setDeviceState(5);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(mainView(), PresentationManager::Training);
}

TEST_F(TTfraConnectTest, FrameShowsTheTextOfItsDisplay) {
    EXPECT_EQ(state->text(), QStringLiteral("Plug in vrex to PC"));
    setDeviceState(11);
    EXPECT_EQ(state->text(), QStringLiteral("Initializing PC Vrex..."));
    setDeviceState(5);
    EXPECT_EQ(state->text(), QStringLiteral("Waiting for connection"));
    DeviceProgress progress{DownloadState::Reading, 3, 15, false};
    SwToolkit::TValueEvent<DeviceProgress&> event(progress);
    EXPECT_EQ(state->text(), QStringLiteral("Downloading Logs 3/15"));
}

TEST_F(TTfraConnectTest, BuiltBeforeAnyChangeShowsTheFirstStep) {
    EXPECT_EQ(activeStep(), 1);
    EXPECT_TRUE(close->isEnabled());
}

TEST_F(TTfraConnectTest, BuiltLateShowsTheStepOfTheStateFromTheStart) {
    // The guide is built when its view first shows: after the first user was
    // made, the receiver may long be waiting for the wrist unit.
    const StepRow rows[] = {
        {0, 0, 1, true},  // nothing plugged in
        {0, 11, 1, true}, // the receiver is being set up
        {0, 5, 2, true},  // waiting for the wrist unit
        {0, 6, 2, true},  // communication failure
        {0, 9, 2, true},  // waiting for heart rate
        {0, 4, 1, false}, // reading logs: Close is locked
        {0, 8, 1, true},  // transfer completed runs no handler
    };
    for (const StepRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "built at " << row.value);
        frame.reset();
        setDeviceState(row.value);
        frame = std::make_unique<TTfraConnect>();
        ASSERT_NO_FATAL_FAILURE(findControls());
        EXPECT_EQ(activeStep(), row.step);
        EXPECT_EQ(close->isEnabled(), row.closeEnabled);
    }
}

// The main window's status bar shows the link from the start; the guide is
// built when the person first opens it, in the middle of whatever happens.
TEST_F(TTfraConnectTest, BuiltLateBesideTheStatusBarShowsItsLineAndStep) {
    struct Row {
        const char* name;
        std::vector<int> values; // the device-state values the link went through
        DownloadState progress;  // then published, unless None
        const char* line;
        int step;
        bool closeEnabled;
    };
    const Row rows[] = {
        {"logs being read", {0, 5, 3}, DownloadState::Reading, "Downloading Logs 2/3", 2, false},
        {"download stopped", {0, 5, 3}, DownloadState::Stopped, "Connection cancelled", 2, false},
        {"download completed",
         {0, 5, 3},
         DownloadState::Finished,
         "Completed: 2 new logs. 3 corrupted.",
         2,
         false},
        {"transfer completed", {0, 5, 3, 8}, DownloadState::None, "Transfer Completed", 2, true},
        {"receiver unplugged", {5, 0}, DownloadState::None, "Plug in vrex to PC", 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame.reset();
        QLabel statusLabel;
        GADeviceState statusBar(&statusLabel, GADeviceState::Target::StatusPanel);
        for (const int value : row.values)
            setDeviceState(value);
        if (row.progress != DownloadState::None) {
            DeviceProgress progress{row.progress, 2, 3, false};
            SwToolkit::TValueEvent<DeviceProgress&> event(progress);
        }

        frame = std::make_unique<TTfraConnect>();
        ASSERT_NO_FATAL_FAILURE(findControls());
        EXPECT_EQ(statusLabel.text().toStdString(), row.line);
        EXPECT_EQ(state->text().toStdString(), row.line);
        EXPECT_EQ(activeStep(), row.step);
        EXPECT_EQ(close->isEnabled(), row.closeEnabled);
        frame.reset();
    }
}

TEST_F(TTfraConnectTest, GuideIsCentredAboveTheMiddle) {
    auto* guide = frame->findChild<QWidget*>(QStringLiteral("pnlInstructions"));
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->size(), QSize(859, 479));
    struct {
        QSize frame;
        QPoint at;
    } const rows[] = {
        {{1126, 715}, {133, 98}},
        {{900, 600}, {20, 40}},
        {{1001, 701}, {71, 91}},
    };
    for (const auto& row : rows) {
        frame->resize(row.frame);
        EXPECT_EQ(guide->pos(), row.at) << row.frame.width() << "x" << row.frame.height();
    }
}

TEST_F(TTfraConnectTest, GreyedPictureIsGreyAndDarker) {
    setDeviceState(5);
    const QImage active = connectPicture->render();
    const QImage greyed = plugInPicture->render();
    bool coloured = false;
    for (int y = 0; y < active.height() && !coloured; ++y)
        for (int x = 0; x < active.width() && !coloured; ++x) {
            const QColor c = active.pixelColor(x, y);
            coloured = c.red() != c.green() || c.green() != c.blue();
        }
    EXPECT_TRUE(coloured);
    for (int y = 0; y < greyed.height(); y += 3)
        for (int x = 0; x < greyed.width(); x += 3) {
            const QColor c = greyed.pixelColor(x, y);
            ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
            ASSERT_LE(c.red(), 255 + TPicturePanel::GREYED_BRIGHTNESS) << x << "," << y;
        }
    // The white ground becomes grey 215.
    EXPECT_EQ(active.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(greyed.pixelColor(0, 0), QColor(215, 215, 215));
}

TEST_F(TTfraConnectTest, DestroyedFrameLeavesNoHandlerOrObserver) {
    auto* model = dynamic_cast<ModelToolkit::TSelectionModelAbs<>*>(presentation()->getDeviceState());
    ASSERT_NE(model, nullptr);
    const std::size_t with = model->observerCount();
    frame.reset();
    EXPECT_EQ(model->observerCount(), with - 1);
    // Would call into the destroyed frame if its handlers had stayed.
    setDeviceState(5);
    setDeviceState(4);
    setDeviceState(0);
}

} // namespace
