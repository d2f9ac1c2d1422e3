#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace Norvak::Training {

// Asks whether a heart-rate belt heard during live monitoring, not the one
// registered for the user, may record for this user. The caller writes the
// belt id and the user's name into the labels and reads the result of exec().
class TTfrmAcceptBelt : public QDialog {
public:
    // The results exec() answers.
    enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrNo = 7 };

    explicit TTfrmAcceptBelt(QWidget* owner = nullptr);

    void btnYesClick() { done(mrOk); }
    void btnNoClick() { done(mrNo); }
    void btnCancelClick() { done(mrCancel); }

    // Closing the window without an answer, and Escape, decline.
    void reject() override { done(mrNo); }

    QLabel* LMDLabel5 = nullptr;
    QLabel* lblUser = nullptr;
    QLabel* lblBeltId = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool FormKeyDown(int key);
};

} // namespace Norvak::Training
