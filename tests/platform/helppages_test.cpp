#include "platform/helppages.h"
#include "qttestapp.h"

#include <QDir>
#include <QSettings>
#include <filesystem>

using Norvak::Platform::HelpPages::FALLBACK_PAGE;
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
        HelpPages::setFolder({});
        QtAppTest::TearDown();
    }
    void page(const std::string& relative) {
        writeBytes((dir / "help" / relative).string(), "<html></html>");
    }

    QString help;
};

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
        QFile::remove(file);
        if (c.value) {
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
    EXPECT_TRUE(HelpPages::openUrl(QUrl(QStringLiteral("https://norvak.example/"))));
    EXPECT_EQ(opened, QUrl(QStringLiteral("https://norvak.example/")));
    HelpPages::setUrlOpener({});
}

} // namespace
