// After a download through the main window, the log analysis lists the logs
// the unit held.
#include "downloadfixture.h"

#include "managers/presentationmanager.h"
#include "sim/q5q7unit.h"
#include "ui/grid/gridtablemodel.h"
#include "ui/grid/ttfragrid.h"

#include <QAction>
#include <QDateEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace Norvak::Training {
namespace {

using namespace DownloadFixture;
using Norvak::Test::processUntil;
using Config = Sim::Q5Q7Unit::Config;

// Runs a download from a simulated unit through the main window, then checks that the grid lists
// what was stored. The fixture makes sure the user exists before the base set-up runs. The test
// compares the user's folder before and after the download to learn which ids are new, then looks
// for those ids in the grid's model. Stored files and shown rows are thus read independently and
// matched by log id.
class GridAfterDownloadTest : public ReceiverTest {
protected:
    void SetUp() override {
        DownloadEnvironment::ensureUser(USER);
        ReceiverTest::SetUp();
    }
};

// The ids of the user's stored logs.
std::set<int> storedIds() {
    std::set<int> ids;
    // The file stem must start with a number: std::stoi throws on a .dat file whose name does not.
    for (const auto& entry : std::filesystem::directory_iterator(DownloadEnvironment::userFolder()))
        if (entry.path().extension() == ".dat")
            ids.insert(std::stoi(entry.path().stem().string()));
    return ids;
}

// The ids of the log rows the grid shows.
std::set<int> shownLogIds(const TTfraGrid& grid) {
    std::set<int> ids;
    const GridTableModel& model = grid.model();
    for (int r = 0; r < model.rowCount(); ++r)
        if (const GridNode* node = model.node(r); node && node->kind == Grid::LogRow)
            ids.insert(node->logId);
    return ids;
}

TEST_F(GridAfterDownloadTest, TheLogAnalysisListsTheFifteenLogsOfTheUnit) {
    constexpr unsigned FIRST_YEAR = 2017;
    Config config = Config::q7(Sim::NEW_UNIT);
    config.firstSlot = 12;
    Sim::Q5Q7AntUnit& unit = attach(config);
    // Each of the 17 additions must succeed although the unit ends up holding 15, so the download
    // meets a store that has already overflowed.
    for (unsigned k = 0; k < 17; ++k)
        ASSERT_TRUE(unit.unit().addLog(Sim::seriesLog(k, FIRST_YEAR, false))) << k;
    ASSERT_EQ(unit.unit().logs().size(), 15u);

    const std::set<int> before = storedIds();
    { SwToolkit::TValueEvent<int> choice(0); }
    ASSERT_TRUE(processUntil([&] { return hasRun({5, 1}); })) << codes();
    // Progress values up to here are skipped below, so an earlier end state cannot end the wait.
    const std::size_t from = m_progress.values.size();
    m_receiver.pressButton();
    // Any state from DeviceError upwards ends the wait, failures included; the count of added
    // files tells whether the logs arrived.
    ASSERT_TRUE(processUntil([&] {
        for (std::size_t i = from; i < m_progress.values.size(); ++i)
            if (m_progress.values[i].state >= DownloadState::DeviceError)
                return true;
        return false;
    })) << codes();

    TTfrmZoltMain& window = DownloadEnvironment::window();
    auto* actGrid = window.findChild<QAction*>(QStringLiteral("actGrid"));
    ASSERT_NE(actGrid, nullptr);
    ASSERT_TRUE(actGrid->isEnabled());
    actGrid->trigger();
    // The grid is built when its view first shows.
    auto* grid = dynamic_cast<TTfraGrid*>(window.findChild<QWidget*>(QStringLiteral("TTfraGrid")));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(processUntil([&] { return grid->isVisible(); }));
    grid->dateFrom->setDate(QDate(FIRST_YEAR, 1, 1));
    // The range runs from 2017-01-01 to 2036-12-31.
    grid->dateTo->setDate(QDate(FIRST_YEAR + 19, 12, 31));
    std::set<int> added;
    for (const int id : storedIds())
        if (!before.count(id))
            added.insert(id);
    ASSERT_EQ(added.size(), 15u);
    const auto listsAll = [&] {
        const std::set<int> shown = shownLogIds(*grid);
        // std::includes needs sorted ranges, which std::set gives. Other logs of the user may be
        // shown too.
        return std::includes(shown.begin(), shown.end(), added.begin(), added.end());
    };
    EXPECT_TRUE(processUntil(listsAll));
    EXPECT_EQ(grid->dateFrom->date(), QDate(FIRST_YEAR, 1, 1));
    EXPECT_EQ(grid->dateTo->date(), QDate(FIRST_YEAR + 19, 12, 31));
    // Each shows once.
    std::multiset<int> rows;
    // The multiset keeps repeats, so one log listed twice would give 16.
    const GridTableModel& model = grid->model();
    for (int r = 0; r < model.rowCount(); ++r)
        if (const GridNode* node = model.node(r); node && added.count(node->logId))
            rows.insert(node->logId);
    EXPECT_EQ(rows.size(), 15u);

    PresentationManager* presentation = SwToolkit::TSingleton<PresentationManager>::instance();
    presentation->getMainView()->set(PresentationManager::Training);
}

} // namespace
} // namespace Norvak::Training
