#pragma once
#include "managers/popupmessagemanager.h"

namespace Norvak::Platform {

// A modal message box with the program's name as caption, the text and
// one OK button; returns once the user closed it.
class MessageBoxPresenter final : public Training::IPopupPresenter {
public:
    void present(const std::string& text) override;
};

// Gives the popup message manager a presenter that lives until exit.
void installPopupPresenter();

} // namespace Norvak::Platform
