#pragma once
#include "platform/languagechoice.h"

namespace Norvak::Training {

class TtfraLanguageCombo;

// Fills a language combo with the interface languages found beside the
// program and switches the interface language on the user's choice. The
// owner calls languageChanged from its own change handler; the adapter does
// not hook the combo itself.
class GAZoltLanguageCombo {
public:
    // With switchLanguage clear a change only fills the list again.
    GAZoltLanguageCombo(TtfraLanguageCombo* combo, Platform::LanguageChoice choice,
                        bool switchLanguage = true);

    void fill();
    // Whether the combo's choice is another language than the one in use.
    bool choiceIsNew() const;
    // Loads the chosen language and remembers it for the next start; a
    // language that does not load, and the language in use chosen again,
    // leave the stored choice alone. Answers whether the language was switched.
    bool languageChanged();

private:
    // The locale of the combo's current item; empty when none.
    QString chosen() const;

    TtfraLanguageCombo* m_combo;
    Platform::LanguageChoice m_choice;
    bool m_switch;
    // The locale of the texts in use.
    QString m_inUse;
};

} // namespace Norvak::Training
