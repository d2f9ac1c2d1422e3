#pragma once
#include <memory>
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

} // namespace Norvak::Training
