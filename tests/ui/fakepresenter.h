/*
 * Collects popup texts in the order they arrive: building a FakePresenter installs it in the
 * shared PopupMessageManager, and destroying it sets the presenter to null.
 */
#pragma once
#include "managers/popupmessagemanager.h"
#include "toolkit/singleton.h"

#include <string>
#include <vector>

namespace Norvak::Test {

// Records the texts the popup message manager shows, while it is installed.
class FakePresenter : public Training::IPopupPresenter {
public:
    FakePresenter() { manager()->setPresenter(this); }
    ~FakePresenter() override { manager()->setPresenter(nullptr); }
    // The destructor of a copy would remove the presenter while the original still lives.
    FakePresenter(const FakePresenter&) = delete;
    FakePresenter& operator=(const FakePresenter&) = delete;

    void present(const std::string& text) override { shown.push_back(text); }

    static Training::PopupMessageManager* manager() {
        return SwToolkit::TSingleton<Training::PopupMessageManager>::instance();
    }

    std::vector<std::string> shown;
};

} // namespace Norvak::Test
