// The program started as its entry starts it, in a German session: the first
// grid it shows writes every number and date the German way, before any log
// window was ever opened. Shut-down ends the process's managers for good, so
// this binary holds this one start.
#include "common/eventloop.h"
#include "managers/presentationmanager.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "platform/languagechoice.h"
#include "storage/traininglog.h"
#include "toolkit/errorlog.h"
#include "toolkit/localetestutil.h"
#include "toolkit/singleton.h"
#include "ui/grid/gridtablemodel.h"
#include "ui/grid/ttfragrid.h"
#include "ui/main/appconfigurer.h"
#include "ui/main/mainform.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace Norvak::Training {
namespace {

using Norvak::SwToolkit::Testing::ScopedLocaleEnv;
using Norvak::Test::processUntil;
using SwToolkit::TSingleton;

constexpr const char* GERMAN = "de_DE.UTF-8";

PresentationManager* presentation() {
    return TSingleton<PresentationManager>::instance();
}

bool viewIs(PresentationManager::MainVStat view) {
    return presentation()->getMainView()->get() == view;
}

// A variable of the session for as long as the test runs.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(StartUpLocale, TheFirstGridShowsTheSessionsNumberFormat) {
    if (!ScopedLocaleEnv::installed(GERMAN))
        GTEST_SKIP() << "the locale " << GERMAN << " is not installed on this machine";
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The session the program starts in: German, with its settings kept apart.
    const ScopedLocaleEnv german(GERMAN);
    const ScopedVariable config("XDG_CONFIG_HOME", data.filePath(QStringLiteral("config")).toStdString());
    const std::string folder = data.filePath(QStringLiteral("diary")).toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));

    // As the program entry starts: the application, the error log, the
    // language, then the main window with the composition root.
    int argc = 1;
    char name[] = "kelvadozolt";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<QApplication>(argc, argv);
    ErrorLog::setFolder(folder);
    Platform::loadLanguageAtStart(QCoreApplication::applicationDirPath());
    auto window = std::make_unique<TTfrmZoltMain>(folder);
    window->show();

    // The first start: a new athlete on the welcome view.
    ASSERT_TRUE(processUntil([] { return viewIs(PresentationManager::Welcome); }));
    auto* userName = window->findChild<QLineEdit*>(QStringLiteral("edtUserName"));
    ASSERT_NE(userName, nullptr);
    QTest::keyClicks(userName, QStringLiteral("Anna"));
    QTest::keyClick(userName, Qt::Key_Return);
    UserManager* users = TSingleton<UserManager>::instance();
    ASSERT_TRUE(processUntil([users] { return users->isUserOpen(); }));

    // One log stored as a download stores it.
    NewLogHeader header;
    header.startTime = {2007, 5, 7, 9, 0, 0, 0};
    std::shared_ptr<TrainingLog> log = static_cast<ICreateLog&>(*users).createLog(header);
    ASSERT_NE(log, nullptr);
    log->duration()->set(2811.0);
    log->distance()->set(9550.0);
    log->avgSpeed()->set(12.23 / 3.6);
    log->maxSpeed()->set(15.5 / 3.6);
    log->trainingEffect()->set(2.5);
    ASSERT_TRUE(log->save());
    log.reset();

    // The grid's frame is built when its view first shows.
    window->findChild<QAction*>(QStringLiteral("actGrid"))->trigger();
    TTfraGrid* grid = nullptr;
    ASSERT_TRUE(processUntil([&window, &grid] {
        grid = dynamic_cast<TTfraGrid*>(window->findChild<QWidget*>(QStringLiteral("TTfraGrid")));
        return grid && grid->isVisible();
    }));
    grid->dateFrom->setDate(QDate(2007, 5, 1));
    grid->dateTo->setDate(QDate(2007, 5, 31));
    ASSERT_TRUE(processUntil([grid] { return grid->model().rowCount() > 0; }));

    const GridTableModel& model = grid->model();
    const auto text = [&model](int column) {
        return model.data(model.index(0, column)).toString().toStdString();
    };
    EXPECT_EQ(text(Grid::COL_DATE), "07.05.2007 09:00:00");
    EXPECT_EQ(text(2), "2,5");
    EXPECT_EQ(text(4), "9,55 km");
    EXPECT_EQ(text(6), "12,23 km/h");
    EXPECT_EQ(text(7), "15,50 km/h");
    // The export writes what the grid shows.
    const std::string exported = grid->exportText();
    EXPECT_NE(exported.find("\t9,55 km\t"), std::string::npos) << exported;
    EXPECT_NE(exported.find("\t12,23 km/h\t15,50 km/h\t"), std::string::npos) << exported;

    // As the program entry ends.
    { SwToolkit::TValueEvent<int> closing(-1); }
    AppConfigurer::closeLogWindows();
    window.reset();
    AppConfigurer::shutdown();
    app.reset();
    ErrorLog::setFolder("");
}

} // namespace
} // namespace Norvak::Training
