// The log windows with what the data exchange and the charts give them: the
// heart-rate mini graph in its place, "Export to .ndf" through the Save-As
// answer, and "Send as email" with its private, short-lived attachment.
#include "common/modalpoller.h"
#include "exchange/fakeexchangedialogs.h"
#include "exchange/ndffilemanager.h"
#include "logwindowfixture.h"
#include "managers/applicationpath.h"
#include "platform/chart/chart.h"
#include "platform/qtexchangedialogs.h"
#include "platform/widgets/shapebutton.h"
#include "ui/charts/tlogminigraph.h"
#include "ui/logs/logfileactions.h"
#include "ui/logs/tlogdetails.h"
#include "ui/logs/tlogdetailsform.h"
#include "ui/logs/tlogvalactions.h"
#include "ui/logs/tlogvalhr.h"
#include "ui/logs/tlogvallaps.h"
#include "ui/logs/tlogvalnotes.h"
#include "ui/logs/tmanuallogdetails.h"
#include "ui/logs/tmanuallogvalgeneral.h"

#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QWindow>
#include <fstream>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <utility>

using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::time_type;
using Test::EventSpy;

namespace {

namespace fs = std::filesystem;

// The casts are needed because brace initialisation refuses to narrow an int to 16 bits. The last
// two fields stay zero, so starts are exact to the minute.
time_type actionsAt(int y, int mo, int d, int h, int mi) {
    return time_type{static_cast<std::int16_t>(y),
                     static_cast<std::int16_t>(mo),
                     static_cast<std::int16_t>(d),
                     static_cast<std::int16_t>(h),
                     static_cast<std::int16_t>(mi),
                     0,
                     0};
}

// The text comes back through a 4096-byte buffer and is read up to its first zero byte, which
// suits the short notes used here.
std::string textOf(ModelToolkit::ITextModel* model) {
    char buffer[4096];
    model->getText(buffer, sizeof buffer);
    return buffer;
}

// Every file under the folder, with a digest of its contents.
std::map<std::string, std::size_t> filesUnder(const fs::path& folder) {
    // Two of these maps are equal when the same paths hold contents with the same digests, so one
    // comparison catches a file that was added, removed or rewritten. Folders are not listed, so
    // creating an empty one makes no difference.
    std::map<std::string, std::size_t> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().string()] = std::hash<std::string>{}(Norvak::Test::readFile(e.path()));
    return files;
}

struct NameCase {
    time_type start;
    const char* name;
};

class MailFileNameTest : public ::testing::TestWithParam<NameCase> {};

// The start 2007-09-05 08:07 gives 2007_9_5_87: the minute follows the hour without a separator
// and without its leading zero. Midnight ends in 00, one digit for the hour and one for the
// minute.
TEST_P(MailFileNameTest, NumbersWithoutLeadingZerosAndHourAndMinuteRunTogether) {
    EXPECT_EQ(mailFileName(GetParam().start), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Starts, MailFileNameTest,
                         ::testing::Values(NameCase{actionsAt(2007, 9, 5, 8, 7), "2007_9_5_87.ndf"},
                                           NameCase{actionsAt(2008, 3, 1, 10, 5), "2008_3_1_105.ndf"},
                                           NameCase{actionsAt(2007, 9, 25, 14, 5), "2007_9_25_145.ndf"},
                                           NameCase{actionsAt(2024, 12, 31, 0, 0), "2024_12_31_00.ndf"},
                                           NameCase{actionsAt(2010, 10, 10, 23, 59), "2010_10_10_2359.ndf"}));

// Makes logs, opens their windows and reads exported files back. The data folder is moved to the
// test's own, and the file manager gets dialogs that record what was asked and give a prepared
// answer.
class LogFileActionsTest : public Test::LogWindowTest {
protected:
    void SetUp() override {
        LogWindowTest::SetUp();
        // The path is shared by the whole process, so the old one is kept here for TearDown to put
        // back.
        m_savedDataFolder = Storage::ApplicationPath::get();
        // The data folder, as the program sets it.
        Storage::ApplicationPath::set(dir.string());
        files = SwToolkit::TSingleton<NDFFileManager>::instance();
        ASSERT_NE(files, nullptr);
        files->setDialogs(&dialogs);
    }

    void TearDown() override {
        // The file manager is a singleton while dialogs belongs to this fixture, so the pointer
        // has to be taken back before the fixture is destroyed.
        files->setDialogs(nullptr);
        Storage::ApplicationPath::set(m_savedDataFolder);
        LogWindowTest::TearDown();
    }

    // A device log (or a manual one) at that start, with a name, laps and,
    // when asked, a minute of heart-rate samples.
    Log logAt(const time_type& start, int laps = 2, int samples = 60, int type = 0) {
        ICreateLog& creator = *users;
        Log log = creator.createLog(NewLogHeader{0, 0, 0, 0, start});
        EXPECT_NE(log, nullptr);
        // ASSERT macros work only in functions returning void, so a failed creation is reported by
        // the EXPECT above and handed on as null.
        if (!log)
            return nullptr;
        log->descriptiveLogName()->setText("Hill repeats");
        log->logType()->set(type);
        log->activityId()->set(1);
        log->duration()->set(1800.0);
        log->distance()->set(6000.0);
        log->avgHr()->set(145);
        log->maxHr()->set(172);
        log->logNotes()->setText("windy\nand cold");
        // The default two laps end at 900 and 1800 and cover 3000 each, which agrees with the
        // duration of 1800 and the distance of 6000 set above. With three laps the last one ends
        // at 2700.
        std::vector<TrainingLapData> list;
        for (int i = 0; i < laps; ++i)
            list.push_back(lap(900.0 * (i + 1), 900.0, 140 + i, 3000, 3000.0 / 900.0));
        log->laps()->set(list);
        // A count of zero stores an empty list, which together with zero laps gives a log with
        // nothing to draw.
        log->hrSamples()->set(std::vector<unsigned char>(static_cast<std::size_t>(samples), 150));
        EXPECT_TRUE(log->save());
        return log;
    }

    // What the data file carries of a log, to compare an export read back
    // (an import names the log after the file).
    static std::vector<std::string> carried(TrainingLog& log) {
        // Strings make a failed comparison readable: the start becomes "2007-9-5 8:7" and the
        // heart rates "145/172". A lap adds an entry of its own, so a lost lap also changes the
        // length. The samples are left out, so a match says nothing about them.
        std::vector<std::string> f;
        const time_type t = log.startTime()->get();
        f.push_back(std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) +
                    " " + std::to_string(t.hour) + ":" + std::to_string(t.minute));
        f.push_back(textOf(log.logNotes()));
        f.push_back(std::to_string(log.duration()->get()));
        f.push_back(std::to_string(log.distance()->get()));
        f.push_back(std::to_string(log.avgHr()->get()) + "/" + std::to_string(log.maxHr()->get()));
        for (const TrainingLapData& l : log.laps()->get())
            f.push_back(std::to_string(l.splitTime) + "," + std::to_string(l.avgHr) + "," +
                        std::to_string(l.distance));
        return f;
    }

    // Imports the file as a new log of a user of its own and answers what it holds.
    std::vector<std::string> readBack(const std::string& path) {
        // The new user starts without logs, so the one descriptor found after the import must be
        // the imported log and not the one it was exported from.
        openUser({activity(1, "Running", 255)});
        EXPECT_TRUE(users->getLogDescriptors().get().empty());
        files->importFile(path);
        const auto descriptors = users->getLogDescriptors().get();
        EXPECT_EQ(descriptors.size(), 1u);
        // The EXPECT above does not stop the function, and descriptors[0] on an empty list would
        // be out of range. The empty result returned instead cannot equal what carried() gives,
        // since that has at least five entries.
        if (descriptors.empty())
            return {};
        Log imported = SwToolkit::TSingleton<LogManager>::instance()->getLog(descriptors[0].logId);
        return imported ? carried(*imported) : std::vector<std::string>{};
    }

    TLogDetailsForm* openDetails(const Log& log) {
        auto* window = open<TLogDetailsForm>(log->logId()->get());
        EXPECT_NE(window, nullptr);
        return window;
    }

    // A mouse click does nothing on a disabled button, which is why the export and mail tests
    // assert isEnabled() first.
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    Norvak::Test::FakeExchangeDialogs dialogs;
    NDFFileManager* files = nullptr;

private:
    std::string m_savedDataFolder;
};

// ---- The mini graph ----

TEST_F(LogFileActionsTest, TheMiniGraphSitsCollapsedBetweenHeartRateAndLaps) {
    Log log = logAt(actionsAt(2024, 5, 6, 8, 0), 3, 600);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    // A screen with room for every frame.
    window->fitInto(QRect(0, 0, 1440, 2560));
    TLogDetails& details = *window->m_details;
    // The QPointer turns null when the graph is deleted, which is how the end of the test sees
    // that it went with its window.
    QPointer<TLogMiniGraph> graph = details.m_graph;
    ASSERT_FALSE(graph.isNull());
    EXPECT_EQ(graph->parentWidget(), details.pnlMidle);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_FALSE(graph->isExpanded());
    EXPECT_EQ(graph->height(), 25);
    // The log's samples and lap ends are its points.
    EXPECT_EQ(graph->Series1->count(), 600 + 3);
    EXPECT_LT(details.m_hr->y(), graph->y());
    EXPECT_LT(graph->y(), details.m_laps->y());
    EXPECT_LT(details.m_laps->y(), details.m_notes->y());

    // Its height counts like every frame's, and the window follows.
    const int collapsed = details.totalHeight();
    graph->ShowDetails();
    EXPECT_EQ(graph->height(), TLogMiniGraph::EXPANDED_HEIGHT);
    EXPECT_EQ(details.totalHeight(), collapsed - 25 + TLogMiniGraph::EXPANDED_HEIGHT);
    EXPECT_EQ(window->height(), details.totalHeight() + 30);
    // Clicking the title undoes ShowDetails(), so the sum and the window return to their earlier
    // heights. The window stays 30 taller than its frames in both states.
    QTest::mouseClick(graph->lblTitle, Qt::LeftButton);
    EXPECT_EQ(details.totalHeight(), collapsed);
    EXPECT_EQ(window->height(), collapsed + 30);

    // It goes with the window.
    window->QWidget::close();
    settle();
    EXPECT_TRUE(graph.isNull());
}

TEST_F(LogFileActionsTest, ALogWithNothingToDrawHasItsMiniGraphHidden) {
    Log log = logAt(actionsAt(2024, 5, 6, 8, 0), 0, 0);
    TLogDetailsForm* window = openDetails(log);
    ASSERT_NE(window, nullptr);
    TLogDetails& details = *window->m_details;
    // The graph object exists even with no samples and no laps, but it is hidden and must take no
    // height: the sum below, 730, has no 25 for it.
    ASSERT_NE(details.m_graph, nullptr);
    EXPECT_TRUE(details.m_graph->isHidden());
    // Frames: actions, general (expanded), heart rate, laps, notes (expanded).
    EXPECT_EQ(details.totalHeight(), 25 + 355 + 25 + 25 + 241 + 49 + 5 + 5);
    EXPECT_EQ(window->height(), details.totalHeight() + 30);
}

TEST_F(LogFileActionsTest, ANewManualLogHasNoMiniGraphASavedOneHasIt) {
    // The test gets no pointer from createManualLog(), so the new window is found as the one
    // top-level window of its type that was not there before.
    const QWidgetList before = QApplication::topLevelWidgets();
    windows->createManualLog();
    TfrmManualLogDetails* created = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<TfrmManualLogDetails*>(w); window && !before.contains(w))
            created = window;
    ASSERT_NE(created, nullptr);
    // For a log that has not been saved yet, the window leaves out both the graph and the actions
    // frame. The second half of the test opens the same kind of window on the saved log and finds
    // the graph.
    EXPECT_EQ(created->m_details->m_graph, nullptr);
    EXPECT_EQ(created->m_details->m_actions, nullptr);
    click(created->m_details->btnSave);
    settle();

    const auto descriptors = users->getLogDescriptors().get();
    ASSERT_EQ(descriptors.size(), 1u);
    Log log = SwToolkit::TSingleton<LogManager>::instance()->getLog(descriptors[0].logId);
    ASSERT_NE(log, nullptr);
    // Without samples or laps the graph would be hidden, as in the test before. This log gets no
    // laps, so its points are the 120 samples alone.
    log->hrSamples()->set(std::vector<unsigned char>(120, 140));
    ASSERT_TRUE(log->save());
    auto* window = open<TfrmManualLogDetails>(log->logId()->get());
    ASSERT_NE(window, nullptr);
    window->fitInto(QRect(0, 0, 1440, 2560));
    TManualLogDetails& details = *window->m_details;
    ASSERT_NE(details.m_graph, nullptr);
    EXPECT_EQ(details.m_graph->parentWidget(), details.pnlMidle);
    EXPECT_TRUE(details.m_graph->isVisible());
    EXPECT_EQ(details.m_graph->height(), 25);
    EXPECT_EQ(details.m_graph->Series1->count(), 120);
    EXPECT_LT(details.m_hr->y(), details.m_graph->y());
    EXPECT_LT(details.m_graph->y(), details.m_notes->y());
    // Actions 25, general 395, heart rate 25, graph 25, notes 241, top, margins.
    EXPECT_EQ(details.totalHeight(), 25 + 395 + 25 + 25 + 241 + 49 + 5 + 5);
    EXPECT_EQ(window->height(), details.totalHeight() + 30);
}

// ---- Export and mail ----

enum class Window { Details, Manual };

struct ExportCase {
    const char* name;
    Window kind;
};

// Runs its tests once for each kind of log window. The parameter comes through WithParamInterface
// because the base fixture is already a gtest Test, and TestWithParam would bring in a second one.
class LogExportTest : public LogFileActionsTest, public ::testing::WithParamInterface<ExportCase> {
protected:
    // The window of the log and its actions frame, opened.
    TLogValActions* actionsOf(const Log& log) {
        TLogValActions* actions = nullptr;
        if (GetParam().kind == Window::Details) {
            if (auto* window = openDetails(log))
                actions = window->m_details->m_actions;
        } else if (auto* window = open<TfrmManualLogDetails>(log->logId()->get())) {
            actions = window->m_details->m_actions;
        }
        // The frame opens collapsed, counted as 25 in the sums above, and the tests click its
        // buttons with the mouse, so it is expanded first.
        if (actions)
            actions->ShowDetails();
        return actions;
    }
    // The type given to logAt() has to match the window that actionsOf() opens: 1 for a manual
    // log, 0 for a device log.
    int logType() const { return GetParam().kind == Window::Manual ? 1 : 0; }
};

TEST_P(LogExportTest, ExportWritesWhereTheSaveAsAnswerSaysAndReadsBack) {
    Log log = logAt(actionsAt(2007, 9, 5, 8, 7), 2, 60, logType());
    // Taken now, because the log is released before the exported file is read back.
    const std::vector<std::string> expected = carried(*log);
    TLogValActions* actions = actionsOf(log);
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->btnExport->isEnabled());
    // Cancelled: nothing is written.
    click(actions->btnExport);
    // The question carries the suggested file name, which is the log's name with .ndf added. No
    // answer has been prepared yet, and that counts as a cancel.
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{"export Hill repeats.ndf"});
    const auto untouched = filesUnder(dir);

    fs::create_directories(dir / "out");
    dialogs.exportAnswer = (dir / "out" / "hill.ndf").string();
    click(actions->btnExport);
    ASSERT_TRUE(fs::exists(dialogs.exportAnswer));
    EXPECT_NE(Norvak::Test::readFile(dialogs.exportAnswer).find("NAME=Hill repeats\r\n"), std::string::npos);
    auto now = filesUnder(dir);
    // With the one expected file taken out, the folder must match the snapshot, so the export
    // neither left other files behind nor touched existing ones. The new "out" folder does not
    // show up, as the snapshots list files only.
    now.erase(dialogs.exportAnswer);
    EXPECT_EQ(now, untouched);
    EXPECT_TRUE(popups.shown.empty());
    // The log and its windows are let go before readBack() changes the user, so what is compared
    // comes from the file.
    log.reset();
    windows->closeAllWindows();
    settle();
    EXPECT_EQ(readBack(dialogs.exportAnswer), expected);
}

// The log windows stay on top of the others: a save dialog of nobody's
// opened beneath the window that asked, and the program waited for it unseen.
TEST_P(LogExportTest, TheSaveDialogStandsOverTheLogWindow) {
    Log log = logAt(actionsAt(2007, 9, 5, 8, 7), 2, 60, logType());
    TLogValActions* actions = actionsOf(log);
    ASSERT_NE(actions, nullptr);
    QWidget* window = actions->window();
    ASSERT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    Platform::QtExchangeDialogs asking(QString::fromStdString(dir.string()),
                                       QString::fromStdString((dir / "settings.ini").string()));
    // The owner, stacking and modality checked below belong to a real dialog window, so the
    // recording fake is replaced for this test.
    files->setDialogs(&asking);
    QString title;
    QWidget* owner = nullptr;
    const QWindow* above = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    // The click below does not return while the dialog is open, so the poller has to exist
    // beforehand and look at the dialog from inside that wait. The values are copied out because
    // the dialog may be gone once the click returns.
    const Norvak::Test::ModalPoller answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        title = dialog->windowTitle();
        owner = dialog->parentWidget();
        // A widget has no window handle until its native window exists. The transient parent is
        // what tells the window system which window the dialog must stay above.
        above = dialog->windowHandle() ? dialog->windowHandle()->transientParent() : nullptr;
        modality = dialog->windowModality();
        // Rejecting counts as a cancel, which ends the wait without writing a file.
        dialog->reject();
        return true;
    });
    click(actions->btnExport);
    EXPECT_EQ(title, "Save file as...");
    EXPECT_EQ(owner, window);
    EXPECT_EQ(above, window->windowHandle());
    EXPECT_EQ(modality, Qt::ApplicationModal);
}

// A change of user closes every log window, also one with a dialog open
// over it: the dialog goes with its window, once, and the command that
// opened it ends unanswered. A dialog on the stack was deleted twice.
TEST_P(LogExportTest, AWindowThatClosesUnderItsDialogTakesItAlongOnce) {
    Log log = logAt(actionsAt(2007, 9, 5, 8, 7), 2, 60, logType());
    TLogValActions* actions = actionsOf(log);
    ASSERT_NE(actions, nullptr);
    QPointer<QWidget> window = actions->window();
    Platform::QtExchangeDialogs asking(QString::fromStdString(dir.string()),
                                       QString::fromStdString((dir / "settings.ini").string()));
    files->setDialogs(&asking);
    struct Opener {
        const char* what;
        std::function<void()> open;
    };
    // The window's frames, of either kind of window.
    const auto framesOf = [](QWidget* w) -> std::pair<TLogValActions*, TLogMiniGraph*> {
        if (auto* details = dynamic_cast<TLogDetailsForm*>(w))
            return {details->m_details->m_actions, details->m_details->m_graph};
        if (auto* manual = dynamic_cast<TfrmManualLogDetails*>(w))
            return {manual->m_details->m_actions, manual->m_details->m_graph};
        return {nullptr, nullptr};
    };
    // Both lambdas hold window by reference and look up its frames when they run, so the second
    // opener works on the window reopened for its round and not on the one that was closed.
    const std::vector<Opener> openers = {
        {"save dialog",
         [&] {
             if (TLogValActions* frame = framesOf(window).first)
                 click(frame->btnExport);
         }},
        {"graph window",
         [&] {
             if (TLogMiniGraph* graph = framesOf(window).second) {
                 graph->ShowDetails();
                 click(graph->btnDetailGraph);
             }
         }},
    };
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.what);
        // The first round ends with the window deleted, so the next one opens it again from the
        // log, which the test still holds.
        if (!window) {
            auto* again = actionsOf(log);
            ASSERT_NE(again, nullptr);
            window = again->window();
        }
        // Without a graph the second opener would do nothing and no modal window would appear. The
        // 60 samples given to logAt() provide for it.
        ASSERT_NE(framesOf(window).second, nullptr);
        QPointer<QWidget> dialog;
        const Norvak::Test::ModalPoller closeAll([&](QWidget* modal) {
            dialog = modal;
            // Qt deletes a child together with its parent, so the dialog can go with the log
            // window only if its parent lies in that window.
            EXPECT_EQ(modal->parentWidget() ? modal->parentWidget()->window() : nullptr, window.data());
            // This closes the owner while the command that opened the dialog is still waiting
            // further down the stack. That command must then return normally although its window
            // and dialog are gone.
            windows->closeAllWindows();
            return true;
        });
        opener.open();
        settle();
        // dialog would also be null if nothing had ever opened, so done() is needed to show that
        // the poller did meet a modal window.
        EXPECT_TRUE(closeAll.done());
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // asking is destroyed when the test body ends, so the fixture's own dialogs go back in first.
    files->setDialogs(&dialogs);
}

TEST_P(LogExportTest, MailAttachesAPrivateCopyThatIsGoneAfterwards) {
    Log log = logAt(actionsAt(2008, 3, 1, 10, 5), 2, 60, logType());
    const std::vector<std::string> expected = carried(*log);
    // A file of the user's under the attachment's name stays as it is.
    const fs::path mine = dir / "2008_3_1_105.ndf";
    // The temporary stream closes at the end of this statement, so the four bytes are on disk
    // before the snapshot below is taken.
    std::ofstream(mine, std::ios::binary) << "mine";
    TLogValActions* actions = actionsOf(log);
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->btnEmail->isEnabled());
    const auto before = filesUnder(dir);

    std::string attachment;
    std::string bytes;
    int mode = 0;
    // The attachment exists only while the event is being handled, so its bytes and its folder's
    // mode are read in here. A failing ASSERT leaves just this lambda, and the checks after the
    // click still run.
    EventSpy<SendEmailData> mail([&](const SendEmailData& data) {
        ASSERT_EQ(data.attachments.size(), 1u);
        attachment = data.attachments[0];
        bytes = Norvak::Test::readFile(attachment);
        // The struct keyword is required because stat is also the name of the function called on
        // the next line.
        struct stat info {};
        ASSERT_EQ(::stat(fs::path(attachment).parent_path().c_str(), &info), 0);
        // The mask drops the file type and keeps the permission bits. The 0700 expected below
        // means that the owner alone may list or enter the folder.
        mode = static_cast<int>(info.st_mode & 0777);
    });
    click(actions->btnEmail);
    ASSERT_EQ(mail.count, 1);
    // Mailing asks for no file name: the name comes from the log's start, 2008-03-01 10:05, and
    // serves as both subject and file name.
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(mail.values[0].subject, "2008_3_1_105.ndf");
    EXPECT_TRUE(mail.values[0].recipients.empty());
    EXPECT_EQ(fs::path(attachment).filename(), "2008_3_1_105.ndf");
    EXPECT_NE(bytes.find("NAME=Hill repeats\r\n"), std::string::npos);
    EXPECT_EQ(mode, 0700);
    // The closing slash keeps a neighbour from matching: without it, a folder "ab" would seem to
    // lie inside "a". The weakly_canonical form also works for the attachment, which no longer
    // exists at this point.
    const std::string data = fs::weakly_canonical(dir).string() + "/";
    // rfind with position 0 looks only at the start of the string, so a result of 0 would mean
    // that the attachment lay inside the data folder.
    EXPECT_NE(fs::weakly_canonical(attachment).string().rfind(data, 0), 0u) << attachment;
    EXPECT_FALSE(fs::exists(attachment));
    EXPECT_FALSE(fs::exists(fs::path(attachment).parent_path()));
    // The user's own file of the same name is part of this comparison, so it also shows that the
    // attachment was not written over it.
    EXPECT_EQ(filesUnder(dir), before);
    EXPECT_EQ(Norvak::Test::readFile(mine), "mine");

    // What was attached is the log.
    fs::create_directories(dir / "copy");
    const fs::path copy = dir / "copy" / "mailed.ndf";
    // readBack() needs a path, and the attachment is already deleted, so the bytes kept by the spy
    // are written to a new file.
    std::ofstream(copy, std::ios::binary) << bytes;
    log.reset();
    windows->closeAllWindows();
    settle();
    EXPECT_EQ(readBack(copy.string()), expected);
}

// The last argument names the runs after the window, as in
// Windows/LogExportTest.TheSaveDialogStandsOverTheLogWindow/Manual, where gtest would otherwise
// number them. These names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Windows, LogExportTest,
                         ::testing::Values(ExportCase{"Details", Window::Details},
                                           ExportCase{"Manual", Window::Manual}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
