#pragma once
#include <QFrame>
#include <QString>
#include <memory>

class QCheckBox;
class QLabel;

namespace Norvak::BuilderToolkit {
template <class C> class TBooleanAdapter;
}

namespace Norvak::Training {

class AppManager;
class GADeviceState;
class GAZoltCombo;
class TtfraCombo;

// The bar above the training calendar: the current user, the device state
// and the test-log filter in its first row; in its second, what the calendar
// shows. Every control writes a shared model, so the views follow the models
// and not this bar.
class TTfraTools : public QFrame {
public:
    static constexpr int FIRST_ROW_HEIGHT = 32;
    static constexpr int SECOND_ROW_HEIGHT = 34;

    // Binds the user combo to the process-wide application manager.
    explicit TTfraTools(QWidget* parent = nullptr);
    // Binds it to this application manager; it must outlive the frame.
    explicit TTfraTools(AppManager* users, QWidget* parent = nullptr);
    ~TTfraTools() override;
    TTfraTools(const TTfraTools&) = delete;
    TTfraTools& operator=(const TTfraTools&) = delete;

    // The text the user combo shows.
    QString userName() const;

    void trainingViewChanged();
    void barStyleChanged();

protected:
    bool event(QEvent* e) override;

private:
    void buildControls();
    // Places the controls of both rows; labels take the width of their text.
    void layoutRows();
    void chbTestLogsChange();

    QLabel* Label1 = nullptr;
    TtfraCombo* cmbUser = nullptr;
    QLabel* pnlDeviceState = nullptr;
    QCheckBox* chbTestLogs = nullptr;
    QLabel* Label2 = nullptr;
    TtfraCombo* cmbTraining = nullptr;
    QLabel* lblAnd = nullptr;
    TtfraCombo* cmbSecondary = nullptr;
    QLabel* lblTimeAs = nullptr;
    TtfraCombo* cmbBarStyle = nullptr;

    // Built in this order, destroyed in the reverse one.
    std::unique_ptr<GAZoltCombo> m_secondaryAdapter;
    std::unique_ptr<GAZoltCombo> m_userAdapter;
    std::unique_ptr<GADeviceState> m_state;
    std::unique_ptr<BuilderToolkit::TBooleanAdapter<QCheckBox>> m_testLogsAdapter;
};

} // namespace Norvak::Training
