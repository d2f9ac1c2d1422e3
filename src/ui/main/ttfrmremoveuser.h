#pragma once
#include <QDialog>
#include <memory>

class QLabel;
class QListWidget;

namespace Norvak::BuilderToolkit {
template <class C> class TSelectionAdapter;
}

namespace Norvak::Platform {
class ShapeButton;
}

namespace Norvak::Training {

class AppManager;

// Lists the users; picking one makes it the current user, and "Remove User"
// removes the current user with its folder, never the last one, and only
// after the person answered Yes to a question naming the user.
class TTfrmRemoveUser : public QDialog {
public:
    // The manager must outlive the dialog.
    explicit TTfrmRemoveUser(AppManager* appManager, QWidget* owner = nullptr);
    ~TTfrmRemoveUser() override;

    void LMDSpeedButton1Click();
    void btnCancelClick();

    QListWidget* lstUsers = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    Platform::ShapeButton* btnCancel = nullptr;
    Platform::ShapeButton* LMDSpeedButton1 = nullptr;

private:
    // The list ends without the model's "New User" entry.
    void dropLastLine();
    // Asks whether the current user and all its logs go; No is the default.
    bool confirmRemoval();

    AppManager* m_appManager;
    std::unique_ptr<BuilderToolkit::TSelectionAdapter<QListWidget>> m_usersAdapter;
};

} // namespace Norvak::Training
