#pragma once
#include "toolkit/textmodel.h"
#include "ui/main/frametext.h"

#include <QFrame>
#include <QPointer>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QTreeWidget;

namespace Norvak::BuilderToolkit {
template <class C> class TBooleanAdapter;
template <class C> class TEditAdapter;
template <class C> class TPrePostFixTextAdapter;
template <class C> class TGASelectionMemoText;
} // namespace Norvak::BuilderToolkit

namespace Norvak::Platform {
class FilledPanel;
class ShapeButton;
} // namespace Norvak::Platform

namespace Norvak::Training {

class GAActivityList;
class GAZoltCombo;
class GAZoltLanguageCombo;
class TGridRows;
class TtfraCombo;
class TtfraLanguageCombo;
template <class C> class DateTextAdapter;

// The settings view: the current user (switch, rename), the interface
// language, the units, the activity list and the default activities, whether
// deletions are confirmed, and read-only the personal values the wrist unit
// last reported. The controls are bound to the user and application managers'
// models, so a change reaches the model at once; the frame itself handles
// renaming, the language change and the confirmation of deletions.
class TTfraSettings : public QFrame {
public:
    static constexpr int MIN_WIDTH = 811;
    static constexpr int MIN_HEIGHT = 613;
    static constexpr int MIDDLE_WIDTH = 799;
    static constexpr int MIDDLE_HEIGHT = 550;
    static constexpr int SHADE_HEIGHT = 15;
    static constexpr int TITLE_HEIGHT = 32;
    // The longest user name the rename edit takes.
    static constexpr int MAX_NAME_LENGTH = 30;

    // After a language change the close message goes to notify, which closes
    // the program; the new language shows at the next start. The languages
    // are those beside the program.
    explicit TTfraSettings(QObject* notify, QWidget* parent = nullptr);
    // The languages are those of programFolder's lang folder.
    TTfraSettings(QObject* notify, const QString& programFolder, QWidget* parent = nullptr);
    ~TTfraSettings() override;
    TTfraSettings(const TTfraSettings&) = delete;
    TTfraSettings& operator=(const TTfraSettings&) = delete;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The width of each of the two buttons inside the rename edit.
    static constexpr int NAME_BUTTON_WIDTH = 20;

    void buildControls();
    QWidget* buildUserBox();
    // The rows of the user box, top down; each adds its rows below the others.
    void buildUserRow(TGridRows& rows);
    void buildNameEdit(QWidget* parent);
    void buildLanguageAndUnitRows(TGridRows& rows);
    void buildActivityList(TGridRows& rows);
    // The right-button menu of the activity list.
    void buildActivityMenu(QTreeWidget* list);
    void buildDefaultActivityRows(TGridRows& rows);
    QWidget* buildDeviceBox();
    void bindModels(const QString& programFolder);

    void FrameResize();
    void btnCloseClick();
    void AddActivity();
    void RemoveActivity();
    void mnuActEditNameClick();
    void mnuActEditColorClick();
    void chkConfirmDeleteChange();
    void btnEditUserNameClick();
    void edtNameChange();
    // Answers whether the key was taken.
    bool edtNameKeyDown(int key);
    enum class NameButton { Save = 0, Cancel = 1 };
    void edtNameBtnClick(NameButton button);
    void edtNameExit();
    void cmbLang1cmbChange();

    // The trimmed name of the rename edit, and whether it may become the user's name.
    UserNameCheck checkName(QString& name) const;
    void leaveRenameMode();

    QPointer<QObject> m_notify;
    bool m_constructing = true;

    Platform::FilledPanel* pnlShade = nullptr;
    Platform::FilledPanel* pnlTitle = nullptr;
    Platform::FilledPanel* pnlBack = nullptr;
    QFrame* panMidle = nullptr;

    TtfraCombo* cmbUser1 = nullptr;
    QLineEdit* edtName = nullptr;
    QToolButton* btnSaveName = nullptr;
    QToolButton* btnCancelName = nullptr;
    Platform::ShapeButton* btnEditUserName = nullptr;
    TtfraLanguageCombo* cmbLang1 = nullptr;
    TtfraCombo* cmbWeight = nullptr;
    TtfraCombo* cmbSpeed = nullptr;
    QTreeWidget* lstActivities = nullptr;
    Platform::ShapeButton* btnAddActivity = nullptr;
    Platform::ShapeButton* btnRemoveAct = nullptr;
    QMenu* mnuActivities = nullptr;
    TtfraCombo* cmbActFootVrex = nullptr;
    TtfraCombo* cmbActBikeVrex = nullptr;
    TtfraCombo* cmbActGPSVrex = nullptr;
    QCheckBox* chkConfirmDelete = nullptr;

    QLabel* lblBirthDate = nullptr;
    QLabel* lblMaxHR = nullptr;
    QLabel* lblUpperHRLimit = nullptr;
    QLabel* lblLowerHRLimit = nullptr;
    QLabel* lblHeightInDevice = nullptr;
    QLabel* lblWeightInDevice = nullptr;
    QLabel* lblHRBelow = nullptr;
    QLabel* lblHR3Top = nullptr;
    QLabel* lblHR4 = nullptr;
    QLabel* lblAbove5 = nullptr;
    QLabel* lblActClass = nullptr;
    QPlainTextEdit* mActivityDescription = nullptr;

    Platform::ShapeButton* btnClose = nullptr;

    // The bindings, in the order they are built; members are destroyed in the
    // reverse order, so each adapter leaves its model before the next goes.
    std::unique_ptr<GAActivityList> m_activityList;
    std::unique_ptr<GAZoltCombo> m_footVrex;
    std::unique_ptr<GAZoltCombo> m_bikeVrex;
    std::unique_ptr<GAZoltCombo> m_gpsVrex;
    std::unique_ptr<GAZoltCombo> m_weightUnit;
    std::unique_ptr<GAZoltCombo> m_speedUnit;
    std::unique_ptr<GAZoltCombo> m_user;
    std::unique_ptr<BuilderToolkit::TBooleanAdapter<QCheckBox>> m_confirmDelete;
    std::unique_ptr<ModelToolkit::ITextModel> m_maxHrText;
    std::unique_ptr<BuilderToolkit::TPrePostFixTextAdapter<QLabel>> m_maxHr;
    std::unique_ptr<ModelToolkit::ITextModel> m_upperLimitText;
    std::unique_ptr<BuilderToolkit::TPrePostFixTextAdapter<QLabel>> m_upperLimit;
    std::unique_ptr<ModelToolkit::ITextModel> m_lowerLimitText;
    std::unique_ptr<BuilderToolkit::TPrePostFixTextAdapter<QLabel>> m_lowerLimit;
    std::unique_ptr<BuilderToolkit::TPrePostFixTextAdapter<QLabel>> m_weightInDevice;
    std::unique_ptr<BuilderToolkit::TPrePostFixTextAdapter<QLabel>> m_heightInDevice;
    std::unique_ptr<ModelToolkit::ITextModel> m_zoneBelowText;
    std::unique_ptr<BuilderToolkit::TPrePostFixTextAdapter<QLabel>> m_zoneBelow;
    std::unique_ptr<ModelToolkit::ITextModel> m_zone3TopText;
    std::unique_ptr<BuilderToolkit::TPrePostFixTextAdapter<QLabel>> m_zone3Top;
    std::unique_ptr<ModelToolkit::ITextModel> m_zone4Text;
    std::unique_ptr<BuilderToolkit::TPrePostFixTextAdapter<QLabel>> m_zone4;
    std::unique_ptr<ModelToolkit::ITextModel> m_zoneAboveText;
    std::unique_ptr<BuilderToolkit::TPrePostFixTextAdapter<QLabel>> m_zoneAbove;
    std::unique_ptr<ModelToolkit::ITextModel> m_activityClassText;
    std::unique_ptr<BuilderToolkit::TPrePostFixTextAdapter<QLabel>> m_activityClass;
    std::unique_ptr<DateTextAdapter<QLabel>> m_birthday;
    std::unique_ptr<BuilderToolkit::TGASelectionMemoText<QPlainTextEdit>> m_activityDescription;
    // The name being typed: it takes only texts the acceptor lets through.
    ModelToolkit::TTextAcceptor<char> m_nameAcceptor;
    ModelToolkit::TTextModel<> m_userName;
    std::unique_ptr<BuilderToolkit::TEditAdapter<QLineEdit>> m_userNameAdapter;
    std::unique_ptr<GAZoltLanguageCombo> m_language;
};

} // namespace Norvak::Training
