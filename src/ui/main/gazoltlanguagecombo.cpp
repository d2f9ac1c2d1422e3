/*
 * Fills a combo box with the offered languages, selects the one in use and applies the user's
 * pick. The pick is compared with m_inUse, which fill() sets and a successful switch moves on, so
 * fill() must run before any query.
 */
#include "ui/main/gazoltlanguagecombo.h"

#include "platform/languagechoice.h"
#include "ui/main/tfracombo.h"

#include <QComboBox>
#include <QStringList>
#include <utility>
#include <vector>

namespace Norvak::Training {

using Platform::LanguageEntry;

GAZoltLanguageCombo::GAZoltLanguageCombo(TtfraLanguageCombo* combo, Platform::LanguageChoice choice,
                                         bool switchLanguage)
    : m_combo(combo), m_choice(std::move(choice)), m_switch(switchLanguage) {
    fill();
}

void GAZoltLanguageCombo::fill() {
    m_combo->Clear();
    // One listing of the language files for the list and its choice.
    const Platform::LanguageOffer offer = m_choice.offer();
    const std::vector<LanguageEntry>& languages = offer.languages;
    for (int i = 0; i < static_cast<int>(languages.size()); ++i) {
        TtfraLanguageCombo::cmbItem item;
        item.text = languages[i].name;
        item.objectId = i;
        item.language = languages[i].locale;
        m_combo->AddItem(item);
    }
    // The best candidate is the language in force since the start.
    const QStringList& candidates = offer.candidates;
    const QString wanted = candidates.isEmpty() ? QString() : candidates.front();
    m_inUse = wanted;
    // Stays -1 when no listed locale equals the wanted one; with locales de, en, fr and wanted en
    // it becomes 1.
    int position = -1;
    for (int i = 0; i < static_cast<int>(languages.size()); ++i) {
        if (languages[i].locale == wanted) {
            position = i;
            break;
        }
    }
    m_combo->SelectObject(position);
}

// Gives an empty string when no row is selected or the index lies past the combo's language list.
QString GAZoltLanguageCombo::chosen() const {
    const int index = m_combo->cmb->currentIndex();
    const std::vector<QString>& languages = m_combo->languages();
    return index >= 0 && index < static_cast<int>(languages.size()) ? languages[index] : QString();
}

// Without the index test, the empty string for no selection would count as a new language.
bool GAZoltLanguageCombo::choiceIsNew() const {
    return m_combo->cmb->currentIndex() >= 0 && chosen() != m_inUse;
}

bool GAZoltLanguageCombo::languageChanged() {
    if (m_combo->cmb->currentIndex() < 0)
        return false;
    // Without switching, the refill discards the pick and selects the first candidate again.
    if (!m_switch) {
        fill();
        return false;
    }
    const QString language = chosen();
    // Picking the language in use never reaches switchTo; after a failed switch m_inUse keeps its
    // old value.
    if (language == m_inUse || !m_choice.switchTo(language))
        return false;
    m_inUse = language;
    return true;
}

} // namespace Norvak::Training
