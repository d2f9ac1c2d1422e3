#pragma once
#include <QDialog>
#include <QString>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

namespace Norvak::Training {

// Takes the athlete's maximum heart rate, heart-rate limits and zone limits
// and publishes them as one StoreHrData event. It shows no stored values and
// checks nothing that is typed.
class TfrmAthleteEdit : public QDialog {
public:
    explicit TfrmAthleteEdit(QWidget* owner = nullptr);

    void btnSaveClick();
    void btnCancelClick() { close(); }

    // The decimal integer a classic-locale stream reads from the text (0 when
    // nothing reads); only its low byte is kept.
    static std::uint8_t lowByteOf(const QString& text);

    QLineEdit* txtMaxHr = nullptr;
    QLineEdit* txtAbove = nullptr;
    QLineEdit* txtBelow = nullptr;
    QLineEdit* txtHrZone4 = nullptr;
    QLineEdit* txtHrZone3 = nullptr;
    QLineEdit* txtHrZone2 = nullptr;
    QLineEdit* txtHrZone1 = nullptr;
    QLineEdit* txtBeltId = nullptr;
    QFrame* pnlZone2Color = nullptr;
    QFrame* pnlZone3Color = nullptr;
    QFrame* pnlZone4Color = nullptr;
    QFrame* pnlZone5Color = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace Norvak::Training
