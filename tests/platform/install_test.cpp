// The program as a packager installs it: `cmake --install` of this build into
// a staging folder (DESTDIR) under a prefix of its own, then the installed
// program started from there, its upload module loaded from there by the
// client, and its menu entry checked by the desktop's own validator.
#include "platform/curlhttpclient.h"
#include "platform/programfiles.h"

#include "common/eventloop.h"
#include "common/tempfolder.h"
#include "curlposttest.h"
#include "exchange/xmltestutil.h"
#include "programfilestestutil.h"
#include "sim/webvoserver.h"
#include "webvotestutil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Norvak::Platform::CurlHttpClient;
using Norvak::Platform::HttpModuleOptions;
using Norvak::Sim::WebvoServer;
using Norvak::Test::quoted;
using Norvak::Test::runCommand;
using Norvak::Training::HttpPostResult;
namespace ProgramFiles = Norvak::Platform::ProgramFiles;
using namespace std::chrono_literals;

constexpr const char* PREFIX = "/opt/zolt";

// One install for the suite: the staging folder lives as long as the suite.
class InstallTest : public Norvak::Test::QtAppTest {
protected:
    static void SetUpTestSuite() {
        QtAppTest::SetUpTestSuite();
        stage() = fs::temp_directory_path() / ("zolt-install-" + std::to_string(::getpid()));
        fs::remove_all(stage());
        fs::create_directories(stage());
        const Norvak::Test::CommandResult install =
            runCommand("DESTDIR=" + quoted(stage().string()) + " " + quoted(ZOLT_CMAKE_COMMAND) +
                       " --install " + quoted(ZOLT_BUILD_DIR) + " --prefix " + PREFIX + " 2>&1");
        installOutput() = install.out + "(status " + std::to_string(install.status) + ")";
    }
    static void TearDownTestSuite() { fs::remove_all(stage()); }

    static fs::path& stage() {
        static fs::path folder;
        return folder;
    }
    static std::string& installOutput() {
        static std::string text;
        return text;
    }
    static QString installed(const QString& relative) {
        return QString::fromStdString(stage().string()) + PREFIX + QLatin1Char('/') + relative;
    }

    // Every file of the install, relative to the prefix, in order.
    static QStringList installedFiles() {
        const QString root = installed({});
        QStringList files;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(root.size());
        files.sort();
        return files;
    }
};

TEST_F(InstallTest, TheInstallHoldsTheProgramItsFilesAndItsMenuEntryOnly) {
    const QStringList files = installedFiles();
    const QStringList expected = {
        "bin/kelvadozolt",
        "lib/kelvadozolt/kelvadozolt-http.so",
        "share/applications/kelvadozolt.desktop",
        "share/kelvadozolt/help/KelvadoZolt_EN.html",
    };
    ASSERT_EQ(files, expected) << installOutput();
    EXPECT_TRUE(QFileInfo(installed("bin/kelvadozolt")).isExecutable());

    // The program finds its help from where it is installed (its module: below).
    EXPECT_EQ(ProgramFiles::helpFolder(installed("bin")), installed("share/kelvadozolt/help"));

    // The desktop's menus take only an entry that their validator accepts.
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"),
                   {installed("share/applications/kelvadozolt.desktop")});
    ASSERT_TRUE(validate.waitForStarted(10000))
        << "the validator could not be started (desktop-file-utils, which scripts/install-deps installs): "
        << validate.errorString().toStdString();
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
    EXPECT_EQ(validate.readAll(), QByteArray()) << "the validator has remarks";
    const QString entry = QString::fromUtf8(
        Norvak::Test::readFile(installed("share/applications/kelvadozolt.desktop").toStdString()).c_str());
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=kelvadozolt\n"))) << entry.toStdString();
}

TEST_F(InstallTest, TheInstalledProgramStartsFromWhereItIsInstalled) {
    ASSERT_TRUE(QFileInfo::exists(installed("bin/kelvadozolt"))) << installOutput();
    const QString data = QString::fromStdString(path("data"));
    const QString home = QString::fromStdString(path("home"));
    ASSERT_TRUE(QDir().mkpath(home + "/runtime"));
    ASSERT_TRUE(
        QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.remove("KELVADOZOLT_DATA");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(home);
    program.start(installed("bin/kelvadozolt"), {"--data-dir", data});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    const bool started = Norvak::Test::processUntil([&] {
        return QFileInfo(data + "/KelvadoZolt.nad").size() > 0 || program.state() == QProcess::NotRunning;
    });
    const std::string log = Norvak::Test::readFile(path("data/ErrorLog.txt"));
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString() << log;
    ASSERT_TRUE(started) << log;
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    EXPECT_NE(Norvak::Test::readFile(path("data/ErrorLog.txt")).find("Termination signal 15"),
              std::string::npos);
}

// The client of a program in the install's bin/ looks where the program's
// looks, and takes the installed module.
TEST_F(InstallTest, TheClientLoadsTheInstalledModuleForAnUpload) {
    const QString module = installed("lib/kelvadozolt/kelvadozolt-http.so");
    ASSERT_TRUE(QFileInfo::exists(module)) << installOutput();
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, "installed reply");
    std::vector<std::string> places;
    for (const QString& place : ProgramFiles::httpModulePlaces(installed("bin")))
        places.push_back(QFile::encodeName(place).toStdString());
    CurlHttpClient client(HttpModuleOptions{}, places);
    Norvak::Test::NoProgress progress;
    const HttpPostResult result = client.post(
        Norvak::Test::uploadPost(server.baseUrl().toStdString(), "log", 10s, path("reply.dat")), progress);
    ASSERT_EQ(result.outcome, HttpPostResult::Outcome::Answered) << result.networkErrorText;
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(Norvak::Test::readFile(path("reply.dat")), "installed reply");
    // The module that posted is the installed file, not the build's.
    EXPECT_NE(Norvak::Test::readFile("/proc/self/maps").find(QFile::encodeName(module).toStdString()),
              std::string::npos);
}

// The client and the help themselves, run from the install's bin/ as the
// program runs there, find the installed module and page.
TEST_F(InstallTest, TheClientAndTheHelpRunFromBinUseTheInstalledFiles) {
    ASSERT_TRUE(QFileInfo::exists(installed("bin/kelvadozolt"))) << installOutput();
    const QString driver = installed("bin/programfilesdriver");
    // The other tests see the install as it is installed.
    const std::unique_ptr<const QString, void (*)(const QString*)> removed(
        &driver, [](const QString* file) { QFile::remove(*file); });
    ASSERT_TRUE(Norvak::Test::copyFile(ZOLT_PROGRAM_FILES_DRIVER, driver.toStdString(), 0755));
    WebvoServer server;
    ASSERT_TRUE(server.listen());
    server.setReply(200, "installed reply");
    const Norvak::Test::DriverReport report = Norvak::Test::runDriver(
        driver, server.baseUrl() + "/upload", QString::fromStdString(path("reply.dat")));
    const std::string output = Norvak::Test::field(report, "output");
    ASSERT_EQ(Norvak::Test::field(report, "exit"), "0") << output;
    EXPECT_EQ(Norvak::Test::field(report, "module"),
              installed("lib/kelvadozolt/kelvadozolt-http.so").toStdString())
        << output;
    EXPECT_EQ(Norvak::Test::field(report, "upload"), "answered 200") << output;
    EXPECT_EQ(Norvak::Test::readFile(path("reply.dat")), "installed reply");
    EXPECT_EQ(Norvak::Test::field(report, "page"),
              installed("share/kelvadozolt/help/KelvadoZolt_EN.html").toStdString())
        << output;
    EXPECT_EQ(Norvak::Test::field(report, "help"), "-") << output;
}

} // namespace
