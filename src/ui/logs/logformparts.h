#pragma once
// Pieces the log value frames build their rows from, and the checks their
// edits share.
#include <QString>
#include <string>

class QEvent;
class QLabel;
class QLineEdit;
class QWidget;

namespace Norvak::Training {

class TtfraCombo;

// Where the general values of a log (downloaded or typed in) stand: captions
// on the left, values beside them, one row every ROW_STEP pixels.
namespace GeneralLayout {
constexpr int HR_RANGE_TEXT = 1807;
constexpr int WEIGHT_RANGE_TEXT = 4005;
constexpr int LABEL_LEFT = 8;
constexpr int VALUE_LEFT = 136;
constexpr int VALUE_WIDTH = 150;
constexpr int NUMBER_WIDTH = 70;
constexpr int FIRST_ROW = 32;
constexpr int ROW_STEP = 24;

constexpr int rowTop(int row) {
    return FIRST_ROW + row * ROW_STEP;
}

// A combo in the value column of the row at `top`; its box is named
// `name` + "Box".
TtfraCombo* comboAt(QWidget* parent, const char* name, int top);
} // namespace GeneralLayout

// The frames' caption and value labels, in the designs' font.
QLabel* captionLabel(QWidget* parent, const QString& text, int left, int top, bool bold = false);
QLabel* valueLabel(QWidget* parent, const char* name, int left, int top, int width);
QLineEdit* valueEdit(QWidget* parent, const char* name, int left, int top, int width, int maxLength = 32767);

bool isEnterKey(const QEvent* e);
// The user moved the focus from a control to another one of the window: not
// when a message box or another window took it, nor when the window itself
// moved it to a refused value, which would check values again and again.
bool isLeaving(const QEvent* e);

// An edit left empty shows "0", as it is then committed.
void zeroWhenEmpty(QLineEdit* edit);

// A weight bound given in kilograms, in the weight unit current now: in
// pounds it is cut to whole pounds (250 kg is 551 lbs).
int weightBound(int kilograms);
// "Kg" or "Lbs" for the current weight unit.
std::string weightUnitText();

} // namespace Norvak::Training
