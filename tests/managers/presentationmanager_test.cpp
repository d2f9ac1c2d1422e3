/*
 * Checks the view state models that PresentationManager hands out: three enumeration views behind
 * range acceptors, two yes/no models and two selection lists with texts. An enumeration value out
 * of range is refused, traced to the error log and still notified, while a selection index out of
 * range is refused without a trace or a notification. Each test gets its own manager, and
 * traceLines reads back what was traced. The watchers attach on construction and detach on
 * destruction, so a model has to outlive its watcher.
 */
#include "managers/presentationmanager.h"
#include "managers/validrangeacceptor.h"

#include "common/tempfolder.h"
#include "toolkit/errorlog.h"
#include "toolkit/stringmanager.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using ModelToolkit::ISelectionModel;
using ModelToolkit::IValueModel;
using ModelToolkit::TValidRangeAcceptor;
using PM = PresentationManager;

// The tests below cast numbers such as -1 and -128 to these enumerations. One signed byte holds
// them as they are, while an unsigned one would turn -1 into 255.
static_assert(sizeof(PM::MainVStat) == 1 && sizeof(PM::DurVStat) == 1 && sizeof(PM::TrainVStat) == 1);
static_assert(std::is_same_v<std::underlying_type_t<PM::MainVStat>, signed char>);
static_assert(std::is_same_v<std::underlying_type_t<PM::DurVStat>, signed char>);
static_assert(std::is_same_v<std::underlying_type_t<PM::TrainVStat>, signed char>);

// Counts the notifications of a value model and remembers the value each one saw.
template <class T> class ValueWatcher : public SwToolkit::IObserver<const typename IValueModel<T>::Event&> {
public:
    explicit ValueWatcher(IValueModel<T>* model) : m_model(model) { m_model->attach(this); }
    ~ValueWatcher() { m_model->detach(this); }
    // Asks the source for its value during the call, so after a refused set this records the value
    // that was kept, not the one asked for.
    void notify(const typename IValueModel<T>::Event& e) override { seen.push_back(e.source->get()); }
    std::vector<T> seen;

private:
    IValueModel<T>* m_model;
};

// Counts notifications without looking at the event; a refused select has to leave the count at 0.
class SelectionWatcher : public SwToolkit::IObserver<const ISelectionModel::Event&> {
public:
    explicit SelectionWatcher(ISelectionModel* model) : m_model(model) { m_model->attach(this); }
    ~SelectionWatcher() { m_model->detach(this); }
    void notify(const ISelectionModel::Event&) override { ++count; }
    int count = 0;

private:
    ISelectionModel* m_model;
};

// The buffer is not preset, so getText has to end it with a zero even for an index outside the
// list, where the tests expect an empty text.
std::string textOf(const ISelectionModel* model, int index) {
    char buffer[256];
    model->getText(index, buffer, sizeof buffer);
    return buffer;
}

class PresentationManagerTest : public Test::TempFolderTest {
protected:
    // The texts of the log's lines without their "[s.mmm] " prefix. Trace
    // lines bring no line end of their own, so they are split at the prefix.
    std::vector<std::string> traceLines() const {
        // A log without even a header line counts as no trace lines.
        std::string text = errorLog();
        if (text.empty())
            return {};
        // The first line is the log's header and is cut off with its line end. If no line end is
        // found, npos + 1 wraps to 0, nothing is erased, and the check below reports it.
        const auto headerEnd = text.find('\n');
        EXPECT_NE(headerEnd, std::string::npos);
        text.erase(0, headerEnd + 1);

        std::vector<std::string> lines;
        // From here on, at is the start of a text just behind its prefix. 0 can never be such a
        // place, so it serves as the end mark.
        std::size_t at = prefixLength(text, 0);
        EXPECT_GT(at, 0u) << "every line starts with its time: " << text;
        while (at > 0) {
            // A '[' inside a text must not split it, so the search goes on until a whole prefix
            // follows. "[0.001] a[1][0.002] b" starts with at = 8, passes over the '[' at 9, stops
            // at 12 and gives "a[1]" and then "b".
            std::size_t next = text.find('[', at);
            std::size_t nextLength = 0;
            while (next != std::string::npos && (nextLength = prefixLength(text, next)) == 0)
                next = text.find('[', next + 1);
            const std::size_t to = next == std::string::npos ? text.size() : next;
            lines.push_back(text.substr(at, to - at));
            at = next == std::string::npos ? 0 : next + nextLength;
        }
        return lines;
    }

    // The length of a "[s.mmm] " prefix at `at`, 0 when there is none.
    static std::size_t prefixLength(const std::string& text, std::size_t at) {
        // Checks the bound itself, so the code below may ask for positions past the end.
        auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
        if (at >= text.size() || text[at] != '[')
            return 0;
        std::size_t i = at + 1;
        if (!digit(i))
            return 0;
        while (digit(i))
            ++i;
        // The order of these conditions keeps compare within the text, as it throws for a start
        // beyond the size. The loop leaves i at the size at most, and i + 4 is used only once
        // three digits were found before it.
        if (text.compare(i, 1, ".") != 0 || !digit(i + 1) || !digit(i + 2) || !digit(i + 3) ||
            text.compare(i + 4, 2, "] ") != 0)
            return 0;
        // i stands on the dot, from which six characters belong to the prefix: the dot, three
        // digits, the bracket and the space. "[12.345] " gives i = 3 and a length of 9.
        return i + 6 - at;
    }

    PresentationManager manager;
};

TEST_F(PresentationManagerTest, FreshManagerHoldsTheInitialStates) {
    EXPECT_EQ(manager.getMainView()->get(), PM::Training);
    EXPECT_EQ(manager.getDeviceState()->selected(), 0);
    EXPECT_EQ(textOf(manager.getDeviceState(), 0), "Plug in vrex to PC");
    EXPECT_EQ(manager.getSecondaryView()->selected(), 0);
    EXPECT_EQ(textOf(manager.getSecondaryView(), 0), "No other data");
    EXPECT_EQ(manager.getDurationView()->get(), PM::HrZones);
    EXPECT_EQ(manager.getTrainingView()->get(), PM::TrainingEffect);
    EXPECT_FALSE(manager.getTestLogFilter()->get());
    EXPECT_TRUE(manager.getButtonPanelVisible()->get());
    // Building the manager and reading its initial values must not trace anything.
    EXPECT_TRUE(traceLines().empty());
}

struct Choice {
    int stringId;
    const char* text; // nullptr: only the string table's text is checked
};

// Checks each text against the string table, which ties the index to its string id, and against
// the literal, which pins the wording. The ASSERT on the count returns early, so expected[i] is
// never read past its end.
void expectChoices(const ISelectionModel* model, const std::vector<Choice>& expected) {
    ASSERT_EQ(model->count(), static_cast<int>(expected.size()));
    for (int i = 0; i < model->count(); ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        const std::string text = textOf(model, i);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text, SwToolkit::StringManager::getString(expected[i].stringId));
        if (expected[i].text) {
            EXPECT_EQ(text, expected[i].text);
        }
    }
}

TEST_F(PresentationManagerTest, SecondaryViewOffersEightChoicesInKeyOrder) {
    expectChoices(manager.getSecondaryView(), {{1938, "No other data"},
                                               {1315, "Distance"},
                                               {1947, "Training Effect"},
                                               {1939, "Resting HR"},
                                               {1724, "Weight"},
                                               {1725, "Feeling"},
                                               {1948, "Energy Consumption"},
                                               {1240, "Speed"}});
}

TEST_F(PresentationManagerTest, DeviceStateOffersTwelveChoicesInKeyOrder) {
    expectChoices(manager.getDeviceState(), {{1943, "Plug in vrex to PC"},
                                             {1944, "Communication failure"},
                                             {1941, "Accept incoming conn."},
                                             {1797, "Downloading settings"},
                                             {1942, "Downloading Logs"},
                                             {1940, "Waiting for connection"},
                                             {1944, "Communication failure"},
                                             {1945, "Connection cancelled"},
                                             {1946, "Transfer Completed"},
                                             {3012, "Waiting for Heart Rate"},
                                             {3013, "Receiving Heart Rate"},
                                             {3014, nullptr}});
    // Both indexes use string 1944, so the text alone does not tell these two states apart.
    EXPECT_EQ(textOf(manager.getDeviceState(), 1), textOf(manager.getDeviceState(), 6));
}

TEST_F(PresentationManagerTest, EveryListedChoiceCanBeSelected) {
    for (ISelectionModel* model : {manager.getDeviceState(), manager.getSecondaryView()}) {
        // Counts down because both lists start at 0: from the last index on, each select is a real
        // change, and the run ends in the initial state.
        for (int i = model->count() - 1; i >= 0; --i) {
            model->select(i);
            EXPECT_EQ(model->selected(), i);
        }
    }
    EXPECT_TRUE(traceLines().empty());
}

TEST_F(PresentationManagerTest, SelectingBeyondTheListChangesNothingAndTracesNothing) {
    struct Case {
        const char* name;
        ISelectionModel* model;
        // A valid index selected first. It is not the initial 0, so a refused select that fell
        // back to the start would show up.
        int held;
        int index;
    };
    const Case cases[] = {
        {"device state 12", manager.getDeviceState(), 5, 12},
        {"device state -1", manager.getDeviceState(), 5, -1},
        {"secondary view 8", manager.getSecondaryView(), 3, 8},
        {"secondary view -1", manager.getSecondaryView(), 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.model->select(c.held);
        // Attached after the valid select, which would otherwise be counted.
        SelectionWatcher watcher(c.model);
        c.model->select(c.index);
        EXPECT_EQ(c.model->selected(), c.held);
        EXPECT_EQ(watcher.count, 0);
        EXPECT_EQ(textOf(c.model, c.index), "");
    }
    EXPECT_TRUE(traceLines().empty());
}

TEST_F(PresentationManagerTest, MainViewTakesEveryViewOfTheTable) {
    ValueWatcher<PM::MainVStat> watcher(manager.getMainView());
    // Monitoring is 12 and Training 0, so this makes 13 sets. Training is also the initial value
    // and comes last, so each step is a real change.
    for (int v = PM::Monitoring; v >= PM::Training; --v) {
        manager.getMainView()->set(static_cast<PM::MainVStat>(v));
        EXPECT_EQ(manager.getMainView()->get(), v);
    }
    EXPECT_EQ(watcher.seen.size(), 13u);
    EXPECT_TRUE(traceLines().empty());
}

TEST_F(PresentationManagerTest, MainViewOutOfRangeIsTracedKeptAndStillNotified) {
    // Set before the watcher is attached, so seen holds the refused sets alone.
    manager.getMainView()->set(PM::Reports);
    ValueWatcher<PM::MainVStat> watcher(manager.getMainView());

    manager.getMainView()->set(static_cast<PM::MainVStat>(13));
    EXPECT_EQ(manager.getMainView()->get(), PM::Reports);
    // Observers are told about the refused set, but what they read is Reports, not 13.
    EXPECT_EQ(watcher.seen, std::vector<PM::MainVStat>{PM::Reports});
    EXPECT_EQ(traceLines(), std::vector<std::string>{"Main view acceptor, out of range: 13 ( 0-12 )"});

    manager.getMainView()->set(static_cast<PM::MainVStat>(-1));
    EXPECT_EQ(manager.getMainView()->get(), PM::Reports);
    EXPECT_EQ(watcher.seen.size(), 2u);
    EXPECT_EQ(traceLines(), (std::vector<std::string>{"Main view acceptor, out of range: 13 ( 0-12 )",
                                                      "Main view acceptor, out of range: -1 ( 0-12 )"}));
}

TEST_F(PresentationManagerTest, DurationAndTrainingViewsOutOfRangeAreTracedAndKept) {
    // The two views have different enumeration types. The functions hide the type and get returns
    // an int, so one loop can run the cases of both.
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<int()> get;
        const char* line;
    };
    auto* duration = manager.getDurationView();
    auto* training = manager.getTrainingView();
    // Both views now hold something other than their initial value, so keeping a value can be told
    // from a reset to the start.
    duration->set(PM::HrLimits);
    training->set(PM::TimeView);
    const Case cases[] = {
        {"duration 3", [&] { duration->set(static_cast<PM::DurVStat>(3)); },
         [&] { return int(duration->get()); }, "Duration view acceptor, out of range: 3 ( 0-2 )"},
        {"duration -1", [&] { duration->set(static_cast<PM::DurVStat>(-1)); },
         [&] { return int(duration->get()); }, "Duration view acceptor, out of range: -1 ( 0-2 )"},
        {"training 2", [&] { training->set(static_cast<PM::TrainVStat>(2)); },
         [&] { return int(training->get()); }, "Training view acceptor, out of range: 2 ( 0-1 )"},
        {"training -128", [&] { training->set(static_cast<PM::TrainVStat>(-128)); },
         [&] { return int(training->get()); }, "Training view acceptor, out of range: -128 ( 0-1 )"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorLog::setFolder(dir.string()); // starts the log afresh
        const int before = c.get();
        c.set();
        EXPECT_EQ(c.get(), before);
        EXPECT_EQ(traceLines(), std::vector<std::string>{c.line});
    }
}

TEST_F(PresentationManagerTest, SettingTheValueAlreadyHeldNotifiesAgain) {
    ValueWatcher<PM::MainVStat> mainView(manager.getMainView());
    ValueWatcher<bool> filter(manager.getTestLogFilter());
    ValueWatcher<bool> panel(manager.getButtonPanelVisible());
    ValueWatcher<PM::DurVStat> duration(manager.getDurationView());
    ValueWatcher<PM::TrainVStat> training(manager.getTrainingView());
    SelectionWatcher device(manager.getDeviceState());
    SelectionWatcher secondary(manager.getSecondaryView());

    // These are the initial values, so neither round changes anything, yet each watcher has to be
    // told twice.
    for (int i = 0; i < 2; ++i) {
        manager.getMainView()->set(PM::Training);
        manager.getTestLogFilter()->set(false);
        manager.getButtonPanelVisible()->set(true);
        manager.getDurationView()->set(PM::HrZones);
        manager.getTrainingView()->set(PM::TrainingEffect);
        manager.getDeviceState()->select(0);
        manager.getSecondaryView()->select(0);
    }
    EXPECT_EQ(mainView.seen, std::vector<PM::MainVStat>(2, PM::Training));
    EXPECT_EQ(filter.seen, std::vector<bool>(2, false));
    EXPECT_EQ(panel.seen, std::vector<bool>(2, true));
    EXPECT_EQ(duration.seen.size(), 2u);
    EXPECT_EQ(training.seen.size(), 2u);
    EXPECT_EQ(device.count, 2);
    EXPECT_EQ(secondary.count, 2);
}

TEST_F(PresentationManagerTest, ManagerLeavesNoObserverOnTheModelsItHandsOut) {
    ValueWatcher<bool> panel(manager.getButtonPanelVisible());
    manager.getButtonPanelVisible()->set(!manager.getButtonPanelVisible()->get());
    EXPECT_FALSE(manager.getButtonPanelVisible()->get());
    // One toggle gives exactly one notification, so nothing else set the model in answer to it.
    EXPECT_EQ(panel.seen, std::vector<bool>{false});
    // observerCount is reached through the concrete model class. The ASSERT ends the test if the
    // cast gives null.
    auto* main = dynamic_cast<ModelToolkit::TValueModel<PM::MainVStat>*>(manager.getMainView());
    ASSERT_NE(main, nullptr);
    // This test put no watcher on the main view, so an observer counted here would be the
    // manager's own.
    EXPECT_EQ(main->observerCount(), 0u);
}

TEST_F(PresentationManagerTest, AcceptorTakesItsBoundsInEitherOrder) {
    // The bounds come in as 7 and 0 and are sorted into min 0 and max 7. Both ends belong to the
    // range, so 0 and 7 pass, while -1 and 8 are refused.
    TValidRangeAcceptor<int> acceptor(7, 0, "Reversed bounds");
    EXPECT_EQ(acceptor.min, 0);
    EXPECT_EQ(acceptor.max, 7);
    struct Case {
        int value;
        bool accepted;
    };
    const Case cases[] = {{0, true}, {7, true}, {3, true}, {-1, false}, {8, false}};
    for (const auto& c : cases)
        EXPECT_EQ(acceptor(c.value), c.accepted) << c.value;
    // Accepted values leave no line, and the refused ones appear in the order they were tried.
    EXPECT_EQ(traceLines(), (std::vector<std::string>{"Reversed bounds, out of range: -1 ( 0-7 )",
                                                      "Reversed bounds, out of range: 8 ( 0-7 )"}));
}

TEST_F(PresentationManagerTest, EnumerationAcceptorComparesAndWritesSignedNumbers) {
    // The range is -3 to 12, again with the larger bound first. Compared as an unsigned byte, -3
    // would be 253 and lie above 12; written as a character, it would not read as a number in the
    // trace.
    TValidRangeAcceptor<PM::MainVStat> acceptor(PM::Monitoring, static_cast<PM::MainVStat>(-3), "Signed");
    EXPECT_TRUE(acceptor(static_cast<PM::MainVStat>(-3)));
    EXPECT_TRUE(acceptor(PM::Monitoring));
    // -128 and 127 are the ends of a signed byte, the furthest values this enumeration can carry
    // on either side.
    EXPECT_FALSE(acceptor(static_cast<PM::MainVStat>(-128)));
    EXPECT_FALSE(acceptor(static_cast<PM::MainVStat>(127)));
    EXPECT_EQ(traceLines(), (std::vector<std::string>{"Signed, out of range: -128 ( -3-12 )",
                                                      "Signed, out of range: 127 ( -3-12 )"}));
}

} // namespace
