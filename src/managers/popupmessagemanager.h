#pragma once
#include <memory>
#include <source_location>
#include <string>

namespace Norvak::Training {

// Shows a finished text to the person at the screen and returns once it was
// closed. The user interface supplies it; the managers know no widgets.
class IPopupPresenter {
public:
    virtual ~IPopupPresenter() = default;
    virtual void present(const std::string& text) = 0;
};

class PopupMessageManagerImp;

// Modal messages of the program (refused values, the user-removal dialog, the
// data-file import). Reach it through TSingleton<PopupMessageManager>.
class PopupMessageManager {
public:
    PopupMessageManager();
    ~PopupMessageManager();
    PopupMessageManager(const PopupMessageManager&) = delete;
    PopupMessageManager& operator=(const PopupMessageManager&) = delete;

    // Shows the text and waits until it was closed; always 0. Without a
    // presenter the text goes to the error log.
    int showMessage(std::string text);

    // Not owned; it must outlive its use. Null removes it.
    void setPresenter(IPopupPresenter* presenter);
    IPopupPresenter* presenter() const;

private:
    std::unique_ptr<PopupMessageManagerImp> m_pimpl;
};

// Tells the person at the screen: through `messages` when given, else through
// the program's manager. With neither there (the program is shutting down) the
// text still reaches the error log, under a VERIFY line naming the caller.
void tellUser(std::string text, PopupMessageManager* messages = nullptr,
              std::source_location caller = std::source_location::current());

} // namespace Norvak::Training
