#pragma once
// Pieces the log value frames build their rows from, and the checks their
// edits share.
#include <QString>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

class QCheckBox;
class QEvent;
class QLabel;
class QLineEdit;
class QObject;
class QWidget;

namespace Norvak::ModelToolkit {
class ITextModel;
template <class T> class IValueModel;
} // namespace Norvak::ModelToolkit

namespace Norvak::SwToolkit {
class LocaleSettings;
} // namespace Norvak::SwToolkit

namespace Norvak::Training {

class TtfraCombo;

// Where the general values of a log (downloaded or typed in) stand: captions
// on the left, values beside them, one row every ROW_STEP pixels.
namespace GeneralLayout {
constexpr int LABEL_LEFT = 8;
constexpr int VALUE_LEFT = 136;
constexpr int VALUE_WIDTH = 150;
constexpr int NUMBER_WIDTH = 70;
constexpr int FIRST_ROW = 32;
constexpr int ROW_STEP = 24;

constexpr int rowTop(int row) {
    return FIRST_ROW + row * ROW_STEP;
}

// A caption in the label column of each row from the first, in order.
void captionRows(QWidget* parent, std::initializer_list<QString> captions);
// A combo in the value column of the row at `top`; its box is named
// `name` + "Box".
TtfraCombo* comboAt(QWidget* parent, const char* name, int top);
// The feeling combo with its six grades, in the value column of the row at `top`.
TtfraCombo* feelingComboAt(QWidget* parent, int top);
// The test-log box, at the left of the row at `top`.
QCheckBox* testLogBoxAt(QWidget* parent, int top);
} // namespace GeneralLayout

// The frames' caption and value labels, in the designs' font.
QLabel* captionLabel(QWidget* parent, const QString& text, int left, int top, bool bold = false);
QLabel* valueLabel(QWidget* parent, const char* name, int left, int top, int width);
QLineEdit* valueEdit(QWidget* parent, const char* name, int left, int top, int width, int maxLength = 32767);

// `filter` sees the events of each of `watched`.
void filterEvents(QObject* filter, std::initializer_list<QObject*> watched);

bool isEnterKey(const QEvent* e);
// The focus moves on from `watched` to the widget `order` pairs with it;
// false when `order` names no place after `watched`.
bool focusAfter(const QObject* watched, std::initializer_list<std::pair<const QObject*, QWidget*>> order);
// The user moved the focus from a control to another one of the window: not
// when a message box or another window took it, nor when the window itself
// moved it to a refused value, which would check values again and again.
bool isLeaving(const QEvent* e);

// An edit left empty shows "0", as it is then committed.
void zeroWhenEmpty(QLineEdit* edit);
// The edit's text as a number, read as leniently as a commit reads it.
double tolerantValue(const QLineEdit* edit);
// Tells why the edit's value cannot stay and puts the focus back in it, the
// whole text selected. `refusing` is set meanwhile: the focus moving back
// must not check again.
void refuseLeaving(QLineEdit* edit, const std::string& message, bool& refusing);

// A distance or a weight as typed and shown: two decimals in the unit of the
// moment, a real number on entry.
std::unique_ptr<ModelToolkit::ITextModel> distanceText(ModelToolkit::IValueModel<double>* metres,
                                                       SwToolkit::LocaleSettings& locale);
std::unique_ptr<ModelToolkit::ITextModel> weightText(ModelToolkit::IValueModel<double>* kilograms,
                                                     SwToolkit::LocaleSettings& locale);

// A weight bound given in kilograms, in the weight unit current now: in
// pounds it is cut to whole pounds (250 kg is 551 lbs).
int weightBound(int kilograms);
// "Kg" or "Lbs" for the current weight unit.
std::string weightUnitText();

} // namespace Norvak::Training
