/*
 * Builds captions, value fields and combos at fixed pixel places, and supplies the checks and
 * conversions that go with the edits. The layout functions turn a row number into pixels through
 * rowTop(); the widgets belong to the parent they are given. The event helpers only inspect an
 * event or move the focus, so what follows is up to the caller's own event filter. Both unit texts
 * come from one template, and the caller owns the model it gets.
 */
#include "ui/logs/logformparts.h"

#include "platform/widgets/designfont.h"
#include "toolkit/localesettings.h"
#include "toolkit/textmodel.h"
#include "toolkit/tolerantnumber.h"
#include "toolkit/units.h"
#include "ui/main/tfracombo.h"
#include "ui/toolkit/controltext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace Norvak::Training {

namespace {

QFont formFont(bool bold) {
    return Platform::designFont(QStringLiteral("Tahoma"), 11, bold);
}

constexpr int ROW_HEIGHT = 21;

template <class Unit>
std::unique_ptr<ModelToolkit::ITextModel> twoDecimals(ModelToolkit::IValueModel<double>* value,
                                                      SwToolkit::LocaleSettings& locale) {
    auto text =
        std::make_unique<ModelToolkit::TUnitValueTextModel<double, Unit>>(value, &locale.realValidator());
    text->precision = 2;
    return text;
}

} // namespace

QLabel* captionLabel(QWidget* parent, const QString& text, int left, int top, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setFont(formFont(bold));
    // A label stands 3 pixels below the row's top, an edit exactly on it: in row 0, at 32, the
    // label starts at 35 while the edit covers 32 to 52.
    label->move(left, top + 3);
    label->resize(label->sizeHint());
    return label;
}

QLabel* valueLabel(QWidget* parent, const char* name, int left, int top, int width) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(formFont(false));
    // The label is still empty here, so its height comes from the font alone; the font has to be
    // set before the size hint is asked.
    label->setGeometry(left, top + 3, width, label->sizeHint().height());
    return label;
}

QLineEdit* valueEdit(QWidget* parent, const char* name, int left, int top, int width, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFont(formFont(false));
    edit->setMaxLength(maxLength);
    edit->setGeometry(left, top, width, ROW_HEIGHT);
    return edit;
}

void filterEvents(QObject* filter, std::initializer_list<QObject*> watched) {
    for (QObject* w : watched)
        w->installEventFilter(filter);
}

bool isEnterKey(const QEvent* e) {
    // The type is checked before the cast, since only a key event may be read as a QKeyEvent.
    if (e->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool focusAfter(const QObject* watched, std::initializer_list<std::pair<const QObject*, QWidget*>> order) {
    // The first pair whose source matches wins, and its target must not be null. The reason given
    // is Tab, which isLeaving() counts, so an edit left this way is still checked.
    for (const auto& [from, to] : order) {
        if (from == watched) {
            to->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

bool isLeaving(const QEvent* e) {
    if (e->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(e)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
           reason != Qt::OtherFocusReason;
}

void zeroWhenEmpty(QLineEdit* edit) {
    // Only a text of no characters at all is replaced; one of blanks stays as typed.
    if (edit->text().isEmpty())
        edit->setText(QStringLiteral("0"));
}

double tolerantValue(const QLineEdit* edit) {
    return SwToolkit::StrToDoubleTolerant(BuilderToolkit::toStdString(edit->text()), false);
}

std::unique_ptr<ModelToolkit::ITextModel> distanceText(ModelToolkit::IValueModel<double>* metres,
                                                       SwToolkit::LocaleSettings& locale) {
    return twoDecimals<Units::DistanceUnit>(metres, locale);
}

std::unique_ptr<ModelToolkit::ITextModel> weightText(ModelToolkit::IValueModel<double>* kilograms,
                                                     SwToolkit::LocaleSettings& locale) {
    return twoDecimals<Units::WeightUnit>(kilograms, locale);
}

// The unit is read on each call, so a bound kept by the caller is out of date once the user
// changes the unit. The cast drops the fraction, so a positive bound in pounds is never above the
// exact one.
int weightBound(int kilograms) {
    if (Units::WeightUnit::currentUnit() == Units::WeightUnit::unit_type::kg)
        return kilograms;
    return static_cast<int>(kilograms * Units::WeightUnit::POUNDS_PER_KILOGRAM);
}

std::string weightUnitText() {
    return Units::WeightUnit::currentUnit() == Units::WeightUnit::unit_type::kg ? "Kg" : "Lbs";
}

void GeneralLayout::captionRows(QWidget* parent, std::initializer_list<QString> captions) {
    int row = 0;
    for (const QString& caption : captions)
        captionLabel(parent, caption, LABEL_LEFT, rowTop(row++));
}

TtfraCombo* GeneralLayout::comboAt(QWidget* parent, const char* name, int top) {
    auto* combo = new TtfraCombo(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->cmb->setObjectName(QString::fromLatin1(name) + QStringLiteral("Box"));
    // The combo starts a little left of and above the value column: for row 0, at 134 and 28
    // instead of 136 and 32.
    combo->move(VALUE_LEFT - 2, top - 4);
    // There is room to the right for an activity's whole name.
    combo->fitEntries();
    return combo;
}

TtfraCombo* GeneralLayout::feelingComboAt(QWidget* parent, int top) {
    // The entries go in by grade, so in a combo that starts empty the index equals the digit
    // shown: 0 is undefined, 5 is excellent.
    TtfraCombo* combo = comboAt(parent, "cmbFeeling", top);
    for (const char* item :
         {"Undefined feeling", "1 Bad", "2 Could be better", "3 Average", "4 Good", "5 Excellent"})
        combo->cmb->addItem(QString::fromLatin1(item));
    return combo;
}

QCheckBox* GeneralLayout::testLogBoxAt(QWidget* parent, int top) {
    auto* box = new QCheckBox(QStringLiteral("Test log"), parent);
    box->setObjectName(QStringLiteral("chbTestLog"));
    box->setToolTip(QStringLiteral("Set the Test log filter."));
    box->move(LABEL_LEFT, top);
    box->resize(box->sizeHint());
    return box;
}

} // namespace Norvak::Training
