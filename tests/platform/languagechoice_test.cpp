#include "common/alonerun.h"
#include "common/testaccounts.h"
#include "platform/accounts.h"
#include "platform/languagechoice.h"
#include "qttestapp.h"
#include "toolkit/stringmanager.h"

#include <QSettings>
#include <QStringList>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Norvak;
using Platform::LanguageChoice;
using Platform::LanguageEntry;
using SwToolkit::StringManager;

namespace {

namespace fs = std::filesystem;

// A program folder with lang/de_DE.txt and lang/fr.txt, each giving text
// 1913 its own words, and a settings file beside it.
class LanguageChoiceTest : public Norvak::Test::QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        program = dir / "program";
        fs::create_directories(program / "lang");
        write("de_DE", "1913\tNeuer Benutzer\n");
        write("fr", "# French\n1913\tNouvel utilisateur\n");
        settingsFile = QString::fromStdString((dir / "config" / "kelvadozolt.ini").string());
        StringManager::resetLanguage();
    }
    void TearDown() override {
        StringManager::resetLanguage();
        QtAppTest::TearDown();
    }

    void write(const std::string& locale, const std::string& content) {
        std::ofstream(program / "lang" / (locale + ".txt"), std::ios::binary) << content;
    }
    void remember(const QString& locale) {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue("Settings/Language", locale);
    }
    LanguageChoice choice(const QString& system = "en_US") const {
        return LanguageChoice(QString::fromStdString(program.string()), settingsFile, QLocale(system));
    }
    static std::string newUser() { return StringManager::getString(1913); }

    fs::path program;
    QString settingsFile;
};

TEST_F(LanguageChoiceTest, ListsEnglishThenEachLanguageFileByItsOwnName) {
    write("notes", "");
    fs::create_directories(program / "lang" / "it.txt"); // a folder, not a table
    // Not language files: another ending, or one after ".txt".
    std::ofstream(program / "lang" / "readme.md") << "";
    std::ofstream(program / "lang" / "sv.txt.bak") << "1913\tNy anv\xC3\xA4ndare\n";
    const std::vector<LanguageEntry> list = choice().offer().languages;
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].locale, "en");
    EXPECT_EQ(list[0].name, "English");
    EXPECT_EQ(list[1].locale, "de_DE");
    EXPECT_EQ(list[1].name, "Deutsch");
    EXPECT_EQ(list[2].locale, "fr");
    EXPECT_EQ(list[2].name, QLocale("fr").nativeLanguageName());
    EXPECT_EQ(list[2].name, QString::fromUtf8("français"));
    // A name Qt knows no language for is shown as written.
    EXPECT_EQ(list[3].locale, "notes");
    EXPECT_EQ(list[3].name, "notes");
}

TEST_F(LanguageChoiceTest, WithoutLanguageFilesOnlyEnglishIsListed) {
    fs::remove_all(program / "lang");
    const std::vector<LanguageEntry> list = choice().offer().languages;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "English");
}

// Which language starts: remembered, system locale, its language, English.
struct StartCase {
    const char* name;
    const char* remembered; // nullptr: nothing stored
    const char* system;
    const char* started;
    const char* text1913;
};

class LanguageAtStartTest : public LanguageChoiceTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(LanguageAtStartTest, FallsBackInOrder) {
    const StartCase& c = GetParam();
    if (c.remembered)
        remember(c.remembered);
    EXPECT_EQ(choice(c.system).loadAtStart(), c.started);
    EXPECT_EQ(newUser(), c.text1913);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageAtStartTest,
    ::testing::Values(StartCase{"remembered", "fr", "de_DE", "fr", "Nouvel utilisateur"},
                      StartCase{"rememberedEnglish", "en", "de_DE", "en", "New User"},
                      StartCase{"nothingStoredSystemLocale", nullptr, "de_DE", "de_DE", "Neuer Benutzer"},
                      StartCase{"rememberedFileGoneSystemLocale", "it", "de_DE", "de_DE", "Neuer Benutzer"},
                      StartCase{"systemLanguage", "it", "fr_CA", "fr", "Nouvel utilisateur"},
                      StartCase{"english", "it", "es_ES", "en", "New User"},
                      StartCase{"outsideTheFolder", "../config/kelvadozolt", "es_ES", "en", "New User"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LanguageChoiceTest, AListedFileThatDoesNotLoadFallsBack) {
    remember("fr");
    // Over the size a language table may have: listed, but refused.
    fs::resize_file(program / "lang" / "fr.txt", 5 * 1024 * 1024);
    EXPECT_EQ(choice("de_DE").loadAtStart(), "de_DE");
    EXPECT_EQ(newUser(), "Neuer Benutzer");
    EXPECT_EQ(choice().remembered(), "fr");
}

// A language file that all users may change, or whose folder they may, is
// not offered and never loaded: its texts would stand
// in every window. The error log says which and why at the start.
TEST_F(LanguageChoiceTest, ALanguageFileOthersMayChangeIsNeitherOfferedNorLoaded) {
    const struct {
        const char* name;
        const char* changed; // in the program's folder
        fs::perms mode;
        std::vector<QString> listed;
        const char* started; // with fr remembered and the system in German
    } cases[] = {
        {"file", "lang/fr.txt", fs::perms(0666), {"en", "de_DE"}, "de_DE"},
        {"folder", "lang", fs::perms(0777), {"en"}, "en"},
    };
    remember("fr");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program = dir / c.name;
        fs::create_directories(program / "lang");
        write("de_DE", "1913\tNeuer Benutzer\n");
        write("fr", "1913\tNouvel utilisateur\n");
        fs::permissions(program / c.changed, c.mode);
        std::vector<QString> listed;
        for (const LanguageEntry& entry : choice("de_DE").offer().languages)
            listed.push_back(entry.locale);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(choice("de_DE").loadAtStart(), c.started);
        EXPECT_NE(newUser(), "Nouvel utilisateur");
        EXPECT_FALSE(choice().switchTo("fr"));
        EXPECT_NE(newUser(), "Nouvel utilisateur");
        const std::string expected = (program / "lang" / "fr.txt").string() +
                                     " is not used, because all users may change " +
                                     (fs::canonical(program) / c.changed).string() + ".";
        EXPECT_NE(errorLog().find(expected), std::string::npos) << errorLog();
    }
}

// A language file, or the language folder, that the user may not look at
// (the folder closed to her, a link into a closed folder) is not taken for
// missing: the start falls back as the program must, and the error log
// names it as not checked, with the system's reason.
TEST_F(LanguageChoiceTest, WhatTheUserMayNotLookAtIsNamedWithTheSystemsReason) {
    if (!Norvak::Test::runsAsOrdinaryUser())
        return;
    const struct {
        const char* name;
        // Closes a file's or the folder's way in `folder`, a program's folder.
        void (*close)(const fs::path& folder);
        const char* closed; // in the program's folder, as the reason names it
        const char* named;  // what is not used, in the program's folder
        std::vector<QString> listed;
        const char* started; // with fr remembered and the system in German
    } cases[] = {
        {"a language file that links into a closed folder",
         [](const fs::path& folder) {
             fs::create_directories(folder / "closed");
             fs::rename(folder / "lang/fr.txt", folder / "closed/fr.txt");
             fs::create_symlink("../closed/fr.txt", folder / "lang/fr.txt");
             fs::permissions(folder / "closed", fs::perms::none);
         },
         "closed/fr.txt",
         "lang/fr.txt",
         {"en", "de_DE"},
         "de_DE"},
        {"the language folder closed",
         [](const fs::path& folder) { fs::permissions(folder / "lang", fs::perms::none); },
         "lang",
         "lang",
         {"en"},
         "en"},
        {"the language folder a link into a closed folder",
         [](const fs::path& folder) {
             fs::create_directories(folder / "closed");
             fs::rename(folder / "lang", folder / "closed/lang");
             fs::create_symlink("closed/lang", folder / "lang");
             fs::permissions(folder / "closed", fs::perms::none);
         },
         "closed/lang",
         "lang",
         {"en"},
         "en"},
    };
    remember("fr");
    std::vector<fs::path> closed; // opened again at the end, for the folder to go
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program = dir / c.name;
        fs::create_directories(program / "lang");
        write("de_DE", "1913\tNeuer Benutzer\n");
        write("fr", "1913\tNouvel utilisateur\n");
        const fs::path canonical = fs::canonical(program);
        c.close(program);
        closed.push_back(program / fs::path(c.closed).begin()->string());
        EXPECT_EQ(choice("de_DE").loadAtStart(), c.started);
        EXPECT_NE(newUser(), "Nouvel utilisateur");
        std::vector<QString> listed;
        for (const LanguageEntry& entry : choice("de_DE").offer().languages)
            listed.push_back(entry.locale);
        EXPECT_EQ(listed, c.listed);
        EXPECT_FALSE(choice().switchTo("fr"));
        // A folder closed at the end of the way is named as the way gives it.
        const fs::path unchecked = fs::path(c.closed) == "lang" ? program / "lang" : canonical / c.closed;
        const std::string expected = (program / c.named).string() + " is not used, because " +
                                     unchecked.string() + " could not be checked (Permission denied).";
        EXPECT_NE(errorLog().find(expected), std::string::npos) << errorLog();
    }
    for (const fs::path& folder : closed)
        fs::permissions(folder, fs::perms::owner_all);
}

// A language file the user may not read, in a folder all may read, is
// neither offered nor loaded: her own with no read mode for her, or
// root's, which only root may read (made so by the run as root before it
// runs again as nobody). The start falls back as the program must, and
// the error log names the file with the system's reason.
TEST_F(LanguageChoiceTest, ALanguageFileTheUserMayNotReadIsNeitherOfferedNorLoaded) {
    constexpr const char* ROOTS_PROGRAM = "ZOLT_TEST_ROOTS_PROGRAM";
    if (::geteuid() == 0) {
        // Under the system's temporary folder, which nobody may pass through.
        const fs::path roots =
            fs::temp_directory_path() / ("zolt-roots-language-" + std::to_string(::getpid()));
        fs::remove_all(roots);
        fs::create_directories(roots / "lang");
        for (const fs::path& folder : {roots, roots / "lang"})
            fs::permissions(folder, fs::perms(0755));
        std::ofstream(roots / "lang" / "de_DE.txt") << "1913\tNeuer Benutzer\n";
        std::ofstream(roots / "lang" / "fr.txt") << "1913\tNouvel utilisateur\n";
        fs::permissions(roots / "lang" / "de_DE.txt", fs::perms(0644));
        fs::permissions(roots / "lang" / "fr.txt", fs::perms(0600));
        ::setenv(ROOTS_PROGRAM, roots.c_str(), 1);
        Norvak::Test::expectPassedAlone(true);
        ::unsetenv(ROOTS_PROGRAM);
        fs::remove_all(roots);
        return;
    }
    std::vector<std::pair<std::string, fs::path>> programs{{"her own file", dir / "own"}};
    fs::create_directories(programs[0].second / "lang");
    program = programs[0].second;
    write("de_DE", "1913\tNeuer Benutzer\n");
    write("fr", "1913\tNouvel utilisateur\n");
    fs::permissions(program / "lang" / "fr.txt", fs::perms(0200));
    if (const char* roots = std::getenv(ROOTS_PROGRAM))
        programs.emplace_back("root's file", roots);
    remember("fr");
    for (const auto& [name, folder] : programs) {
        SCOPED_TRACE(name);
        program = folder;
        std::vector<QString> listed;
        for (const LanguageEntry& entry : choice("de_DE").offer().languages)
            listed.push_back(entry.locale);
        EXPECT_EQ(listed, (std::vector<QString>{"en", "de_DE"}));
        EXPECT_EQ(choice("de_DE").offer().candidates, QStringList({"de_DE", "en"}));
        EXPECT_EQ(choice("de_DE").loadAtStart(), "de_DE");
        EXPECT_EQ(newUser(), "Neuer Benutzer");
        EXPECT_FALSE(choice().switchTo("fr"));
        EXPECT_EQ(newUser(), "Neuer Benutzer");
        const std::string file = (program / "lang" / "fr.txt").string();
        const std::string expected =
            file + " is not used, because " + file + " could not be read (Permission denied).";
        EXPECT_NE(errorLog().find(expected), std::string::npos) << errorLog();
    }
}

// A start lists, judges and loads the language files in one look, and so
// does a list of the languages with its choice: where a group of one's own
// may write them (root's own group here, as umask 002 leaves it), the
// accounts are walked once, whatever the number of files; where no group
// may, never.
TEST_F(LanguageChoiceTest, AStartWalksTheAccountsOnceAtMost) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "root's own group stands for a group of one's own";
    const std::vector<std::string> five{"de", "fr", "it", "nl", "sv"};
    const struct {
        const char* name;
        std::vector<std::string> locales;
        fs::perms folderMode;
        fs::perms fileMode;
        int walks;
    } cases[] = {
        {"one file a group of one's own may write", {"de"}, fs::perms(0775), fs::perms(0664), 1},
        {"five files a group of one's own may write", five, fs::perms(0775), fs::perms(0664), 1},
        {"one file only its owner may write", {"de"}, fs::perms(0755), fs::perms(0644), 0},
        {"five files only their owner may write", five, fs::perms(0755), fs::perms(0644), 0},
    };
    ASSERT_TRUE(fs::create_directories(dir / "accounts"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program = dir / c.name;
        fs::create_directories(program / "lang");
        fs::permissions(program / "lang", c.folderMode);
        for (const std::string& locale : c.locales) {
            write(locale, "1913\t" + locale + " new user\n");
            fs::permissions(program / "lang" / (locale + ".txt"), c.fileMode);
        }
        // The started language, its text and the walks it took; then the
        // languages a list offers, its choice and the walks that took.
        const std::optional<std::string> started =
            Norvak::Test::TestAccounts::withAccounts(dir / "accounts", [&] {
                std::size_t before = Platform::Accounts::walks();
                const std::string locale = choice("de_DE").loadAtStart().toStdString();
                std::string seen =
                    locale + "|" + newUser() + "|" + std::to_string(Platform::Accounts::walks() - before);
                before = Platform::Accounts::walks();
                const Platform::LanguageOffer offer = choice("de_DE").offer();
                return seen + "|" + std::to_string(offer.languages.size()) + " " +
                       offer.candidates.value(0).toStdString() + "|" +
                       std::to_string(Platform::Accounts::walks() - before);
            });
        if (!started)
            return;
        const std::string walks = std::to_string(c.walks);
        EXPECT_EQ(*started,
                  "de|de new user|" + walks + "|" + std::to_string(c.locales.size() + 1) + " de|" + walks);
    }
}

TEST_F(LanguageChoiceTest, SwitchingRemembersOnlyALanguageThatLoaded) {
    EXPECT_EQ(choice().remembered(), "");
    EXPECT_TRUE(choice().switchTo("de_DE"));
    EXPECT_EQ(newUser(), "Neuer Benutzer");
    EXPECT_EQ(QSettings(settingsFile, QSettings::IniFormat).value("Settings/Language").toString(), "de_DE");

    fs::remove(program / "lang" / "fr.txt");
    EXPECT_FALSE(choice().switchTo("fr"));
    EXPECT_EQ(newUser(), "Neuer Benutzer");
    EXPECT_EQ(choice().remembered(), "de_DE");

    EXPECT_TRUE(choice().switchTo("en"));
    EXPECT_EQ(newUser(), "New User");
    EXPECT_EQ(choice().remembered(), "en");
    // The next start takes it.
    EXPECT_EQ(choice("de_DE").loadAtStart(), "en");
}

// The start of the program: the settings file in the user's configuration
// folder, here pointed at the test's folder.
TEST_F(LanguageChoiceTest, AtStartTheProgramSettingsChooseTheLanguage) {
    const QString before = Platform::programSettingsFile();
    ASSERT_TRUE(before.endsWith("/kelvadozolt/kelvadozolt.ini")) << before.toStdString();
    const QString config = QString::fromStdString((dir / "config").string());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    settingsFile = Platform::programSettingsFile();
    EXPECT_EQ(settingsFile, config + "/kelvadozolt/kelvadozolt.ini");

    remember("fr");
    const QString programFolder = QString::fromStdString(program.string());
    EXPECT_EQ(Platform::loadLanguageAtStart(programFolder), "fr");
    EXPECT_EQ(newUser(), "Nouvel utilisateur");
    // The language files gone since: English, whatever the system's locale.
    fs::remove_all(program / "lang");
    EXPECT_EQ(Platform::loadLanguageAtStart(programFolder), "en");
    EXPECT_EQ(newUser(), "New User");

    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       before.chopped(int(std::strlen("/kelvadozolt/kelvadozolt.ini"))));
    EXPECT_EQ(Platform::programSettingsFile(), before);
}

} // namespace
