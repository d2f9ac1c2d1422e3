// The program as a person meets it: the real main window on its first start,
// the welcome view, the connect guide, and a download started by the wrist
// unit's button, followed on the status bar.
#include "downloadfixture.h"

#include "managers/presentationmanager.h"
#include "sim/q5q7unit.h"
#include "ui/main/fraconnect.h"
#include "ui/main/ttfrawelcome.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace Norvak::Training {
namespace {

using namespace DownloadFixture;
using Norvak::Test::EventSpy;
using Norvak::Test::processUntil;
using Sim::Q5Q7AntUnit;
using Sim::seriesLog;
using Config = Sim::Q5Q7Unit::Config;
using MainView = ModelToolkit::IValueModel<PresentationManager::MainVStat>;

PresentationManager* presentation() {
    return TSingleton<PresentationManager>::instance();
}

template <class T = QWidget> T* named(const char* name) {
    return DownloadEnvironment::window().findChild<T*>(QLatin1String(name));
}

// What a person would have read, in order: every new line of the status
// bar's device-state panel, the views that showed ("view N"), the pairing
// question and its answer.
class Watcher final : public ModelToolkit::ISelectionModel::Observer, public MainView::Observer {
public:
    Watcher() {
        // Attached after the window's own display, so the panel is written first.
        presentation()->getDeviceState()->attach(this);
        presentation()->getMainView()->attach(this);
        m_questions.setInterval(20);
        QObject::connect(&m_questions, &QTimer::timeout, [this] { answerQuestion(); });
        m_questions.start();
    }
    ~Watcher() {
        presentation()->getMainView()->detach(this);
        presentation()->getDeviceState()->detach(this);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    void notify(const ModelToolkit::ISelectionModel::Event&) override { readPanel(); }
    void notify(const MainView::Event&) override {
        seen.push_back("view " + std::to_string(static_cast<int>(presentation()->getMainView()->get())));
    }

    // The button that answers the pairing question.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    std::vector<std::string> seen;
    // Whether the connect guide's Close could be clicked while logs were read.
    std::set<bool> closeWhileReading;

    bool saw(const std::string& line) const {
        return std::find(seen.begin(), seen.end(), line) != seen.end();
    }
    // The lines appear in this order, others between them allowed.
    bool sawInOrder(const std::vector<std::string>& lines) const {
        auto at = seen.begin();
        for (const std::string& line : lines) {
            at = std::find(at, seen.end(), line);
            if (at == seen.end())
                return false;
            ++at;
        }
        return true;
    }
    std::string list() const {
        std::string out;
        for (const std::string& line : seen)
            out += "\n  " + line;
        return out;
    }

private:
    void readPanel() {
        const QString text = named<QLabel>("deviceStatePanel")->text();
        if (seen.empty() || seen.back() != text.toStdString())
            seen.push_back(text.toStdString());
    }
    void onProgress(const DeviceProgress& progress) {
        readPanel();
        if (progress.state == DownloadState::Reading) {
            if (const auto* close = named<QPushButton>("btnClose2"))
                closeWhileReading.insert(close->isEnabled());
        }
    }
    void answerQuestion() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->button(answer))
            return;
        seen.push_back(answer == QMessageBox::Ok ? "question: OK" : "question: Cancel");
        box->button(answer)->click();
    }

    EventSpy<DeviceProgress&> m_progress{[this](const DeviceProgress& p) { onProgress(p); }};
    QTimer m_questions;
};

// The receiver is plugged in only when the test says so.
class FirstStartTest : public ReceiverTest {
protected:
    void SetUp() override { ASSERT_TRUE(m_receiver.start()); }
    void plugIn() { m_ports.set(USB_RECEIVER + "=" + m_receiver.devicePath()); }

    static bool viewIs(PresentationManager::MainVStat view) {
        return presentation()->getMainView()->get() == view;
    }
    static std::size_t storedLogs(const std::string& user) {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(fs::path(DownloadEnvironment::folder()) / user))
            n += entry.path().extension() == ".dat";
        return n;
    }
};

TEST_F(FirstStartTest, ANewAthleteDownloadsTheLogsOfTheUnit) {
    ASSERT_TRUE(DownloadEnvironment::users().empty());
    Watcher watcher;
    Q5Q7AntUnit& unit = attach(Config::q7(Sim::NEW_UNIT));
    for (unsigned k = 0; k < 15; ++k)
        ASSERT_TRUE(unit.unit().addLog(seriesLog(k, 2030, false))) << k;

    // The splash first, then the welcome view, as there is no user.
    EXPECT_TRUE(viewIs(PresentationManager::Splash));
    EXPECT_TRUE(named("pnlSplash")->isVisible());
    ASSERT_TRUE(processUntil([] { return viewIs(PresentationManager::Welcome); })) << watcher.list();
    EXPECT_TRUE(named("pnlWelcome")->isVisible());

    auto* name = named<QLineEdit>("edtUserName");
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("Anna"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(DownloadEnvironment::users(), (std::vector<std::string>{"Norvak", "Anna"}));
    ASSERT_TRUE(processUntil([] { return viewIs(PresentationManager::Connect); })) << watcher.list();
    EXPECT_TRUE(named("pnlConnect")->isVisible());

    // The receiver goes in: the guide moves on to its second step.
    plugIn();
    ASSERT_TRUE(processUntil([&] { return watcher.saw("Waiting for connection"); })) << watcher.list();
    const auto* plugInStep = dynamic_cast<TPicturePanel*>(
        named<QWidget>("TTfraConnect")->findChild<QWidget*>(QStringLiteral("pnlPlugIn")));
    ASSERT_NE(plugInStep, nullptr);
    EXPECT_TRUE(plugInStep->greyscale());

    // The button is pressed while the program waits in the background: it
    // cannot tell whether the unit is the new athlete's, so it asks.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    m_receiver.pressButton();
    ASSERT_TRUE(processUntil([&] { return watcher.saw("Transfer Completed"); })) << watcher.list();
    EXPECT_TRUE(watcher.sawInOrder({"Initializing PC Vrex...", "Waiting for connection",
                                    "Downloading settings", "question: OK", "Downloading Logs 3/15",
                                    "Completed: 15 new logs.", "Transfer Completed"}))
        << watcher.list();
    // The calendar shows with the end of the download, before the line turns.
    EXPECT_TRUE(watcher.sawInOrder({"Downloading Logs 15/15", "view 0", "Transfer Completed"}))
        << watcher.list();
    EXPECT_TRUE(named("pnlMain")->isVisible());
    EXPECT_EQ(storedLogs("Anna"), 15u);
    EXPECT_EQ(watcher.closeWhileReading, std::set<bool>{false});
}

// Every device-state line a person can see at once (the status bar, the
// tools bar, the connect guide) reads the same after each change of the link.
// Compared once the change's publication is over: a view it brings up builds
// its display in the middle of it.
class SameLineEverywhere final : public ModelToolkit::ISelectionModel::Observer {
public:
    SameLineEverywhere() { presentation()->getDeviceState()->attach(this); }
    ~SameLineEverywhere() { presentation()->getDeviceState()->detach(this); }
    SameLineEverywhere(const SameLineEverywhere&) = delete;
    SameLineEverywhere& operator=(const SameLineEverywhere&) = delete;

    void notify(const ModelToolkit::ISelectionModel::Event&) override { compareSoon(); }
    void compareSoon() {
        QTimer::singleShot(0, &m_context, [this] { compare(); });
    }
    void compare() {
        const QString bar = named<QLabel>("deviceStatePanel")->text();
        for (const QLabel* line :
             DownloadEnvironment::window().findChildren<QLabel*>(QStringLiteral("pnlDeviceState")))
            if (line->isVisible() && line->text() != bar)
                differences.push_back(line->parentWidget()->objectName().toStdString() + ": \"" +
                                      line->text().toStdString() + "\" under \"" + bar.toStdString() + "\"");
    }

    std::vector<std::string> differences;

private:
    QObject m_context;
    EventSpy<DeviceProgress&> m_progress{[this](const DeviceProgress&) { compareSoon(); }};
};

// The guide's active step: 1 or 2, 0 when its labels and pictures disagree.
int guideStep() {
    auto* guide = named<QWidget>("TTfraConnect");
    const auto* plugIn = guide->findChild<TPicturePanel*>(QStringLiteral("pnlPlugIn"));
    const auto* connect = guide->findChild<TPicturePanel*>(QStringLiteral("pnlConnect"));
    const auto* first = guide->findChild<QLabel*>(QStringLiteral("lblPlugIn"));
    const auto* second = guide->findChild<QLabel*>(QStringLiteral("lblConnect"));
    if (!plugIn || !connect || !first || !second)
        return 0;
    if (!plugIn->greyscale() && connect->greyscale() && first->isEnabled() && !second->isEnabled())
        return 1;
    if (plugIn->greyscale() && !connect->greyscale() && !first->isEnabled() && second->isEnabled())
        return 2;
    return 0;
}

// The unit's button while the welcome view shows, before the first user
// exists: nobody could own its logs yet. The press is kept while the unit
// stays on the link, and its download runs once the person has made the
// first user, whichever way; nothing says that settings are being read
// before they are.
struct FirstUserRow {
    const char* name;
    bool save;       // Save with the name "Anna"; otherwise Cancel, which makes the example user
    bool unitLeaves; // the unit leaves the link before the user is made
    const char* owner;
    std::size_t logs;               // stored for the owner
    std::vector<std::string> views; // shown from the press on
};

void PrintTo(const FirstUserRow& row, std::ostream* out) {
    *out << row.name;
}

class PressBeforeTheFirstUserTest : public FirstStartTest,
                                    public ::testing::WithParamInterface<FirstUserRow> {};

TEST_P(PressBeforeTheFirstUserTest, ThePressIsTakenOnceTheFirstUserExists) {
    const FirstUserRow& row = GetParam();
    ASSERT_TRUE(DownloadEnvironment::users().empty());
    Watcher watcher;
    Q5Q7AntUnit& unit = attach(Config::q7(Sim::NEW_UNIT));
    ASSERT_TRUE(unit.unit().addLog(seriesLog(0, 2070, false)));
    ASSERT_TRUE(processUntil([] { return viewIs(PresentationManager::Welcome); })) << watcher.list();
    plugIn();
    ASSERT_TRUE(processUntil([&] { return watcher.saw("Waiting for connection"); })) << watcher.list();

    const std::size_t pressedAt = watcher.seen.size();
    m_receiver.pressButton();
    ASSERT_TRUE(processUntil([&] { return hasRun({3}); })) << codes();
    // The unit stays on the link while the person types a name.
    Norvak::Test::processFor(300ms);
    EXPECT_EQ(m_progress.count, 0) << watcher.list();
    EXPECT_TRUE(viewIs(PresentationManager::Welcome)) << watcher.list();
    EXPECT_EQ(named<QLabel>("deviceStatePanel")->text().toStdString(), "Waiting for connection");
    if (row.unitLeaves) {
        m_receiver.setUnitPresent(false);
        ASSERT_TRUE(processUntil([&] { return hasRun({4}); })) << codes();
    }

    auto* welcome = named<QWidget>("TTfraWelcome");
    if (row.save) {
        auto* name = welcome->findChild<QLineEdit*>(QStringLiteral("edtUserName"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QStringLiteral("Anna"));
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(viewIs(PresentationManager::Connect));
    } else {
        auto* cancel = welcome->findChild<QPushButton*>(QStringLiteral("btnCancel"));
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_TRUE(viewIs(PresentationManager::Training));
    }
    SameLineEverywhere lines;
    if (row.unitLeaves) {
        Norvak::Test::processFor(500ms);
        EXPECT_EQ(m_progress.count, 0) << watcher.list();
        EXPECT_EQ(named<QLabel>("deviceStatePanel")->text().toStdString(), "Waiting for connection");
        if (row.save) {
            EXPECT_EQ(guideStep(), 2);
        }
    } else {
        ASSERT_TRUE(processUntil([&] { return watcher.saw("Completed: 1 new logs."); })) << watcher.list();
        EXPECT_TRUE(watcher.sawInOrder({"Waiting for connection", "Downloading settings",
                                        "Downloading Logs 1/1", "Completed: 1 new logs."}))
            << watcher.list();
        EXPECT_TRUE(processUntil([] { return viewIs(PresentationManager::Training); })) << watcher.list();
    }
    EXPECT_FALSE(watcher.saw("Connection cancelled")) << watcher.list();
    // And what shows now.
    lines.compare();
    EXPECT_TRUE(lines.differences.empty()) << ::testing::PrintToString(lines.differences);
    EXPECT_EQ(DownloadEnvironment::users().back(), row.owner);
    EXPECT_EQ(storedLogs(row.owner), row.logs);
    std::vector<std::string> views;
    for (std::size_t i = pressedAt; i < watcher.seen.size(); ++i)
        if (watcher.seen[i].starts_with("view "))
            views.push_back(watcher.seen[i]);
    EXPECT_EQ(views, row.views) << watcher.list();
}

INSTANTIATE_TEST_SUITE_P(
    Welcome, PressBeforeTheFirstUserTest,
    ::testing::Values(
        FirstUserRow{"SaveMakesTheUser", true, false, "Anna", 1, {"view 3", "view 0"}},
        FirstUserRow{
            "CancelMakesTheExampleUser", false, false, TTfraWelcome::EXAMPLE_USER, 1, {"view 0", "view 0"}},
        FirstUserRow{"UnitGoneBeforeTheUser", true, true, "Anna", 0, {"view 3"}}),
    [](const ::testing::TestParamInfo<FirstUserRow>& info) { return std::string(info.param.name); });

// The connect guide is built when it is first opened, which may be in the
// middle of a download or right after one: it shows the line every other
// display shows and the step the link is at, never the reading of settings
// that ended long ago.
struct LateGuideRow {
    const char* name;
    std::uint32_t openAt; // the guide opens as this log is about to be read
    bool cancel;          // the download is cancelled there, and the guide opens after
    const char* line;
};

void PrintTo(const LateGuideRow& row, std::ostream* out) {
    *out << row.name;
}

class LateGuideTest : public FirstStartTest, public ::testing::WithParamInterface<LateGuideRow> {};

TEST_P(LateGuideTest, TheGuideOpenedDuringADownloadShowsWhatTheLinkDoes) {
    const LateGuideRow& row = GetParam();
    ASSERT_TRUE(DownloadEnvironment::users().empty());
    Watcher watcher;
    Q5Q7AntUnit& unit = attach(Config::q7(Sim::NEW_UNIT));
    for (unsigned k = 0; k < 3; ++k)
        ASSERT_TRUE(unit.unit().addLog(seriesLog(k, 2080, false)));
    // Cancel goes on with the example user: the calendar shows, the guide is not built yet.
    ASSERT_TRUE(processUntil([] { return viewIs(PresentationManager::Welcome); })) << watcher.list();
    auto* cancel = named<QWidget>("TTfraWelcome")->findChild<QPushButton*>(QStringLiteral("btnCancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_EQ(named("TTfraConnect"), nullptr);
    plugIn();
    ASSERT_TRUE(processUntil([&] { return watcher.saw("Waiting for connection"); })) << watcher.list();

    struct Seen {
        QString bar, guide;
        int step = -1;
        bool closeEnabled = true;
    } seen;
    const auto openGuide = [&] {
        presentation()->getMainView()->set(PresentationManager::Connect);
        seen.bar = named<QLabel>("deviceStatePanel")->text();
        auto* guide = named<QWidget>("TTfraConnect");
        if (!guide)
            return;
        seen.guide = guide->findChild<QLabel*>(QStringLiteral("pnlDeviceState"))->text();
        seen.step = guideStep();
        seen.closeEnabled = guide->findChild<QPushButton*>(QStringLiteral("btnClose2"))->isEnabled();
    };
    EventSpy<DeviceProgress&> person([&](DeviceProgress& p) {
        if (p.state == DownloadState::Reading && p.current == row.openAt) {
            if (row.cancel)
                p.cancel = true;
            else
                openGuide();
        } else if (p.state == DownloadState::Stopped) {
            openGuide();
        }
    });
    m_receiver.pressButton();
    ASSERT_TRUE(processUntil([&] { return !seen.bar.isEmpty(); })) << watcher.list();
    EXPECT_EQ(seen.bar.toStdString(), row.line);
    EXPECT_EQ(seen.guide.toStdString(), row.line);
    EXPECT_EQ(seen.step, 2);
    EXPECT_FALSE(seen.closeEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Download, LateGuideTest,
    ::testing::Values(LateGuideRow{"WhileLogsAreRead", 2, false, "Downloading Logs 2/3"},
                      LateGuideRow{"AsTheDownloadIsCancelled", 1, true, "Connection cancelled"}),
    [](const ::testing::TestParamInfo<LateGuideRow>& info) { return std::string(info.param.name); });

// Downloads of a user who exists already.
class StatusBarTest : public ReceiverTest {
public:
    // The unit leaves the receiver's range as log n is read.
    void loseAtLog(std::uint32_t n) {
        m_walkAway = std::make_unique<EventSpy<DeviceProgress&>>([this, n](const DeviceProgress& p) {
            if (p.state == DownloadState::Reading && p.current == n)
                m_receiver.setUnitPresent(false);
        });
    }

protected:
    void SetUp() override {
        DownloadEnvironment::ensureUser(USER);
        ReceiverTest::SetUp();
    }
    static void linkChoice(int choice) { SwToolkit::TValueEvent<int> e(choice); }

    std::unique_ptr<EventSpy<DeviceProgress&>> m_walkAway;
};

struct Variant {
    const char* name;
    // Prepares the unit and the watcher; the button is pressed afterwards.
    std::function<void(StatusBarTest&, Q5Q7AntUnit&, Watcher&)> prepare;
    std::vector<std::string> lines;
};

TEST_F(StatusBarTest, EachEndOfADownloadHasItsLine) {
    // The first download gives the user the birthday of the own unit; a unit
    // with another one asks before its logs are taken.
    const Variant variants[] = {
        {"corrupted log",
         [](StatusBarTest&, Q5Q7AntUnit& unit, Watcher&) {
             for (unsigned k = 0; k < 15; ++k)
                 ASSERT_TRUE(unit.unit().addLog(seriesLog(k, 2040, false)));
             ASSERT_TRUE(unit.unit().corruptLog(4, Sim::Q5Q7Unit::LogFault::BadStartMonth));
         },
         {"Downloading settings", "Completed: 14 new logs. 1 corrupted.", "Transfer Completed"}},
        {"unit lost",
         [](StatusBarTest& test, Q5Q7AntUnit& unit, Watcher&) {
             for (unsigned k = 0; k < 6; ++k)
                 ASSERT_TRUE(unit.unit().addLog(seriesLog(k, 2050, false)));
             test.loseAtLog(3);
         },
         {"Downloading Logs 3/6", "Communication failure", "Waiting for connection"}},
        {"pairing declined",
         [](StatusBarTest&, Q5Q7AntUnit& unit, Watcher& watcher) {
             ASSERT_TRUE(unit.unit().addLog(seriesLog(0, 2060, false)));
             watcher.answer = QMessageBox::Cancel;
         },
         {"Downloading settings", "question: Cancel", "Connection cancelled"}},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        Config config = Config::q7(Sim::NEW_UNIT);
        if (std::string(v.name) == "pairing declined")
            config.settings.birthYear = 1950;
        Q5Q7AntUnit& unit = attach(config);
        Watcher watcher;
        v.prepare(*this, unit, watcher);
        linkChoice(0);
        ASSERT_TRUE(processUntil([&] { return watcher.saw("Waiting for connection"); })) << watcher.list();
        m_receiver.pressButton();
        ASSERT_TRUE(processUntil([&] { return watcher.sawInOrder(v.lines); })) << watcher.list();
        m_walkAway.reset();
        m_receiver.setUnitPresent(false);
        linkChoice(-1);
    }
}

TEST_F(StatusBarTest, WithoutAReceiverThePersonIsAskedToPlugItIn) {
    // The download side holds the link, as after the splash.
    linkChoice(0);
    {
        Watcher watcher;
        m_ports.set("");
        m_states.values.clear();
        linkChoice(-1);
        linkChoice(0);
        ASSERT_TRUE(processUntil([&] { return watcher.saw("Plug in vrex to PC"); })) << watcher.list();
        EXPECT_FALSE(watcher.saw("Waiting for connection")) << watcher.list();
        EXPECT_TRUE(hasRun({2})) << codes();
    }

    // Let go and taken again with the receiver in place: it answers within
    // the second, so the line never asks for it.
    m_ports.set(USB_RECEIVER + "=" + m_receiver.devicePath());
    Watcher watcher;
    m_states.values.clear();
    linkChoice(-1);
    linkChoice(0);
    ASSERT_TRUE(processUntil([&] { return watcher.saw("Waiting for connection"); })) << watcher.list();
    EXPECT_TRUE(hasRun({2})) << codes();
    Norvak::Test::processFor(1500ms);
    EXPECT_FALSE(watcher.saw("Plug in vrex to PC")) << watcher.list();
}

} // namespace
} // namespace Norvak::Training
