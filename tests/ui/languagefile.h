#pragma once
// A language whose texts are longer than the English ones, loaded the way the
// program loads the language at start: a lang/<locale>.txt file in the
// program's folder. The caller puts English back with
// StringManager::resetLanguage.
#include "platform/languagechoice.h"

#include <QLabel>
#include <QString>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Test {

// German texts of the tools bar and the download's lines.
inline const std::vector<std::pair<int, std::string>> LONGER_TEXTS = {
    {4154, "Benutzer"},
    {1924, "Ansicht des Trainingseffekts"},
    {1925, "Zeitansicht"},
    {1926, "Herzfrequenzzonen"},
    {1927, "Herzfrequenzgrenzen"},
    {4155, "Nur Testprotokolle"},
    {4157, "Anzeigen"},
    {4158, "und dazu"},
    {4159, "mit der Zeit dargestellt als"},
    {1943, "Vrex an den PC anschließen"},
    {1931, "Abgeschlossen"},
    {1932, "neue Protokolle"},
    {1933, "beschädigt"},
};

// Writes programFolder/lang/<locale>.txt with the texts and loads it.
inline bool loadLanguageFile(const std::filesystem::path& programFolder, const std::string& locale,
                             const std::vector<std::pair<int, std::string>>& texts = LONGER_TEXTS) {
    std::filesystem::create_directories(programFolder / "lang");
    {
        std::ofstream file(programFolder / "lang" / (locale + ".txt"));
        for (const auto& [id, text] : texts)
            file << id << '\t' << text << '\n';
    }
    const QString folder = QString::fromStdString(programFolder.string());
    return Platform::LanguageChoice(folder, folder + "/settings.ini").load(QString::fromStdString(locale));
}

// The room a label gives its text, and the room the text takes.
inline int roomFor(const QLabel* label) {
    return label->contentsRect().width() - 2 * label->margin();
}
inline int textWidth(const QLabel* label) {
    return label->fontMetrics().horizontalAdvance(label->text());
}

} // namespace Norvak::Test
