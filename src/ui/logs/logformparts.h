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
