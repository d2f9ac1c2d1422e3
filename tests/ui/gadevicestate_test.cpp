/*
 * Checks how GADeviceState turns the device-state value into a label text, runs the handlers of
 * the value's group and writes lines for download progress. The value sits in the selection model
 * of the PresentationManager singleton, which outlives a test, so the fixture selects 0 before and
 * after each one. A test drives its displays by selecting a value in that model or by publishing a
 * DeviceProgress, and reads the labels straight afterwards. The step that follows a finished
 * download comes from a timer, so it needs the event loop to run.
 */
#include "managers/deviceevents.h"
#include "managers/presentationmanager.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "ui/main/gadevicestate.h"
#include "uitestapp.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

using namespace Norvak;
using namespace Norvak::Training;
using namespace std::chrono_literals;

namespace {

using Group = GADeviceState::Group;
using Handler = GADeviceState::Handler;
using Target = GADeviceState::Target;

ModelToolkit::ISelectionModel* deviceStateModel() {
    return SwToolkit::TSingleton<PresentationManager>::instance()->getDeviceState();
}

void setDeviceState(int value) {
    deviceStateModel()->select(value);
}

// Building the event is what publishes it, and the observers have run by the time this returns.
// The event refers to the local progress, which is gone after the call. A nonzero notStored brings
// the error number ENOSPC with it, and 0 leaves the error at 0.
void publishProgress(DownloadState state, std::uint32_t current, std::uint32_t total,
                     std::uint32_t notStored = 0) {
    DeviceProgress progress{state, current, total, false, notStored, notStored != 0 ? ENOSPC : 0};
    SwToolkit::TValueEvent<DeviceProgress&> event(progress);
}

// Records which of its members ran, in order.
struct Recorder {
    std::vector<std::string> calls;
    void waiting() { calls.push_back("waiting"); }
    void connect() { calls.push_back("connect"); }
    void busy() { calls.push_back("busy"); }
    void other() { calls.push_back("other"); }
};

// The labels are members so that they outlive the displays, which are locals of the test bodies.
// Without the reset to 0, a value left by one test would be the starting value of the next.
class GADeviceStateTest : public Test::UiTest {
protected:
    void SetUp() override { setDeviceState(0); }
    void TearDown() override { setDeviceState(0); }

    QLabel panelLabel;
    QLabel statusLabel;
};

struct StateRow {
    int value;
    const char* text;
    // Compared with the strings that Recorder pushes, so the spelling must match its members.
    const char* group; // the group whose handler runs, or "" for none
};

// Covers the values 0 to 11. The text alone does not tell the group: 1 and 6 both read
// "Communication failure", but only 6 runs the connect handlers.
const StateRow STATE_ROWS[] = {
    {0, "Plug in vrex to PC", "waiting"},    {1, "Communication failure", ""},
    {2, "Accept incoming conn.", ""},        {3, "Downloading settings", "busy"},
    {4, "Downloading Logs", "busy"},         {5, "Waiting for connection", "connect"},
    {6, "Communication failure", "connect"}, {7, "Connection cancelled", ""},
    {8, "Transfer Completed", ""},           {9, "Waiting for Heart Rate", "connect"},
    {10, "Receiving Heart Rate", "busy"},    {11, "Initializing PC Vrex...", "waiting"},
};

// Two displays observe the same model, but only the panel has handlers, so the recorder holds
// calls of that one display.
TEST_F(GADeviceStateTest, EachValueShowsItsTextOnBothTargetsAndRunsItsGroup) {
    GADeviceState panel(&panelLabel, Target::Panel);
    GADeviceState status(&statusLabel, Target::StatusPanel);
    Recorder rec;
    panel.addHandler(Group::Waiting, Handler::bind<&Recorder::waiting>(&rec));
    panel.addHandler(Group::Connect, Handler::bind<&Recorder::connect>(&rec));
    panel.addHandler(Group::Busy, Handler::bind<&Recorder::busy>(&rec));

    for (const StateRow& row : STATE_ROWS) {
        SCOPED_TRACE(row.value);
        // Start from a value of no group so that every row is a change.
        setDeviceState(row.value == 1 ? 2 : 1);
        // Drops what the step to the starting value recorded, so that the list holds the calls of
        // the row's own change.
        rec.calls.clear();
        setDeviceState(row.value);
        EXPECT_EQ(panelLabel.text(), QString::fromUtf8(row.text));
        EXPECT_EQ(statusLabel.text(), QString::fromUtf8(row.text));
        EXPECT_EQ(panel.text(), QString::fromUtf8(row.text));
        if (*row.group == '\0') {
            EXPECT_TRUE(rec.calls.empty());
        } else {
            // The loop below would pass on an empty list, so a handler that did not run has to be
            // caught here.
            ASSERT_FALSE(rec.calls.empty());
            for (const std::string& call : rec.calls)
                EXPECT_EQ(call, row.group);
        }
    }
}

struct ProgressRow {
    DownloadState state;
    std::uint32_t current;
    std::uint32_t total;
    const char* text; // nullptr: the line stays as it was
    bool completes;
    // Stands last with a default so that rows without lost logs can leave it out.
    std::uint32_t notStored = 0;
};

// For Finished the second number counts corrupted logs and is no total: 14 and 1 give "14 new
// logs. 1 corrupted.", while Reading shows 3 and 15 as "3/15". Counts of zero corrupted or not
// stored logs add no sentence, but zero new logs are still told.
const ProgressRow PROGRESS_ROWS[] = {
    {DownloadState::Reading, 3, 15, "Downloading Logs 3/15", false},
    {DownloadState::Finished, 12, 0, "Completed: 12 new logs.", true},
    {DownloadState::Finished, 14, 1, "Completed: 14 new logs. 1 corrupted.", true},
    {DownloadState::Finished, 9, 3, "Completed: 9 new logs. 3 corrupted.", true},
    {DownloadState::Finished, 0, 0, "Completed: 0 new logs.", true},
    {DownloadState::Finished, 11, 0, "Completed: 11 new logs. 4 not stored.", true, 4},
    {DownloadState::Finished, 9, 1, "Completed: 9 new logs. 1 corrupted. 2 not stored.", true, 2},
    {DownloadState::DeviceError, 2, 15, nullptr, false, 1},
    {DownloadState::Stopped, 0, 0, "Connection cancelled", false},
    {DownloadState::DeviceError, 2, 15, nullptr, false},
    {DownloadState::Requested, 0, 0, nullptr, false},
    {DownloadState::None, 0, 0, nullptr, false},
};

TEST_F(GADeviceStateTest, ProgressWritesItsLineWithoutChangingTheValue) {
    for (const ProgressRow& row : PROGRESS_ROWS) {
        SCOPED_TRACE(static_cast<int>(row.state));
        // Value 3 is set before the displays are built, so they begin with "Downloading settings",
        // the text expected where a row has none of its own. New displays for each row also keep a
        // pending completion from reaching the next row.
        setDeviceState(3);
        GADeviceState panel(&panelLabel, Target::Panel);
        GADeviceState status(&statusLabel, Target::StatusPanel);
        publishProgress(row.state, row.current, row.total, row.notStored);
        const QString expected =
            row.text ? QString::fromUtf8(row.text) : QStringLiteral("Downloading settings");
        EXPECT_EQ(panelLabel.text(), expected);
        EXPECT_EQ(statusLabel.text(), expected);
        // A progress line is text over an unchanged value, so the model must still hold 3 even
        // after Finished.
        EXPECT_EQ(deviceStateModel()->selected(), 3);
        EXPECT_EQ(panel.completionPending(), row.completes);
        EXPECT_EQ(status.completionPending(), row.completes);
    }
}

// Uses the default delay of the constructor, where the next test passes 50 ms to see the end of
// it.
TEST_F(GADeviceStateTest, CompletionTextStaysFiveSecondsByDefault) {
    EXPECT_EQ(GADeviceState::COMPLETION_DELAY, 5000ms);
    setDeviceState(4);
    GADeviceState status(&statusLabel, Target::StatusPanel);
    publishProgress(DownloadState::Finished, 12, 0);
    // Whatever was posted runs; the five-second timer cannot have fired.
    QCoreApplication::processEvents();
    EXPECT_TRUE(status.completionPending());
    EXPECT_EQ(statusLabel.text(), QStringLiteral("Completed: 12 new logs."));
    EXPECT_EQ(deviceStateModel()->selected(), 4);
}

TEST_F(GADeviceStateTest, CompletionTurnsIntoTransferCompletedOnEveryDisplay) {
    setDeviceState(4);
    GADeviceState panel(&panelLabel, Target::Panel, 50ms);
    GADeviceState status(&statusLabel, Target::StatusPanel, 50ms);
    // One event reaches both displays. When a delay ends, the shared model goes to 8, and that
    // change gives both labels the text of value 8.
    publishProgress(DownloadState::Finished, 12, 0);
    EXPECT_EQ(panelLabel.text(), QStringLiteral("Completed: 12 new logs."));
    EXPECT_TRUE(Norvak::Test::processUntil([] { return deviceStateModel()->selected() == 8; }));
    EXPECT_EQ(panelLabel.text(), QStringLiteral("Transfer Completed"));
    EXPECT_EQ(statusLabel.text(), QStringLiteral("Transfer Completed"));
    // Each display has a pending flag of its own, so the value can be 8 already while one of them
    // is still pending.
    EXPECT_TRUE(Norvak::Test::processUntil(
        [&] { return !panel.completionPending() && !status.completionPending(); }));
}

TEST_F(GADeviceStateTest, HandlersAreKeptOnceInOrderAndRemovedSingly) {
    GADeviceState display(&statusLabel, Target::StatusPanel);
    Recorder rec;
    Recorder second;
    // Kept in variables because the same handler is added twice and later removed: handlers are
    // equal when both object and member are equal.
    const Handler waiting = Handler::bind<&Recorder::waiting>(&rec);
    const Handler other = Handler::bind<&Recorder::other>(&rec);
    display.addHandler(Group::Waiting, waiting);
    display.addHandler(Group::Waiting, Handler::bind<&Recorder::waiting>(&second));
    // Adding an equal handler again changes nothing, neither the number of its runs nor its place
    // before the others.
    display.addHandler(Group::Waiting, waiting);
    display.addHandler(Group::Waiting, other);
    // The same member of another object, and another member of the same
    // object, are different handlers.
    EXPECT_FALSE(waiting == Handler::bind<&Recorder::waiting>(&second));
    EXPECT_FALSE(waiting == other);

    // Called directly, with the value still 0 from SetUp, so the Waiting handlers run without any
    // change in the model.
    display.deviceStateChanged();
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"waiting", "other"}));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"waiting"}));

    // Not in the group: nothing happens.
    display.removeHandler(Group::Busy, waiting);
    display.removeHandler(Group::Waiting, Handler::bind<&Recorder::busy>(&rec));
    rec.calls.clear();
    display.deviceStateChanged();
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"waiting", "other"}));

    // Takes out this one handler. The equal member bound to the other recorder stays, as does the
    // other member of this recorder.
    display.removeHandler(Group::Waiting, waiting);
    rec.calls.clear();
    second.calls.clear();
    display.deviceStateChanged();
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"other"}));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"waiting"}));
}

TEST_F(GADeviceStateTest, DisplayBuiltDuringADownloadShowsItsTextButRunsNoHandler) {
    setDeviceState(3);
    Recorder rec;
    // Built after the value is 3: the constructor writes the text, and adding a handler later does
    // not run it for a value that is already there.
    GADeviceState display(&panelLabel, Target::Panel);
    display.addHandler(Group::Busy, Handler::bind<&Recorder::busy>(&rec));
    EXPECT_EQ(panelLabel.text(), QStringLiteral("Downloading settings"));
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(GADeviceStateTest, ALabelDestroyedFirstIsNoLongerWritten) {
    auto label = std::make_unique<QLabel>();
    GADeviceState display(label.get(), Target::Panel);
    // The display outlives its label here. Both ways of changing the text follow, a new value and
    // a progress line, and neither may write through the dead label.
    label.reset();
    setDeviceState(5);
    publishProgress(DownloadState::Reading, 1, 2);
    // The display keeps the text itself, so text() goes on changing without a label.
    EXPECT_EQ(display.text(), QStringLiteral("Downloading Logs 1/2"));
}

TEST_F(GADeviceStateTest, DestroyedDisplayNoLongerObserves) {
    // The observer count is read from the concrete model class, hence the cast. A null result ends
    // the test before it is used.
    auto* model = dynamic_cast<ModelToolkit::TSelectionModelAbs<>*>(deviceStateModel());
    ASSERT_NE(model, nullptr);
    // Counts are compared with those found at the start and not with 0, since the model and the
    // publisher are shared by the process and may have other observers.
    const std::size_t before = model->observerCount();
    const std::size_t progressBefore = SwToolkit::TValueEvent<DeviceProgress&>::publisher().count();
    {
        // Lives in a block of its own so that its destructor runs before the last two checks.
        GADeviceState display(&statusLabel, Target::StatusPanel);
        EXPECT_EQ(model->observerCount(), before + 1);
        EXPECT_EQ(SwToolkit::TValueEvent<DeviceProgress&>::publisher().count(), progressBefore + 1);
    }
    EXPECT_EQ(model->observerCount(), before);
    EXPECT_EQ(SwToolkit::TValueEvent<DeviceProgress&>::publisher().count(), progressBefore);
}

} // namespace
