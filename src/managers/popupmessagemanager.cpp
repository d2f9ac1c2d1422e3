/*
 * Passes message texts to the installed presenter, or writes them to the debug trace while there
 * is none. tellUser takes the manager it is given, else the singleton, and goes to the trace
 * itself when neither exists.
 */
#include "managers/popupmessagemanager.h"

#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/verify.h"

#include <utility>

namespace Norvak::Training {

class PopupMessageManagerImp {
public:
    int showMessage(const std::string& text) {
        if (m_presenter)
            m_presenter->present(text);
        else
            DebugTrace() << text.c_str() << "\n";
        return 0;
    }

    // Not owned: it must be replaced or set to null before the presenter is destroyed.
    IPopupPresenter* m_presenter = nullptr;
};

PopupMessageManager::PopupMessageManager() : m_pimpl(std::make_unique<PopupMessageManagerImp>()) {}

PopupMessageManager::~PopupMessageManager() = default;

int PopupMessageManager::showMessage(std::string text) {
    return m_pimpl->showMessage(text);
}

void PopupMessageManager::setPresenter(IPopupPresenter* presenter) {
    m_pimpl->m_presenter = presenter;
}

IPopupPresenter* PopupMessageManager::presenter() const {
    return m_pimpl->m_presenter;
}

void tellUser(std::string text, PopupMessageManager* messages, std::source_location caller) {
    if (!messages)
        messages = SwToolkit::TSingleton<PopupMessageManager>::instance();
    if (messages) {
        messages->showMessage(std::move(text));
        return;
    }
    // Names the location held in caller, not this line, so the report points to where the message
    // came from.
    verifyFailed("messages != nullptr", caller.file_name(), static_cast<int>(caller.line()));
    DebugTrace() << text.c_str() << "\n";
}

} // namespace Norvak::Training
