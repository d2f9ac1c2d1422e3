/*
 * Exercises the bar sets of the training chart: two heart-rate sets, which split each log's
 * duration into fixed categories, and an activity set, which makes an element per activity name as
 * logs arrive. A typical test opens a user, builds a set on the fixture's chart, chooses a
 * grouping level or duration view, publishes logs, and then reads back series points, tips,
 * colours or pixels. Sets remember the ids of logs they have handled, so publishing one again adds
 * nothing until the views are cleared. Other tests follow mouse events through the chart to the
 * owner's callbacks, and one covers the logs a hidden view waits with.
 */
#include "calendarlogfixture.h"
#include "platform/wincolour.h"
#include "ui/charts/gaactivitybar.h"
#include "ui/charts/gahrbars.h"
#include "ui/charts/hiddenview.h"
#include "ui/charts/logbookcharter.h"

#include <QTest>
#include <map>

namespace {

using namespace Norvak;
using namespace Norvak::Training;
using Norvak::Test::calendarAt;
using Norvak::Test::dayOf;
using Norvak::Test::LogFields;
using Platform::TChart;
using Platform::TChartSeries;
namespace Sw = Norvak::SwToolkit;
using Sw::TSingleton;
using Logs = GABars::Logs;

// The bar sets on the chart.
class BarsTest : public Norvak::Test::CalendarLogTest {
protected:
    // The sets were built on the fixture's chart, so they are released before the base class takes
    // its part down. Left to the destructor, they would outlive everything the base TearDown
    // releases, because GoogleTest runs TearDown before it destroys the fixture.
    void TearDown() override {
        zones.reset();
        limits.reset();
        activities.reset();
        CalendarLogTest::TearDown();
    }

    // The y of each point of the key's series of a period type.
    static std::vector<double> ys(const GABars& bars, int key, int type) {
        // An empty result has two meanings here: the key has no element, or its series has no
        // points. A test that expects an empty vector therefore needs a separate check on the
        // element count to tell them apart.
        std::vector<double> values;
        const TLogBookBarElement* element = bars.findElement(key);
        if (!element)
            return values;
        const TChartSeries* s = element->series(type);
        for (int i = 0; i < s->count(); ++i)
            values.push_back(s->point(i).y);
        return values;
    }

    // The tip of a bar of the current grouping.
    static QString tip(const TLogBookBarElement& element, int index) {
        // The mark text is built in two steps, as the parameter list of the handler requires: the
        // point's own label goes in, and the element may change it through the reference. The
        // current series is used, so the grouping must be set before the tip is asked for.
        const TChartSeries* s = element.current();
        QString text = s->point(index).label;
        element.SeriesGetMarkText(s, index, text);
        return text;
    }

    // Null until a test builds the set it needs. Tests may assign a new set over an old one; the
    // new set is then constructed before the old one is destroyed, so for a moment both stand on
    // the chart.
    std::unique_ptr<GAHRZonesBar> zones;
    std::unique_ptr<GAHRLimitsBar> limits;
    std::unique_ptr<GAActivityBar> activities;
};

// --- the logs a hidden chart waits with ---

// A view hidden in a shown window keeps only the last window's logs for its
// next show, not as their holder, and forgets a log deleted meanwhile.
TEST_F(BarsTest, AHiddenViewWaitsWithTheLastWindowWithoutDeletedLogs) {
    openUser();
    auto first = makeLog({.start = calendarAt(2024, 5, 6)});
    auto second = makeLog({.start = calendarAt(2024, 5, 7)});
    auto third = makeLog({.start = calendarAt(2024, 5, 8)});
    // The order of these locals matters. The window owns the view as its child, and the callback
    // writes to the vector by reference, so both are declared before the holder and outlive it.
    QWidget window;
    QWidget* view = new QWidget(&window);
    std::vector<std::vector<int>> rebuilt;
    HeldLogs held(*view, [&](const Logs& logs) {
        std::vector<int> ids;
        for (const auto& log : logs)
            ids.push_back(log->logId()->get());
        rebuilt.push_back(ids);
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, Norvak::Test::WAIT_LIMIT_MS));
    // Only the child is hidden while its window stays on screen, so the view is hidden in its own
    // right and not because its parent is.
    view->hide();
    const int id1 = first->logId()->get();
    const int id2 = second->logId()->get();
    const int id3 = third->logId()->get();
    // Three growing windows arrive while the view is hidden. None may trigger a rebuild, and only
    // the last, with all three ids, may remain waiting.
    held.logs({first});
    held.logs({first, second});
    held.logs({first, second, third});
    EXPECT_TRUE(rebuilt.empty());
    EXPECT_EQ(held.held(), (std::vector<int>{id1, id2, id3}));
    // Not held: deleting the log lets it go at once.
    std::weak_ptr<TrainingLog> gone = second;
    // Drops the test's own references to the second log before its deletion is announced. Any
    // owner left over would keep the weak pointer alive and fail the check below. The first and
    // third logs live on through their local pointers, so the later show still has them to
    // deliver.
    made.clear();
    second.reset();
    { Sw::TValueEvent<LogsDeleted> deleted(LogsDeleted{{id2}}); }
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(errorLog().find("use_count"), std::string::npos) << errorLog();
    EXPECT_EQ(held.held(), (std::vector<int>{id1, id3}));
    // Showing the view hands over the waiting logs in a single rebuild, however many windows came
    // in meanwhile: three calls above, one rebuild here, with ids 1 and 3 in their old order. The
    // waiting list is empty afterwards.
    view->show();
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0], (std::vector<int>{id1, id3}));
    EXPECT_TRUE(held.held().empty());
}

// --- heart-rate limits and zones ---

TEST_F(BarsTest, HeartRateSetsMakeTheirCategoriesInStackingOrder) {
    // No user is opened and no log published: the heart-rate sets make all their elements on
    // construction, unlike the activity set, which starts without any.
    limits = std::make_unique<GAHRLimitsBar>(*chart, &chart->leftAxis());
    zones = std::make_unique<GAHRZonesBar>(*chart, &chart->leftAxis());
    struct Row {
        int key;
        const char* title;
        std::uint32_t colour;
        std::uint32_t outline;
    };
    // Rows stand in element order, which differs from key order. The category without data comes
    // first although its key is the highest, so element 0 of the limits has key 3 and element 1
    // has key 0. Code that needs a category must look it up by key and not use the key as an
    // index.
    const std::vector<Row> limitRows{{3, "No HR data", 15124660, 13150870},
                                     {0, "Below", 12474112, 10500352},
                                     {1, "In", 7527578, 5553788},
                                     {2, "Above", 204, 174}};
    const std::vector<Row> zoneRows{{5, "No HR data", 15124660, 13150870}, {0, "Below", 12474112, 10500352},
                                    {1, "Zone 1", 7527578, 5553788},       {2, "Zone 2", 3451214, 1477424},
                                    {3, "Zone 3", 615177, 607497},         {4, "Above", 204, 174}};
    struct Set {
        GABars* bars;
        const std::vector<Row>* rows;
        int view;
    };
    for (const Set& set : {Set{limits.get(), &limitRows, 1}, Set{zones.get(), &zoneRows, 0}}) {
        GABars* bars = set.bars;
        const std::vector<Row>* rows = set.rows;
        const int view = set.view;
        SCOPED_TRACE(view);
        EXPECT_EQ(bars->viewId(), view);
        EXPECT_FALSE(bars->visible());
        // This has to stop the test on a mismatch, because the loop below uses the element index
        // to read the expected rows and would run past their end.
        ASSERT_EQ(bars->elementCount(), static_cast<int>(rows->size()));
        for (int i = 0; i < bars->elementCount(); ++i) {
            const TLogBookBarElement& e = *bars->element(i);
            const Row& row = (*rows)[static_cast<std::size_t>(i)];
            EXPECT_EQ(e.m_key, row.key);
            EXPECT_EQ(e.current()->title(), row.title);
            EXPECT_EQ(e.current()->colour(), row.colour);
            EXPECT_EQ(e.m_countText, "Logs");
            EXPECT_EQ(e.m_periodTexts[1], " in week");
            // Hidden: nothing of the set is drawn; every grouping has the
            // title and the outline.
            for (int type = 0; type < 6; ++type) {
                EXPECT_FALSE(e.series(type)->isActive());
                EXPECT_EQ(e.series(type)->title(), row.title);
                // The cast is unchecked, so it relies on each grouping's series being a bar
                // series. A set that made another kind of series would need this line changed.
                EXPECT_EQ(static_cast<const Platform::TBarSeries*>(e.series(type))->penColour(), row.outline);
            }
        }
    }
}

// One log of each case, drawn per log: the seconds of each category.
struct SplitCase {
    const char* what;
    // As the cases below name them, 0 is a downloaded log and 1 a monitored one. The difference
    // matters only when there are no samples: a monitored log then loses its category times, a
    // downloaded one keeps them.
    int type;
    std::vector<unsigned char> samples = {};
    double duration;
    // The recorded seconds per category, without the part that has no data. They go into the log's
    // limits or zones, depending on the test.
    std::vector<int> times;
    // The index equals the category's key, because the category without data has the highest key
    // in both sets: 3 for the limits, 5 for the zones.
    std::vector<double> shown; // the categories in field order, then "No HR data"
};

// The part without data is what the recorded times leave of the duration: 3600 - (600 + 2400 +
// 300) = 300. A monitored log without samples gives all 3600 seconds to that part and zero to the
// others. The remainder is not cut off at zero: with a duration of 3000 it is 3000 - 3300 = -300.
TEST_F(BarsTest, LimitBarsSplitEachLogsDuration) {
    openUser();
    const std::vector<SplitCase> cases{
        {"downloaded log", 0, {}, 3600, {600, 2400, 300}, {600, 2400, 300, 300}},
        {"monitored without samples", 1, {}, 3600, {600, 2400, 300}, {0, 0, 0, 3600}},
        {"monitored with samples", 1, {120, 130}, 3600, {600, 2400, 300}, {600, 2400, 300, 300}},
        {"times beyond the duration", 0, {}, 3000, {600, 2400, 300}, {600, 2400, 300, -300}},
    };
    int day = 1;
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new set for each case, so that the per-log series holds exactly one point and the
        // comparison with a one-value vector works.
        limits = std::make_unique<GAHRLimitsBar>(*chart, &chart->leftAxis());
        limits->setPeriod(0);
        // The increment happens while the log is made, so from here on the log's date is day - 1.
        // The period lookup further down depends on that.
        const auto log = makeLog({.start = calendarAt(2024, 3, day++),
                                  .duration = c.duration,
                                  .type = c.type,
                                  .samples = c.samples,
                                  .limits = c.times});
        publish({log});
        const int keys[] = {0, 1, 2, 3};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ys(*limits, keys[i], LogBook::EachLog), std::vector<double>{c.shown[i]})
                << "key " << keys[i];
        // Every category counts the log, a zero part too.
        for (int key : keys)
            EXPECT_EQ(limits->findElement(key)->periodCount(
                          LogBook::Week, LogBook::periodStart(LogBook::Week, dayOf(2024, 3, day - 1))),
                      1);
        // The handled logs are kept by log id; this entry is what makes a second publishing of the
        // same log a no-op.
        EXPECT_EQ(limits->samples().count(log->logId()->get()), 1u);
    }
}

// Same rule as for the limits, with five recorded categories. A downloaded log needs no samples
// for its times to count: 1800 - 600 leaves 1200 seconds without data. With all five times the sum
// is 3300, which leaves 300 of 3600 seconds, or -300 of 3000.
TEST_F(BarsTest, ZoneBarsSplitEachLogsDuration) {
    openUser();
    const std::vector<SplitCase> cases{
        {"downloaded log", 0, {}, 3600, {300, 600, 1200, 900, 300}, {300, 600, 1200, 900, 300, 300}},
        {"downloaded without samples keeps its times",
         0,
         {},
         1800,
         {0, 600, 0, 0, 0},
         {0, 600, 0, 0, 0, 1200}},
        {"monitored without samples", 1, {}, 3600, {300, 600, 1200, 900, 300}, {0, 0, 0, 0, 0, 3600}},
        {"times beyond the duration",
         0,
         {},
         3000,
         {300, 600, 1200, 900, 300},
         {300, 600, 1200, 900, 300, -300}},
    };
    int day = 1;
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        zones = std::make_unique<GAHRZonesBar>(*chart, &chart->leftAxis());
        zones->setPeriod(0);
        publish({makeLog({.start = calendarAt(2024, 4, day++),
                          .duration = c.duration,
                          .type = c.type,
                          .samples = c.samples,
                          .zones = c.times})});
        const int keys[] = {0, 1, 2, 3, 4, 5};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(ys(*zones, keys[i], LogBook::EachLog), std::vector<double>{c.shown[i]})
                << "key " << keys[i];
    }
}

// Weeks start on Monday, so the logs of 2 and 7 January share the bar at 1 January and the log of
// 8 January opens a second one. Key 1 gets 2400 + 1800 = 4200 and then 0. Key 3 gets 300 + 0, the
// 300 coming from the default duration of 3600 less 3300 recorded seconds.
TEST_F(BarsTest, PeriodBarsSumTheLogsAndCountThem) {
    openUser();
    limits = std::make_unique<GAHRLimitsBar>(*chart, &chart->leftAxis());
    // The tips read below depend on this, since they are made for shown bars only.
    limits->setVisible(true);
    limits->setPeriod(1);
    // Tuesday and Sunday of one week, and the next Monday.
    publish({makeLog({.start = calendarAt(2024, 1, 2), .limits = {600, 2400, 300}}),
             makeLog({.start = calendarAt(2024, 1, 7), .duration = 1800, .limits = {0, 1800, 0}}),
             makeLog({.start = calendarAt(2024, 1, 8), .duration = 600, .limits = {600, 0, 0}})});
    EXPECT_EQ(limits->element(0)->currentType(), LogBook::Week);
    EXPECT_EQ(ys(*limits, 1, LogBook::Week), (std::vector<double>{4200, 0}));
    EXPECT_EQ(ys(*limits, 3, LogBook::Week), (std::vector<double>{300, 0}));
    const TLogBookBarElement& in = *limits->findElement(1);
    EXPECT_EQ(in.current()->point(0).x, dayOf(2024, 1, 1));
    EXPECT_TRUE(tip(in, 0).endsWith("\n2 Logs  in week")) << tip(in, 0).toStdString();
    EXPECT_TRUE(tip(in, 1).endsWith("\n1 Logs  in week")) << tip(in, 1).toStdString();
    // Regrouping needs no new publishing: the month bar already holds all three logs. Key 0 sums
    // 600 + 0 + 600 = 1200, and its tip counts three logs although one of them added zero seconds.
    limits->setPeriod(2);
    EXPECT_EQ(ys(*limits, 0, LogBook::Month), std::vector<double>{1200});
    EXPECT_TRUE(tip(in, 0).endsWith("\n3 Logs  in month"));
}

// --- what every set leaves out ---

TEST_F(BarsTest, EverySetSkipsTheSameLogs) {
    openUser();
    struct Case {
        const char* what;
        LogFields fields;
        bool testOnly;
        bool drawn;
    };
    const std::vector<Case> cases{
        {"plain log", {.start = calendarAt(2024, 5, 1)}, false, true},
        {"id 0", {.start = calendarAt(2024, 5, 2), .id = 0}, false, false},
        {"recycled", {.start = calendarAt(2024, 5, 3), .recycled = 1}, false, false},
        {"other recycled state", {.start = calendarAt(2024, 5, 4), .recycled = 2}, false, true},
        {"not a test log, test logs only", {.start = calendarAt(2024, 5, 5)}, true, false},
        {"test log, test logs only", {.start = calendarAt(2024, 5, 6), .testLog = true}, true, true},
        {"test log, all logs", {.start = calendarAt(2024, 5, 7), .testLog = true}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zones = std::make_unique<GAHRZonesBar>(*chart, &chart->leftAxis());
        limits = std::make_unique<GAHRLimitsBar>(*chart, &chart->leftAxis());
        activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
        // Set before publishing, because the sets decide on a log when it reaches them. It is also
        // set in each case, so that one case's filter does not carry over into the next.
        presentation->getTestLogFilter()->set(c.testOnly);
        const auto log = makeLog(c.fields);
        if (c.fields.id == 0) {
            // Makes sure the fixture kept the requested id. If it had assigned a real one, the
            // case would no longer cover id 0.
            ASSERT_EQ(log->logId()->get(), 0);
        }
        publish({log});
        for (GABars* bars : std::initializer_list<GABars*>{zones.get(), limits.get(), activities.get()}) {
            EXPECT_EQ(bars->samples().size(), c.drawn ? 1u : 0u) << "view " << int(bars->viewId());
            // The activity set has no element when its only log is skipped, so element 0 may be
            // read only after the count is checked. The heart-rate sets always have element 0,
            // with no items in it.
            const std::size_t points = bars->elementCount() ? bars->element(0)->items().size() : 0u;
            EXPECT_EQ(points, c.drawn ? 1u : 0u) << "view " << int(bars->viewId());
        }
        // An activity element exists only once a log has been accepted, so a skipped log must not
        // leave an empty bar or legend entry behind.
        EXPECT_EQ(activities->elementCount(), c.drawn ? 1 : 0);
    }
}

TEST_F(BarsTest, RepeatedLogsAddNothingUntilTheViewsAreCleared) {
    openUser();
    limits = std::make_unique<GAHRLimitsBar>(*chart, &chart->leftAxis());
    activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
    limits->setPeriod(1);
    limits->setVisible(true); // tips are made for shown bars only
    activities->setPeriod(1);
    int cleared = 0;
    limits->m_onCleared = [&] { ++cleared; };
    const Logs first{makeLog({.start = calendarAt(2024, 2, 5), .limits = {600, 2400, 300}})};
    // Holds the very log published before, plus one new log. The old one is recognised by its id
    // and skipped, so the week grows from 2400 by 1200 to 3600 instead of counting 2400 twice. For
    // the activities the sum is 3600 + 1200 = 4800.
    const Logs both{first[0],
                    makeLog({.start = calendarAt(2024, 2, 6), .duration = 1200, .limits = {0, 1200, 0}})};
    publish(first);
    publish(first);
    EXPECT_EQ(ys(*limits, 1, LogBook::Week), std::vector<double>{2400});
    publish(both); // only the new log adds
    EXPECT_EQ(ys(*limits, 1, LogBook::Week), std::vector<double>{3600});
    EXPECT_EQ(ys(*activities, 1, LogBook::Week), std::vector<double>{4800});

    // Clearing also forgets the handled ids. If they stayed, the publishing below would be taken
    // for a repetition and the bars would remain empty.
    clearViews();
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(limits->samples().empty());
    EXPECT_EQ(limits->elementCount(), 4); // kept, empty
    EXPECT_TRUE(ys(*limits, 1, LogBook::Week).empty());
    EXPECT_EQ(activities->elementCount(), 0); // made again from the next logs

    publish(both);
    EXPECT_EQ(ys(*limits, 1, LogBook::Week), std::vector<double>{3600});
    EXPECT_EQ(ys(*activities, 1, LogBook::Week), std::vector<double>{4800});
    // The count in the tip must start again from zero as well: two logs, not the four that adding
    // to the old count would give.
    EXPECT_TRUE(tip(*limits->findElement(1), 0).endsWith("\n2 Logs  in week"));
}

// --- grouping, visibility and arrangement ---

TEST_F(BarsTest, PeriodLevelsBecomeGroupings) {
    openUser();
    activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
    activities->setPeriod(0); // before any element exists
    EXPECT_EQ(activities->periodType(), LogBook::EachLog);
    publish({makeLog({.start = calendarAt(2024, 6, 3, 17)})});
    ASSERT_EQ(activities->elementCount(), 1);
    EXPECT_EQ(activities->element(0)->currentType(), LogBook::EachLog);
    // Each log stands at its start time.
    EXPECT_EQ(activities->element(0)->current()->point(0).x,
              Sw::TimeTypeToDateTime(calendarAt(2024, 6, 3, 17)));
    // Levels 1 to 3 map to week, month and year. Level 0 stands for one bar per log, and so does
    // 4, a level beyond the known periods.
    const struct {
        int level;
        int type;
    } levels[] = {{1, LogBook::Week},
                  {2, LogBook::Month},
                  {3, LogBook::Year},
                  {4, LogBook::EachLog},
                  {0, LogBook::EachLog}};
    for (auto [level, type] : levels) {
        activities->setPeriod(level);
        EXPECT_EQ(activities->periodType(), type) << level;
        EXPECT_EQ(activities->element(0)->currentType(), type) << level;
    }
    // Elements made later take the grouping too.
    limits = std::make_unique<GAHRLimitsBar>(*chart, &chart->leftAxis());
    limits->setPeriod(3);
    for (int i = 0; i < limits->elementCount(); ++i)
        EXPECT_EQ(limits->element(i)->currentType(), LogBook::Year);
}

TEST_F(BarsTest, TheDurationViewShowsOneSetAndArrangesTheBars) {
    openUser();
    zones = std::make_unique<GAHRZonesBar>(*chart, &chart->leftAxis());
    limits = std::make_unique<GAHRLimitsBar>(*chart, &chart->leftAxis());
    activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
    // Published before a view is chosen, so that each set has an element 0 to look at in the loop,
    // the activity set included.
    publish({makeLog({.start = calendarAt(2024, 7, 1)})});
    const std::vector<GABars*> sets{zones.get(), limits.get(), activities.get()};
    struct Case {
        PresentationManager::DurVStat view;
        int level;
        GABars* shown;
        TChart::MultiBar mode;
    };
    // Heart-rate categories are parts of one duration and stack at the levels tried here.
    // Activities are separate sums and stand side by side once grouped by a period, but not at
    // level 0, where each bar has its own log's start time. The order of the cases makes the mode
    // change back and forth, so a mode left from the case before would show.
    const std::vector<Case> cases{
        {PresentationManager::ByActivity, 0, activities.get(), TChart::MultiBar::None},
        {PresentationManager::ByActivity, 1, activities.get(), TChart::MultiBar::SideBySide},
        {PresentationManager::HrLimits, 0, limits.get(), TChart::MultiBar::Stacked},
        {PresentationManager::ByActivity, 3, activities.get(), TChart::MultiBar::SideBySide},
        {PresentationManager::HrZones, 2, zones.get(), TChart::MultiBar::Stacked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << int(c.view) << " level " << c.level);
        for (GABars* bars : sets)
            bars->setPeriod(c.level);
        // The one setting drives all three sets: the matching set turns visible and the other two
        // hide, so at most one is drawn.
        presentation->getDurationView()->set(c.view);
        for (GABars* bars : sets) {
            EXPECT_EQ(bars->visible(), bars == c.shown) << int(bars->viewId());
            EXPECT_EQ(bars->element(0)->current()->isActive(), bars == c.shown) << int(bars->viewId());
        }
        EXPECT_EQ(chart->multiBar(), c.mode);
    }
    // Per log the activities overlap; new logs of a shown set go side by side again.
    activities->setPeriod(0);
    presentation->getDurationView()->set(PresentationManager::ByActivity);
    EXPECT_EQ(chart->multiBar(), TChart::MultiBar::None);
    publish({makeLog({.start = calendarAt(2024, 7, 2)})});
    EXPECT_EQ(chart->multiBar(), TChart::MultiBar::SideBySide);
    // The set stays hidden when the view does not match, and a hidden set leaves the mode alone.
    presentation->getDurationView()->set(PresentationManager::HrLimits);
    // The activity set receives this log while hidden. If it arranged the bars anyway, as it did
    // for the log before, the stacked limits would be put side by side.
    publish({makeLog({.start = calendarAt(2024, 7, 3)})});
    EXPECT_FALSE(activities->visible());
    EXPECT_FALSE(activities->element(0)->current()->isActive());
    EXPECT_EQ(chart->multiBar(), TChart::MultiBar::Stacked);
}

TEST_F(BarsTest, StackedCategoriesFillTheDurationFromNoDataUp) {
    openUser();
    limits = std::make_unique<GAHRLimitsBar>(*chart, &chart->leftAxis());
    limits->setPeriod(1);
    presentation->getDurationView()->set(PresentationManager::HrLimits);
    publish({makeLog({.start = calendarAt(2024, 1, 3), .limits = {600, 2400, 300}})});
    // The log is of Wednesday 3 January, but its week bar stands at Monday, so the axis is centred
    // there. The fixed axis ranges make the probed values independent of automatic scaling.
    const double week = dayOf(2024, 1, 1);
    chart->bottomAxis().setMinMax(week - 7, week + 7);
    chart->leftAxis().setMinMax(0, 4000);
    const QImage image = chart->grab().toImage();
    // From the base: 300 s no data, 600 below, 2400 in, 300 above.
    EXPECT_EQ(pixel(image, week, 150), Platform::fromWinColour(15124660).rgb());
    // Each probe is the middle of its part. The parts end at 300, 900, 3300 and 3600, which gives
    // 150, 600, 2100 and 3450; the last probe, 3800, lies above the whole stack.
    EXPECT_EQ(pixel(image, week, 600), Platform::fromWinColour(12474112).rgb());
    EXPECT_EQ(pixel(image, week, 2100), Platform::fromWinColour(7527578).rgb());
    EXPECT_EQ(pixel(image, week, 3450), Platform::fromWinColour(204).rgb());
    EXPECT_NE(pixel(image, week, 3800), Platform::fromWinColour(204).rgb());
}

// --- activities ---

TEST_F(BarsTest, OneElementPerActivityName) {
    openUserWithActivities({activity(1, "Run", Norvak::Test::RED), activity(2, "Bike", Norvak::Test::GREEN),
                            activity(3, "Run", Norvak::Test::BLUE)});
    activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
    activities->setPeriod(1);
    // The order of the logs decides the key. Ids 3 and 1 share the name "Run", and 3 comes first,
    // so the element gets key 3 and collects 1000 + 500 = 1500 seconds. Id 1 never becomes a key,
    // and looking it up gives null.
    publish({makeLog({.start = calendarAt(2024, 8, 5), .duration = 1000, .activity = 3}),
             makeLog({.start = calendarAt(2024, 8, 6), .duration = 500, .activity = 1}),
             makeLog({.start = calendarAt(2024, 8, 7), .duration = 2000, .activity = 2})});
    ASSERT_EQ(activities->elementCount(), 2);
    const TLogBookBarElement* run = activities->findElement(3);
    const TLogBookBarElement* bike = activities->findElement(2);
    ASSERT_NE(run, nullptr);
    ASSERT_NE(bike, nullptr);
    EXPECT_EQ(activities->findElement(1), nullptr);
    EXPECT_EQ(run->current()->title(), "Run");
    EXPECT_EQ(run->current()->colour(), Norvak::Test::BLUE); // the first id met under the name
    EXPECT_EQ(bike->current()->title(), "Bike");
    EXPECT_EQ(bike->current()->colour(), Norvak::Test::GREEN);
    EXPECT_EQ(ys(*activities, 3, LogBook::Week), std::vector<double>{1500});
    EXPECT_EQ(ys(*activities, 2, LogBook::Week), std::vector<double>{2000});
    EXPECT_EQ(activities->nameKeys(), (std::map<std::string, int>{{"Run", 3}, {"Bike", 2}}));
    // The element of the log handled last leads the chart's series, its year series first.
    ASSERT_EQ(chart->seriesCount(), 12);
    const int order[] = {LogBook::Year, LogBook::Month,   LogBook::Week,
                         LogBook::Day,  LogBook::EachLog, LogBook::EachItem};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(chart->series(i), bike->series(order[i])) << i;
        EXPECT_EQ(chart->series(6 + i), run->series(order[i])) << i;
    }
    // The width is fixed in pixels for each of the six groupings, so the bars do not widen or
    // narrow with the visible time range.
    for (int type = 0; type < 6; ++type) {
        const auto* s = static_cast<const Platform::TBarSeries*>(run->series(type));
        EXPECT_EQ(s->barWidth(), GAActivityBar::BAR_WIDTH);
        EXPECT_EQ(s->barWidthUnit(), Platform::TBarSeries::WidthUnit::Pixels);
    }
}

TEST_F(BarsTest, TwoLogsOfOneDayMakeOneWeekBar) {
    openUserWithActivities({activity(1, "Run", Norvak::Test::RED)});
    activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
    activities->setPeriod(1);
    presentation->getDurationView()->set(PresentationManager::ByActivity);
    // Both logs are of Wednesday 13 March and differ only in the hour. They must merge into one
    // bar at Monday 11 March, with 1200 + 2400 = 3600 seconds and a count of two.
    publish({makeLog({.start = calendarAt(2024, 3, 13, 7), .duration = 1200}),
             makeLog({.start = calendarAt(2024, 3, 13, 18), .duration = 2400})});
    ASSERT_EQ(activities->elementCount(), 1);
    const TLogBookBarElement& run = *activities->element(0);
    EXPECT_EQ(ys(*activities, 1, LogBook::Week), std::vector<double>{3600});
    EXPECT_EQ(run.current()->point(0).x, dayOf(2024, 3, 11));
    EXPECT_TRUE(tip(run, 0).endsWith("\n2 Logs  in week")) << tip(run, 0).toStdString();
}

TEST_F(BarsTest, AnUnknownActivityIsUndefinedInTheFirstActivitysColour) {
    struct Case {
        const char* what;
        std::vector<ActivityDataType> list;
        std::uint32_t colour;
    };
    const std::vector<Case> cases{
        {"with activities",
         {activity(4, "Swim", Norvak::Test::YELLOW), activity(5, "Row", Norvak::Test::GREEN)},
         Norvak::Test::YELLOW},
        {"without activities", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The set of the case before is dropped first, so that each case builds its set under its
        // own user and starts without elements.
        activities.reset();
        openUserWithActivities(c.list);
        activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
        publish({makeLog({.start = calendarAt(2024, 9, c.list.empty() ? 2 : 1), .activity = 77})});
        ASSERT_EQ(activities->elementCount(), 1);
        EXPECT_EQ(activities->element(0)->current()->title(), "Undefined Activity");
        EXPECT_EQ(activities->element(0)->current()->colour(), c.colour);
        // The element keeps the log's own id as its key, although that id is in no list. With an
        // empty list there is no first activity to take a colour from, and the colour is 0.
        EXPECT_EQ(activities->element(0)->m_key, 77);
    }
}

TEST_F(BarsTest, ClearedActivitiesComeBackWithTheirCurrentColoursUnderTheirKeys) {
    openUserWithActivities({activity(1, "Run", Norvak::Test::RED), activity(2, "Bike", Norvak::Test::GREEN)});
    activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
    const Logs logs{makeLog({.start = calendarAt(2024, 10, 1), .activity = 2})};
    publish(logs);
    ASSERT_EQ(activities->elementCount(), 1);
    EXPECT_EQ(activities->element(0)->current()->colour(), Norvak::Test::GREEN);

    // The editor selects by position, not by id: position 1 is "Bike", whose id is 2. The name is
    // entered unchanged, so only the colour differs after the edit.
    users->getActivityEditor().select(1);
    users->getActivityEditName().setText("Bike");
    users->getActivityEditColour().set(static_cast<int>(Norvak::Test::YELLOW));
    // Constructing the event delivers it, so the list is already updated on the next line. The
    // object needs no further call.
    Sw::TValueEvent<ActivityEventData> edited(ActivityEventData{ActivityAction::Edit});
    ASSERT_EQ(users->getActivityColour(2), static_cast<int>(Norvak::Test::YELLOW));

    // The colour is taken when an element is made. Clearing removes the element, and the next
    // publishing makes it again under the same key 2 with the new colour.
    clearViews();
    EXPECT_EQ(activities->elementCount(), 0);
    EXPECT_EQ(chart->seriesCount(), 0); // the elements' series went with them
    publish(logs);
    ASSERT_EQ(activities->elementCount(), 1);
    EXPECT_EQ(activities->element(0)->m_key, 2);
    EXPECT_EQ(activities->element(0)->current()->colour(), Norvak::Test::YELLOW);
}

// Downloaded logs carry no activity (-1); a log of a real activity beside
// them keeps its own bar.
TEST_F(BarsTest, LogsWithoutAnActivityStayOutOfTheOtherActivities) {
    openUserWithActivities({activity(2, "Cycling", Norvak::Test::GREEN)});
    activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
    activities->setPeriod(3);
    presentation->getDurationView()->set(PresentationManager::ByActivity);
    // Both bars add up to 3000 seconds, 3000 for the one log and 1000 + 2000 for the other two, so
    // the sums alone would not reveal swapped bars. The titles and the log counts in the tips tell
    // them apart.
    publish({makeLog({.start = calendarAt(2024, 5, 6), .duration = 3000, .activity = 2}),
             makeLog({.start = calendarAt(2024, 5, 7), .duration = 1000, .activity = -1}),
             makeLog({.start = calendarAt(2024, 5, 8), .duration = 2000, .activity = -1})});
    ASSERT_EQ(activities->elementCount(), 2);
    const TLogBookBarElement* cycling = activities->findElement(2);
    const TLogBookBarElement* undefined = activities->findElement(-1);
    ASSERT_NE(cycling, nullptr);
    ASSERT_NE(undefined, nullptr);
    EXPECT_EQ(undefined->current()->title(), "Undefined Activity");
    EXPECT_EQ(ys(*activities, 2, LogBook::Year), std::vector<double>{3000});
    EXPECT_EQ(ys(*activities, -1, LogBook::Year), std::vector<double>{3000});
    EXPECT_TRUE(tip(*cycling, 0).endsWith("\n1 Logs  in year")) << tip(*cycling, 0).toStdString();
    EXPECT_TRUE(tip(*undefined, 0).endsWith("\n2 Logs  in year")) << tip(*undefined, 0).toStdString();
}

// An id keys the name it has in the current user's list: a renamed activity
// and a new one under its old name, or another user's activities, each keep
// their own bar and legend entry.
TEST_F(BarsTest, ActivityKeysFollowTheCurrentUsersList) {
    struct Bar {
        int key;
        const char* title;
        double seconds;
    };
    openUserWithActivities(
        {activity(1, "Running", Norvak::Test::RED), activity(3, "Biking", Norvak::Test::BLUE)});
    activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
    activities->setPeriod(3);
    presentation->getDurationView()->set(PresentationManager::ByActivity);
    // The assertions inside end only this lambda, not the test. It must return nothing for them to
    // compile.
    const auto shown = [&](const std::vector<Bar>& bars) {
        ASSERT_EQ(activities->elementCount(), static_cast<int>(bars.size()));
        for (const Bar& bar : bars) {
            SCOPED_TRACE(bar.title);
            const TLogBookBarElement* element = activities->findElement(bar.key);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element->current()->title(), bar.title);
            EXPECT_EQ(ys(*activities, bar.key, LogBook::Year), std::vector<double>{bar.seconds});
        }
    };
    const auto ride = makeLog({.start = calendarAt(2024, 6, 3), .duration = 1800, .activity = 3});
    publish({ride});
    shown({{3, "Biking", 1800}});

    // "Biking" becomes "Cycling"; a new "Biking" follows.
    users->getActivityEditor().select(1);
    users->getActivityEditName().setText("Cycling");
    { Sw::TValueEvent<ActivityEventData> edited(ActivityEventData{ActivityAction::Edit}); }
    // The same edit box serves the new activity, so the name must be replaced before the add event
    // goes out. The new entry gets id 100, as the check below confirms.
    users->getActivityEditName().setText("Biking");
    { Sw::TValueEvent<ActivityEventData> added(ActivityEventData{ActivityAction::Add}); }
    ASSERT_EQ(users->getActivityName(100), "Biking");
    // Without this the ride would be skipped as already handled, and its bar would keep the title
    // "Biking" beside the new activity of that name.
    clearViews();
    const auto newBike = makeLog({.start = calendarAt(2024, 6, 4), .duration = 600, .activity = 100});
    publish({ride, newBike});
    shown({{3, "Cycling", 1800}, {100, "Biking", 600}});
    chart->setLegend(TChart::Legend::Series);
    chart->layoutNow();
    // The legend has one entry per activity, in the order of the chart's series. The log of the
    // new "Biking" was handled last, so its series lead and its name comes first.
    EXPECT_EQ(chart->legendTexts(), (QStringList{"Biking", "Cycling"}));

    // Another user, whose id 3 is a swim and whose biking has another id.
    openUserWithActivities(
        {activity(3, "Swimming", Norvak::Test::YELLOW), activity(5, "Biking", Norvak::Test::GREEN)});
    // The activity set itself survives the change of user. After the clearing, key 3 must take its
    // name from the new list and show "Swimming", not the "Cycling" it had before.
    clearViews();
    publish({makeLog({.start = calendarAt(2024, 7, 1), .duration = 900, .activity = 3}),
             makeLog({.start = calendarAt(2024, 7, 2), .duration = 1200, .activity = 5})});
    shown({{3, "Swimming", 900}, {5, "Biking", 1200}});
}

TEST_F(BarsTest, ActivitiesOfOneWeekStandSideBySide) {
    openUserWithActivities({activity(1, "Run", Norvak::Test::RED), activity(2, "Bike", Norvak::Test::GREEN)});
    activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
    activities->setPeriod(1);
    presentation->getDurationView()->set(PresentationManager::ByActivity);
    publish({makeLog({.start = calendarAt(2024, 1, 2), .activity = 1}),
             makeLog({.start = calendarAt(2024, 1, 3), .duration = 1800, .activity = 2})});
    // Stops here if the bars are not side by side, since the pixel offsets below make sense only
    // in that arrangement.
    ASSERT_EQ(chart->multiBar(), TChart::MultiBar::SideBySide);
    const double week = dayOf(2024, 1, 1);
    chart->bottomAxis().setMinMax(week - 7, week + 7);
    chart->leftAxis().setMinMax(0, 4000);
    const QImage image = chart->grab().toImage();
    // At 900 seconds both bars are present, the run with its default 3600 and the bike with 1800.
    // An offset of 4 pixels to either side lands inside a 7-pixel bar and clear of the line where
    // the two meet.
    const QPoint centre = Norvak::Test::chartPixel(*chart, week, 900);
    // Two 7-pixel bars meet at the week's x; the activity of the log handled
    // last leads the series list and stands left.
    const QRgb left = image.pixel(centre + QPoint(-4, 0));
    const QRgb right = image.pixel(centre + QPoint(4, 0));
    EXPECT_EQ(left, Platform::fromWinColour(Norvak::Test::GREEN).rgb());
    EXPECT_EQ(right, Platform::fromWinColour(Norvak::Test::RED).rgb());
    // Only the run reaches past 1800 s.
    const QPoint high = Norvak::Test::chartPixel(*chart, week, 3000);
    EXPECT_EQ(image.pixel(high + QPoint(4, 0)), Platform::fromWinColour(Norvak::Test::RED).rgb());
    EXPECT_NE(image.pixel(high + QPoint(-4, 0)), Platform::fromWinColour(Norvak::Test::GREEN).rgb());
}

// The calendar's road: the charter brings the tips, the mouse rests on a bar.
TEST_F(BarsTest, RestingOverAWeekBarShowsItsTip) {
    openUserWithActivities({activity(1, "<b>x", Norvak::Test::RED)});
    TLogBookCharter charter(*chart);
    // The mouse events need a chart that is really on screen, so the test waits for it before
    // anything is placed or moved.
    chart->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get(), Norvak::Test::WAIT_LIMIT_MS));
    activities = std::make_unique<GAActivityBar>(*chart, &chart->leftAxis());
    activities->setPeriod(1);
    presentation->getDurationView()->set(PresentationManager::ByActivity);
    publish({makeLog({.start = calendarAt(2024, 1, 3), .duration = 3000}),
             makeLog({.start = calendarAt(2024, 1, 5), .duration = 600})});
    const double week = dayOf(2024, 1, 1);
    chart->bottomAxis().setMinMax(week - 7, week + 7);
    chart->leftAxis().setMinMax(0, 4000);
    // The pixel position of the resting point is worked out from the layout, so the new axis
    // ranges have to take effect before the mouse moves.
    chart->layoutNow();

    // Taken before the mouse moves, so that the measured time covers the whole delay and a tip
    // shown too early fails the check.
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseMove(plot(), Norvak::Test::chartPixel(*chart, week, 1800));
    EXPECT_GE(Norvak::Test::elapsedUntil(start, [&] { return !charter.marksTip()->shownText().isEmpty(); }),
              Norvak::Test::MOST_OF_THE_TIP_DELAY);
    const QString shown = charter.marksTip()->shownText();
    // The period is written with the start of the next week as its end, Monday to Monday. Its bar
    // is 3000 + 600 = 3600 seconds high, so the mouse at 1800 rests in the middle.
    EXPECT_EQ(shown, "01/01/2024 - 08/01/2024\n2 Logs  in week");
    EXPECT_TRUE(QToolTip::isVisible());
    // Qt's tooltip is shared by the whole application, so it is taken away before the chart is
    // laid out again and before other tests run.
    QToolTip::hideText();
    // The activity's name reaches the legend as typed, tags and all.
    chart->setLegend(TChart::Legend::Series);
    chart->layoutNow();
    EXPECT_EQ(chart->legendTexts(), QStringList{"<b>x"});
}

// Real clicks on the bars reach the owner's callbacks.
TEST_F(BarsTest, ClicksOnTheBarsReachTheOwner) {
    openUser();
    chart->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get(), Norvak::Test::WAIT_LIMIT_MS));
    limits = std::make_unique<GAHRLimitsBar>(*chart, &chart->leftAxis());
    std::vector<std::pair<double, double>> periods;
    std::vector<int> logs;
    limits->m_onPeriodClick = [&](double s, double e) { periods.emplace_back(s, e); };
    limits->m_onLogClick = [&](int id, double) { logs.push_back(id); };
    presentation->getDurationView()->set(PresentationManager::HrLimits);
    const auto log = makeLog({.start = calendarAt(2024, 1, 3), .limits = {600, 2400, 300}});
    publish({log});
    const double week = dayOf(2024, 1, 1);
    chart->bottomAxis().setMinMax(week - 7, week + 7);
    chart->leftAxis().setMinMax(0, 4000);

    limits->setPeriod(1);
    chart->layoutNow();
    // At 2100 the click lands in the middle of the part within the limits, which runs from 900 to
    // 3300. The owner gets the whole week as its period, from its Monday to the next.
    QTest::mouseClick(plot(), Qt::RightButton, {}, Norvak::Test::chartPixel(*chart, week, 2100));
    EXPECT_EQ(periods, (std::vector<std::pair<double, double>>{{week, week + 7}}));

    limits->setPeriod(0);
    chart->layoutNow();
    const double start = Sw::TimeTypeToDateTime(calendarAt(2024, 1, 3));
    // With one bar per log, the bar stands at the log's start and no longer at the Monday, so the
    // click moves there. At 150 it hits the part without data, which reports the log's id like any
    // other category.
    QTest::mouseClick(plot(), Qt::RightButton, {}, Norvak::Test::chartPixel(*chart, start, 150));
    EXPECT_EQ(logs, std::vector<int>{log->logId()->get()});
}

// Calls the handlers directly, without a window or a shown set. Each call names its series, so the
// kind of click follows from the series passed in and not from the grouping: the week series
// reports a period, the per-log series a log id.
TEST_F(BarsTest, ClicksOfTheElementsReachTheOwner) {
    openUser();
    limits = std::make_unique<GAHRLimitsBar>(*chart, &chart->leftAxis());
    std::vector<std::pair<double, double>> periods;
    std::vector<std::pair<double, double>> dblPeriods;
    std::vector<int> logs;
    limits->m_onPeriodClick = [&](double s, double e) { periods.emplace_back(s, e); };
    limits->m_onPeriodDblClick = [&](double s, double e) { dblPeriods.emplace_back(s, e); };
    limits->m_onLogClick = [&](int id, double) { logs.push_back(id); };
    const auto log = makeLog({.start = calendarAt(2024, 1, 3), .limits = {600, 2400, 300}});
    publish({log});
    TLogBookBarElement& in = *limits->findElement(1);
    in.SeriesClick(in.series(LogBook::Week), 0, Qt::RightButton);
    in.SeriesDblClick(in.series(LogBook::Month), 0, Qt::RightButton);
    in.SeriesClick(in.series(LogBook::EachLog), 0, Qt::RightButton);
    EXPECT_EQ(periods, (std::vector<std::pair<double, double>>{{dayOf(2024, 1, 1), dayOf(2024, 1, 8)}}));
    EXPECT_EQ(dblPeriods, (std::vector<std::pair<double, double>>{{0.0, 0.0}}));
    EXPECT_EQ(logs, std::vector<int>{log->logId()->get()});
    // Unset callbacks of the owner are skipped.
    limits->m_onLogClick = nullptr;
    in.SeriesClick(in.series(LogBook::EachLog), 0, Qt::RightButton);
    EXPECT_EQ(logs.size(), 1u);
}

} // namespace
