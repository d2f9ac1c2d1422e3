#pragma once
#include <QLocale>
#include <QString>
#include <QStringList>
#include <vector>

namespace Norvak::Platform {

// One interface language: its locale name ("de_DE", "fr") and the name it is
// shown by, in its own language.
struct LanguageEntry {
    QString locale;
    QString name;
};

// The languages a list offers, and the ones to try among them, best first.
struct LanguageOffer {
    std::vector<LanguageEntry> languages;
    QStringList candidates;
};

// The interface languages of the program: English, compiled in, and one text
// table per language in <locale>.txt in the program's language folder (lang/
// beside it, or where it is installed: ProgramFiles). The choice is
// kept as [Settings] Language in an INI settings file.
class LanguageChoice {
public:
    // The locale name of the compiled-in English texts.
    static const QString ENGLISH;

    LanguageChoice(QString programFolder, QString settingsFile, QLocale system = QLocale::system());

    // The remembered locale; empty when none was stored.
    QString remembered() const;

    // From one listing of the language files, judged in one look: the
    // languages, English first, then every language file in the order of
    // its name, but for those another user could have written
    // (ProgramFiles::refusal) and those the user may not read; and the
    // ones to try, best first: the remembered one, the system locale, the
    // system locale's language, English, only those offered.
    LanguageOffer offer() const;

    // Lays the language's texts over English (English alone for ENGLISH).
    // False, texts unchanged, when the locale is not available or its file
    // cannot be read.
    bool load(const QString& locale) const;

    // Loads the language and, when that worked, remembers it for the next
    // start; a language that does not load leaves the stored choice alone.
    bool switchTo(const QString& locale) const;

    // At start: loads the first candidate that loads and answers its locale;
    // the error log names each language file that is not used, and why, and
    // the language folder where it cannot be listed (one that is not there
    // is no fault: English alone). The files are listed and judged once for
    // all of it.
    QString loadAtStart() const;

private:
    // The languages wanted, best first, whether available or not.
    QStringList wanted() const;

    QString m_programFolder;
    QString m_settingsFile;
    QLocale m_system;
};

// The program's settings file: kelvadozolt/kelvadozolt.ini under the user's
// configuration folder ($XDG_CONFIG_HOME).
QString programSettingsFile();

// What the program runs before its splash: loads the interface language of
// the program's settings file from the program's language files
// (programFolder) and answers its locale.
QString loadLanguageAtStart(const QString& programFolder);

} // namespace Norvak::Platform
