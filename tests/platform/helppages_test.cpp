/*
 * Checks which help page and FAQ address the program settles on, and how it hands an address to
 * the desktop's opener, also when that fails or is slow. The first fixture points HelpPages at a
 * temporary folder and compares the path or address that comes back. The second puts a script in
 * the opener's place on PATH; PageOpener starts it, and the event loop runs until the opener is no
 * longer busy. The help folder, the URL opener, the busy cursor limit and PATH belong to the whole
 * process, so what a test changes there is set back.
 */
#include "handoverwait.h"
#include "platform/helppages.h"
#include "qttestapp.h"

#include <QDir>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

using Norvak::Platform::PageOpener;
using Norvak::Platform::WatchedPrograms;
using Norvak::Platform::HelpPages::FALLBACK_PAGE;
using Norvak::Test::overridingCursor;
using Norvak::Test::processUntil;
namespace HelpPages = Norvak::Platform::HelpPages;

namespace {

class HelpPagesTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        std::filesystem::create_directories(dir / "help" / "sub");
        help = QString::fromStdString((dir / "help").string());
        HelpPages::setFolder(help);
    }
    void TearDown() override {
        // The folder is kept outside the fixture, so it would otherwise still name this test's
        // temporary folder when the next test runs.
        HelpPages::setFolder({});
        QtAppTest::TearDown();
    }
    void page(const std::string& relative) {
        writeBytes((dir / "help" / relative).string(), "<html></html>");
    }

    QString help;
};

// The pages in sub/ and beside the help folder really exist. Their names are thus refused for the
// way they are written, not because a file is missing.
TEST_F(HelpPagesTest, OnlyABareNameOfAnExistingPageIsTaken) {
    page(FALLBACK_PAGE.toStdString());
    page("Hilfe_DE.html");
    page("sub/Hilfe_DE.html");
    page("../Secret.html");
    page("Plain");
    struct Case {
        const char* configured;
        QString expected; // relative to the help folder
    };
    // The name is trimmed and a .chm ending, in either case, becomes .html: " Hilfe_DE.chm " gives
    // Hilfe_DE.html. A name without an ending, such as Plain, is taken as it stands.
    const Case cases[] = {
        {"KelvadoZolt_EN.chm", FALLBACK_PAGE},
        {"Hilfe_DE.chm", QStringLiteral("Hilfe_DE.html")},
        {"Hilfe_DE.CHM", QStringLiteral("Hilfe_DE.html")},
        {"Hilfe_DE.html", QStringLiteral("Hilfe_DE.html")},
        {" Hilfe_DE.chm ", QStringLiteral("Hilfe_DE.html")},
        {"Plain", QStringLiteral("Plain")},
        {"Aide_FR.chm", FALLBACK_PAGE}, // no such page
        {"sub/Hilfe_DE.chm", FALLBACK_PAGE},
        {"sub\\Hilfe_DE.chm", FALLBACK_PAGE},
        {"../Secret.chm", FALLBACK_PAGE},
        {"..", FALLBACK_PAGE},
        {".", FALLBACK_PAGE},
        {"sub", FALLBACK_PAGE}, // a folder is no page
        {"", FALLBACK_PAGE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HelpPages::pageFor(QString::fromUtf8(c.configured)).toStdString(),
                  (help + QLatin1Char('/') + c.expected).toStdString())
            << c.configured;
}

// No page is written here, so the answer is a path to a file that does not exist. A caller cannot
// take the result as proof that there is a page.
TEST_F(HelpPagesTest, AMissingFallbackIsStillNamed) {
    EXPECT_EQ(HelpPages::pageFor(QStringLiteral("KelvadoZolt_EN.chm")),
              help + QLatin1Char('/') + FALLBACK_PAGE);
}

TEST_F(HelpPagesTest, WithoutAFolderTheHelpIsBesideTheProgram) {
    HelpPages::setFolder({});
    EXPECT_EQ(HelpPages::folder(), QCoreApplication::applicationDirPath() + QStringLiteral("/help"));
}

TEST_F(HelpPagesTest, TheFaqAddressIsOnlyAWebAddress) {
    const QString file = QString::fromStdString(path("settings.ini"));
    struct Case {
        const char* value; // null: no entry
        const char* expected;
    };
    const Case cases[] = {
        {"https://www.norvak.example/faq", "https://www.norvak.example/faq"},
        {"http://norvak.example/faq?lang=en", "http://norvak.example/faq?lang=en"},
        {"HTTPS://norvak.example/", "https://norvak.example/"},
        {" https://norvak.example/faq ", "https://norvak.example/faq"},
        {"ftp://norvak.example/faq", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"/usr/share/doc", ""},
        {"http://", ""},
        {"https:///faq", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        // Starting without the file keeps an earlier case's value out, and lets the null case read
        // settings that have no entry.
        QFile::remove(file);
        if (c.value) {
            // The settings object writes its value to the file at the latest when it is destroyed,
            // so this block must end before faqUrl reads the file.
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Help/FaqUrl"), QString::fromUtf8(c.value));
        }
        EXPECT_EQ(HelpPages::faqUrl(file).toString().toStdString(), std::string(c.expected))
            << (c.value ? c.value : "none");
    }
}

TEST_F(HelpPagesTest, TheOpenerGetsTheAddress) {
    QUrl opened;
    HelpPages::setUrlOpener([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    PageOpener opener;
    int failures = 0;
    // The opener set above answers within the call, so the results can be checked without running
    // the event loop.
    opener.open(QUrl(QStringLiteral("https://norvak.example/")), [&failures] { ++failures; });
    EXPECT_EQ(opened, QUrl(QStringLiteral("https://norvak.example/")));
    EXPECT_EQ(failures, 0);
    // An opener of a test that refuses stands for a page no program shows.
    HelpPages::setUrlOpener([](const QUrl&) { return false; });
    opener.open(QUrl(QStringLiteral("https://norvak.example/")), [&failures] { ++failures; });
    EXPECT_EQ(failures, 1);
    // The opener is cleared for the tests after this one, which expect the program on PATH to be
    // started.
    HelpPages::setUrlOpener({});
}

// The desktop's opener as a stand-in `xdg-open` first on the path: it writes
// its arguments into a file, one a line, and ends with the code the test chose.
class PageOpenerTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        bin = dir / "bin";
        std::filesystem::create_directories(bin);
        m_oldPath = qgetenv("PATH");
        // The script's folder comes first, so it wins over an installed xdg-open. The old path
        // stays behind it because the waiting script needs sleep.
        qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + m_oldPath);
    }
    void TearDown() override {
        WatchedPrograms::setBusyCursorLimit({});
        qputenv("PATH", m_oldPath);
        QtAppTest::TearDown();
    }

    // Can be called again to change the exit code, since the script is overwritten. Each run of
    // the script also starts the record afresh, so it holds the last run's arguments.
    void installOpener(int exitCode) {
        const std::filesystem::path script = bin / PageOpener::PROGRAM;
        std::ofstream(script) << "#!/bin/sh\n"
                              << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record() << "'\n"
                              << "exit " << exitCode << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    std::string record() const { return (dir / "record.txt").string(); }

    // Opens the address and answers whether the opener said it failed, once it has ended.
    bool failedToOpen(PageOpener& opener, const QUrl& url) {
        bool failed = false;
        // The callback writes to a local variable, so the opener must have ended before this
        // method returns.
        opener.open(url, [&failed] { failed = true; });
        EXPECT_TRUE(processUntil([&opener] { return !opener.busy(); }));
        return failed;
    }

    std::filesystem::path bin;

private:
    QByteArray m_oldPath;
};

TEST_F(PageOpenerTest, AnOpenerThatFoundNoProgramIsAFailure) {
    // xdg-open: 1 bad arguments, 2 no such file, 3 no program for it, 4 the program failed.
    const std::pair<int, bool> cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {5, false}};
    PageOpener opener;
    const QString page = QString::fromStdString(path("help.html"));
    for (const auto& [code, failed] : cases) {
        installOpener(code);
        // Without this, the record of the previous code could pass for that of a run that never
        // wrote one.
        std::filesystem::remove(record());
        EXPECT_EQ(failedToOpen(opener, QUrl::fromLocalFile(page)), failed) << code;
        // A page goes as its path, never through a shell.
        EXPECT_EQ(readBytes(record()), page.toStdString() + "\n") << code;
    }
    installOpener(0);
    // A shell would end the command at the "&"; the whole address on one line shows that it
    // arrived as a single argument.
    EXPECT_FALSE(failedToOpen(opener, QUrl(QStringLiteral("https://norvak.example/faq?a=1&b=2"))));
    EXPECT_EQ(readBytes(record()), "https://norvak.example/faq?a=1&b=2\n");
}

TEST_F(PageOpenerTest, NoOpenerOnThePathIsAFailure) {
    // The path now holds just the still empty folder, which hides an xdg-open installed on the
    // system.
    qputenv("PATH", QByteArray::fromStdString(bin.string()));
    PageOpener opener;
    bool failed = false;
    opener.open(QUrl::fromLocalFile(QString::fromStdString(path("help.html"))), [&failed] { failed = true; });
    // With nothing to start, the failure is told inside open, before the event loop runs.
    EXPECT_TRUE(failed);

    // One that cannot be run counts as none.
    installOpener(0);
    std::filesystem::permissions(bin / PageOpener::PROGRAM,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(failedToOpen(opener, QUrl::fromLocalFile(QString::fromStdString(path("help.html")))));
}

// Without a browser xdg-open takes seconds before it gives up. Meanwhile the
// busy cursor shows and the program goes on drawing; the cursor is back
// before the failure is told, and after a success too.
TEST_F(PageOpenerTest, WhileTheOpenerLooksTheCursorIsBusyAndTheWindowsKeepPainting) {
    const std::filesystem::path release = dir / "release";
    Norvak::Test::PaintCountingWindow window;
    window.resize(120, 80);
    window.show();
    // Qt sends paint events to an exposed window, so counting them makes sense from here on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PageOpener opener;
    for (const auto& [code, fails] : {std::pair{3, true}, std::pair{0, false}}) {
        SCOPED_TRACE(code);
        // The file left by the first round would let the second script end at once, and nothing
        // would be seen of the wait.
        std::filesystem::remove(release);
        Norvak::Test::writeWaitingProgram(bin / PageOpener::PROGRAM, release, code);
        bool failed = false;
        // Starts as the busy cursor, so the arrow expected below can come from nowhere but the
        // callback.
        Qt::CursorShape cursorWhenTold = Qt::BusyCursor;
        opener.open(QUrl::fromLocalFile(QString::fromStdString(path("help.html"))), [&] {
            failed = true;
            cursorWhenTold = overridingCursor();
        });
        EXPECT_EQ(overridingCursor(), Qt::BusyCursor);

        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        // The count is taken before the update is asked for. A higher one, together with the fired
        // timer, shows that the event loop ran while the script was still waiting.
        const int paints = window.paints;
        window.update();
        EXPECT_TRUE(processUntil([&] { return fired && window.paints > paints; }));
        ASSERT_TRUE(opener.busy()) << "the opener was let go already";
        EXPECT_EQ(overridingCursor(), Qt::BusyCursor);

        // The script looks for this file every 0.02 seconds and then ends with its code.
        writeBytes(release.string(), "");
        ASSERT_TRUE(processUntil([&opener] { return !opener.busy(); }));
        EXPECT_EQ(failed, fails);
        if (fails) {
            EXPECT_EQ(cursorWhenTold, Qt::ArrowCursor) << "the failure is told under the busy cursor";
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// xdg-open may wait for the browser it started until that closes: the busy
// cursor goes after a while.
TEST_F(PageOpenerTest, TheBusyCursorGoesWhenTheOpenerWaitsLong) {
    const std::filesystem::path release = dir / "release";
    Norvak::Test::writeWaitingProgram(bin / PageOpener::PROGRAM, release, 0);
    // The limit must be set before open, and 50 milliseconds keeps the test short; TearDown takes
    // it back.
    WatchedPrograms::setBusyCursorLimit(std::chrono::milliseconds(50));
    PageOpener opener;
    opener.open(QUrl::fromLocalFile(QString::fromStdString(path("help.html"))), [] {});
    EXPECT_EQ(overridingCursor(), Qt::BusyCursor);
    EXPECT_TRUE(processUntil([] { return QGuiApplication::overrideCursor() == nullptr; }));
    // The limit ends the cursor, not the watch: the opener stays busy until its program has ended.
    EXPECT_TRUE(opener.busy());

    writeBytes(release.string(), "");
    EXPECT_TRUE(processUntil([&opener] { return !opener.busy(); }));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
