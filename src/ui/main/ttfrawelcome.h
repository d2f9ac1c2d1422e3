#pragma once
#include "toolkit/textmodel.h"
#include "ui/main/frametext.h"
#include "ui/main/viewpictures.h"
#include "ui/toolkit/displayadapters.h"

#include <QFrame>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;

namespace Norvak::Platform {
class ShapeButton;
}

namespace Norvak::Training {

class AppManager;

// The welcome view: creates a user from a typed name, or goes on with the
// users there are (making the example user first when there is none). A
// character that may not be in a user name cannot be typed, nor one past the
// name's byte limit; Save is offered only for a name that can become a new
// user's folder, and the field's hint tells why another name cannot.
class TTfraWelcome : public QFrame {
public:
    static constexpr int DESIGN_WIDTH = 900;
    static constexpr int DESIGN_HEIGHT = 450;
    static constexpr int PIC_WIDTH = 859;
    static constexpr int PIC_HEIGHT = 298;
    static constexpr int MAX_NAME_LENGTH = 30;
    // The user made when the first start goes on without a user of its own.
    static constexpr const char* EXAMPLE_USER = "Norvak";

    // dataFolder: where the users' folders are made. Uses the process-wide
    // application manager.
    explicit TTfraWelcome(std::string dataFolder, QWidget* parent = nullptr);
    // Works on this application manager instead; it must outlive the frame.
    TTfraWelcome(AppManager* users, std::string dataFolder, QWidget* parent = nullptr);
    ~TTfraWelcome() override;
    TTfraWelcome(const TTfraWelcome&) = delete;
    TTfraWelcome& operator=(const TTfraWelcome&) = delete;

protected:
    void resizeEvent(QResizeEvent* e) override;
    // The name field takes the keys as soon as the view shows.
    void showEvent(QShowEvent* e) override;

private:
    void buildControls();
    AppManager* appManager() const;
    UserNameCheck checkName(const QString& trimmed) const;
    bool userExists(const std::string& name) const;
    void createExampleUserWhenNone();

    void edtUserNameChange();
    void edtUserNameKeyDown();
    void SaveClick();
    void CancelClick();
    void FrameResize();

    TViewChrome m_chrome;
    TPictureBackground* pnlPic = nullptr;
    QLabel* LMDLabel1 = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* edtUserName = nullptr;
    Platform::ShapeButton* btnSave = nullptr;
    Platform::ShapeButton* btnCancel = nullptr;
    QLabel* Label10 = nullptr;

    AppManager* m_users = nullptr;
    std::string m_dataFolder;
    ModelToolkit::TTextAcceptor<char> m_nameAcceptor;
    ModelToolkit::TTextModel<> m_nameModel;
    std::unique_ptr<BuilderToolkit::TEditAdapter<QLineEdit>> m_nameAdapter;
};

} // namespace Norvak::Training
