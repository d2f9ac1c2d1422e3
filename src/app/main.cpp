#include "platform/datafolder.h"
#include "platform/languagechoice.h"
#include "platform/messageboxhandler.h"
#include "platform/messageboxpresenter.h"
#include "platform/programfiles.h"
#include "platform/programtitle.h"
#include "platform/singleinstance.h"
#include "platform/startupmessage.h"
#include "platform/terminationsignals.h"
#include "toolkit/debugtrace.h"
#include "toolkit/errorlog.h"
#include "toolkit/localesettings.h"
#include "toolkit/singleton.h"
#include "toolkit/version.h"
#include "ui/main/appconfigurer.h"
#include "ui/main/mainform.h"
#include "ui/main/ttfrasplash.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <sys/auxv.h>

namespace {

using Norvak::Platform::PROGRAM_TITLE;

void showException(const char* message) {
    Norvak::Platform::showFittedBox(QMessageBox::Critical, PROGRAM_TITLE, QString::fromUtf8(message),
                                    QMessageBox::Ok);
}

// Set by a termination signal. One that comes while the main window is being
// built finds no event loop to quit, so the loop is then never entered.
bool closeRequested = false;

// Runs the program until its main window closes; the window is handed back so
// that the caller destroys it in its place in the shut-down order.
void run(QApplication& app, const QString& dataFolder, Norvak::Platform::SingleInstance& guard,
         std::unique_ptr<Norvak::Training::TTfrmZoltMain>& window) {
    // The picture stays up while the managers and the main window are built.
    auto splash = std::make_unique<Norvak::Training::TTfrmSplash>();
    splash->show();
    // Paints it; a raise request waits for the event loop, where it can act
    // on the main window. A termination signal may be read here already.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    window = std::make_unique<Norvak::Training::TTfrmZoltMain>(dataFolder.toStdString());
    guard.setRaiseHandler([&window] {
        if (window)
            window->bringToFront();
    });
    if (closeRequested)
        return;
    window->show();
    splash->hide();
    splash.reset();
    app.exec();
}

// True, after saying why, when the kernel marks the start as a secure
// execution (set-user-ID, set-group-ID or file capabilities): Qt loads
// plugins from folders that the environment names, and would run any user's
// code with those privileges.
bool refusedRaisedPrivileges() {
    if (::getauxval(AT_SECURE) == 0)
        return false;
    std::fputs("kelvadozolt does not run with raised privileges (set-user-ID, set-group-ID or file "
               "capabilities): its libraries load plugins from folders that the environment names. "
               "Take them off the program's file (setcap -r FILE; chmod u-s,g-s FILE).\n",
               stderr);
    return true;
}

// True when the command line asks for the version, which is then printed.
bool printedVersion(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kelvadozolt %s\n",
                        Norvak::VersionInfo().GetVersionString(true, true, true, true).c_str());
            return true;
        }
    }
    return false;
}

// The folder of the program's data, made and checked to take files; empty
// after the user was told why there is none.
QString usableDataFolder(const QApplication& app) {
    QString problem;
    const QString dataFolder = Norvak::Platform::resolveDataFolder(
        app.arguments(), Norvak::Platform::ProgramFiles::programFolder(), &problem);
    if (dataFolder.isEmpty()) {
        Norvak::Platform::showStartupError(PROGRAM_TITLE, problem);
        return {};
    }
    // A folder that takes no file would lose every change without a word.
    if (const QString problem = Norvak::Platform::dataFolderProblem(dataFolder); !problem.isEmpty()) {
        Norvak::Platform::showStartupError(PROGRAM_TITLE, problem);
        return {};
    }
    return dataFolder;
}

// The error log, the language and the message boxes of the copy that runs,
// before anything is built.
void prepareRunningCopy(const QString& dataFolder, const Norvak::Platform::SingleInstance& guard) {
    // Lines wait in memory until the log has its folder; opening the log
    // empties it, and it belongs to the copy that runs.
    Norvak::ErrorLog::setFolder(dataFolder.toStdString());
    Norvak::DebugTrace() << "Started "
                         << Norvak::VersionInfo().GetVersionString(true, true, true, true).c_str() << " in "
                         << dataFolder.toStdString().c_str() << "\n";
    if (!guard.errorText().isEmpty())
        Norvak::DebugTrace() << "Single instance: " << guard.errorText().toStdString().c_str() << "\n";

    // Every text from the splash on comes in the chosen language, whose
    // files are the program's own (ProgramFiles).
    const QString language =
        Norvak::Platform::loadLanguageAtStart(Norvak::Platform::ProgramFiles::programFolder());
    Norvak::DebugTrace() << "Language " << language.toStdString().c_str() << "\n";

    Norvak::Platform::installMessageBoxHandler();
    Norvak::Platform::installPopupPresenter();
    // Said before the first change is lost: a full disk takes a new file but no bytes.
    if (const QString full = Norvak::Platform::dataFolderFullWarning(dataFolder); !full.isEmpty())
        Norvak::Platform::showStartupWarning(PROGRAM_TITLE, full);
    // Numbers in the user's format from the first window on; the managers
    // shut it down last.
    Norvak::SwToolkit::TSingleton<Norvak::SwToolkit::LocaleSettings>::instance();
}

// Windows first, then the managers in the reverse order of their creation;
// the application object goes last, when main returns.
void shutDown(Norvak::Platform::SingleInstance& guard,
              std::unique_ptr<Norvak::Training::TTfrmZoltMain>& window) {
    guard.setRaiseHandler({});
    Norvak::Training::AppConfigurer::closeLogWindows();
    if (window) {
        Norvak::DebugTrace() << "Shutdown: main window\n";
        window.reset();
    }
    Norvak::Training::AppConfigurer::shutdown();
}

} // namespace

int main(int argc, char* argv[]) {
    if (refusedRaisedPrivileges())
        return 1;
    if (printedVersion(argc, argv))
        return 0;

    QApplication app(argc, argv);
    Norvak::Platform::nameApplication();
    // A session that ends or a Ctrl+C closes the program the ordinary way,
    // once the event loop runs; until then the request waits.
    Norvak::Platform::TerminationSignals terminationSignals([](int signal) {
        Norvak::DebugTrace() << "Termination signal " << signal << "\n";
        closeRequested = true;
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });

    const QString dataFolder = usableDataFolder(app);
    if (dataFolder.isEmpty())
        return 1;

    // Before anything is built, and before the error log gets its folder.
    Norvak::Platform::SingleInstance guard(dataFolder);
    if (guard.acquire() == Norvak::Platform::SingleInstance::State::OtherRunning) {
        guard.sendRaise();
        return 0;
    }
    prepareRunningCopy(dataFolder, guard);

    std::unique_ptr<Norvak::Training::TTfrmZoltMain> window;
    try {
        run(app, dataFolder, guard, window);
    } catch (const std::exception& e) {
        showException(e.what());
    } catch (...) {
        showException("");
    }
    shutDown(guard, window);
    return 0;
}
