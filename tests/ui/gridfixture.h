/*
 * Base fixture for tests that drive TTfraGrid through its table model, headers and combos. SetUp
 * prepares the key folder, writes and opens a user, and builds the grid last, so the frame starts
 * with that user open. Tests add stored logs with makeLog, choose the dates with showWindow and
 * read the result back through cell, column and rowOf. The managers are process-wide singletons,
 * so TearDown resets the state that the next test would otherwise inherit.
 */
#pragma once
// The analysis frame on a real user: an application of its own test folder,
// the process-wide user manager, log cache and selection manager, logs made
// the way the download makes them and stored on disk, and the frame shown in
// a host window so that it rebuilds.
#include "common/eventloop.h"
#include "common/tempfolder.h"
#include "fakepresenter.h"
#include "managers/applicationpath.h"
#include "managers/presentationmanager.h"
#include "managers/selectionmanager.h"
#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "platform/widgets/shapebutton.h"
#include "storage/logmanager.h"
#include "storage/secretprotector.h"
#include "storage/traininglog.h"
#include "storage/userdata.h"
#include "toolkit/localetestutil.h"
#include "toolkit/singleton.h"
#include "ui/grid/gridtablemodel.h"
#include "ui/grid/ttfragrid.h"
#include "ui/main/tfracombo.h"
#include "uitestapp.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Norvak::Test {

// The casts are needed because brace initialisation refuses to narrow an int to int16_t.
// when(2024, 3, 5) gives 08:00 on 5 March 2024.
inline SwToolkit::time_type when(int y, int mo, int d, int h = 8, int mi = 0) {
    return {static_cast<int16_t>(y),
            static_cast<int16_t>(mo),
            static_cast<int16_t>(d),
            static_cast<int16_t>(h),
            static_cast<int16_t>(mi),
            0,
            0};
}

// Start and name come first so that a test can write just those two and leave the rest at their
// defaults. Activity 1 is the first Running entry that openUser stores.
struct GridLog {
    SwToolkit::time_type start;
    std::string name;
    double distance = 0;
    int activity = 1;
    int avgHr = 0;
    bool testLog = false;
    // Read as a flag: any non-zero value makes makeLog announce the log as recycled, and the
    // number itself isn't passed on.
    int recycled = 0;
};

class GridTest : public TempFolderTest {
protected:
    using TTfraGrid = Training::TTfraGrid;

    // Runs once before the first test of the suite, because Qt needs the application object before
    // any widget is constructed.
    static void SetUpTestSuite() { uiTestApp(); }

    void SetUp() override {
        TempFolderTest::SetUp();
        // Dates and numbers in the classic form, whatever the machine uses.
        m_localeEnv = std::make_unique<SwToolkit::Testing::ScopedLocaleEnv>("C");
        // The folder is created and set before openUser below creates and saves a user, and it
        // lies inside the temporary folder of the test.
        std::filesystem::create_directories(dir / "config");
        Storage::SecretProtector::setKeyFolder((dir / "config").string());
        users = SwToolkit::TSingleton<Training::UserManager>::instance();
        presentation = SwToolkit::TSingleton<Training::PresentationManager>::instance();
        ASSERT_NE(users, nullptr);
        presentation->getTestLogFilter()->set(false);
        openUser();
        users->getConfirmDeletions().set(false);
        host = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(host.get());
        // The host owns the grid as its parent, so this raw pointer dangles once TearDown has
        // reset the host.
        grid = new TTfraGrid(host.get());
        layout->addWidget(grid);
        host->resize(1200, 600);
        host->show();
    }

    void TearDown() override {
        // The frame goes first, while the logs, the cache and the managers it works with still
        // exist. The test's own references follow, then the cache.
        host.reset();
        made.clear();
        if (auto* cache = SwToolkit::TSingleton<Training::LogManager>::instance())
            cache->clear();
        presentation->getTestLogFilter()->set(false);
        Storage::SecretProtector::setKeyFolder("");
        m_localeEnv.reset();
        TempFolderTest::TearDown();
    }

    // A user with two activities of one name and a third.
    void openUser() {
        // Constructing the event is what sends it; nothing is called on the object afterwards. The
        // code below counts on the folder named after the user, under the path given here.
        SwToolkit::TValueEvent<Training::CreateNewUser> created(
            Training::CreateNewUser{"Anna", dir.string() + "/"});
        userFolder = (dir / "Anna").string() + "/";
        {
            // The inner scope ends this object before openUser loads the same folder, so two
            // objects don't hold the user data at once.
            Training::UserData user(userFolder + Training::UserData::FILE_NAME);
            std::vector<Training::ActivityDataType> list(3);
            const char* names[] = {"Running", "Cycling", "Running"};
            for (int i = 0; i < 3; ++i) {
                // The ids run from 1 to 3, so 1 and 3 are both Running and 2 is Cycling; the name
                // alone doesn't identify an activity.
                list[static_cast<std::size_t>(i)].id = i + 1;
                list[static_cast<std::size_t>(i)].setName(names[i]);
            }
            user.activities()->set(list);
            // Far above the three ids in use, so that an id taken from this counter doesn't
            // collide with them.
            user.nextActivityIndex()->set(100);
            ASSERT_TRUE(user.save());
        }
        users->openUser(userFolder, true);
        ASSERT_TRUE(users->isUserOpen());
    }

    // Creates a log through the user manager, fills and saves it, and returns its id, or -1 with a
    // test failure if none was created. The average heart rate is stored as the maximum too.
    int makeLog(const GridLog& values) {
        Training::NewLogHeader header;
        header.startTime = values.start;
        Training::ICreateLog& creator = *users;
        auto log = creator.createLog(header);
        EXPECT_NE(log, nullptr);
        if (!log)
            return -1;
        log->descriptiveLogName()->setText(values.name.c_str());
        log->duration()->set(3600);
        log->distance()->set(values.distance);
        log->activityId()->set(values.activity);
        log->avgHr()->set(values.avgHr);
        log->maxHr()->set(values.avgHr);
        log->isTestLog()->set(values.testLog);
        EXPECT_TRUE(log->save());
        const int id = log->logId()->get();
        // Sent after the save, so the log already has its file and id when listeners hear of it.
        if (values.recycled) {
            SwToolkit::TValueEvent<Training::LogsRecycled> recycled(Training::LogsRecycled{{id}});
        }
        // This reference keeps the log alive until letGo or TearDown drops it.
        made.push_back(log);
        return id;
    }

    // Hands the logs to whoever holds them now; the frame keeps none.
    void letGo() { made.clear(); }

    // Several passes give work that was queued by a handler in one pass the chance to run in the
    // next. Timers due later aren't waited for.
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // The window the grid shows, set as the calendar would set it.
    void showWindow(const SwToolkit::time_type& start, const SwToolkit::time_type& end) {
        SwToolkit::TSingleton<Training::SelectionManager>::instance()->setWindow(start, end);
        settle();
    }

    const Training::GridTableModel& model() const { return grid->model(); }
    QTableView* tree() const { return grid->tree; }

    std::string cell(int row, int column) const {
        return model().data(model().index(row, column)).toString().toStdString();
    }
    // The texts come in the model's current row order, which lets a test check sorting by
    // comparing whole vectors.
    std::vector<std::string> column(int c) const {
        std::vector<std::string> out;
        for (int r = 0; r < model().rowCount(); ++r)
            out.push_back(cell(r, c));
        return out;
    }
    // Looks in column 0 and returns the first match, so of two logs with one name the upper row
    // wins; -1 means no such row.
    int rowOf(const std::string& name) const {
        for (int r = 0; r < model().rowCount(); ++r)
            if (cell(r, 0) == name)
                return r;
        return -1;
    }
    void selectRows(const std::vector<int>& rows) {
        QItemSelectionModel* selection = tree()->selectionModel();
        selection->clearSelection();
        for (const int r : rows)
            selection->select(model().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current index to the first requested row without changing the
        // selection just built. An empty list leaves nothing selected.
        if (!rows.empty())
            selection->setCurrentIndex(model().index(rows.front(), 0), QItemSelectionModel::NoUpdate);
    }
    // The person picks an item of one of the frame's combos.
    static void pick(Training::TtfraCombo* combo, int index) {
        // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is
        // sent by hand once the new index is in place.
        combo->cmb->setCurrentIndex(index);
        emit combo->cmb->activated(index);
        settle();
    }
    // The click may land on the names that stand while the grid scrolls.
    void clickNamesHeader() {
        QHeaderView* names = grid->treeNames->horizontalHeader();
        QTest::mouseClick(names->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(names->sectionSize(0) / 2, names->height() * 3 / 4));
        settle();
    }
    void clickHeader(int column) {
        QHeaderView* header = tree()->horizontalHeader();
        // Scrolling comes before the position is computed, since it shifts the section within the
        // viewport; a column outside the visible part couldn't be hit by the click.
        tree()->scrollTo(model().index(0, column));
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() * 3 / 4);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }

    std::string logPath(int id) const { return userFolder + std::to_string(id); }
    // Loads the log from its file into a new object, so the answer is what was saved and not what
    // a cached log holds in memory.
    int recycledOnDisk(int id) const {
        Training::TrainingLog stored(logPath(id));
        return stored.recycledState()->get();
    }

    // Both managers are singletons that outlive the test; the fixture doesn't own them.
    Training::UserManager* users = nullptr;
    Training::PresentationManager* presentation = nullptr;
    std::string userFolder;
    std::unique_ptr<QWidget> host;
    TTfraGrid* grid = nullptr;
    std::vector<std::shared_ptr<Training::TrainingLog>> made;
    FakePresenter popups;

private:
    std::unique_ptr<SwToolkit::Testing::ScopedLocaleEnv> m_localeEnv;
};

} // namespace Norvak::Test
