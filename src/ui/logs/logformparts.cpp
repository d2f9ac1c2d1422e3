#include "ui/logs/logformparts.h"

#include "platform/widgets/designfont.h"
#include "toolkit/units.h"
#include "ui/main/tfracombo.h"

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

} // namespace

QLabel* captionLabel(QWidget* parent, const QString& text, int left, int top, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setFont(formFont(bold));
    label->move(left, top + 3);
    label->resize(label->sizeHint());
    return label;
}

QLabel* valueLabel(QWidget* parent, const char* name, int left, int top, int width) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(formFont(false));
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

bool isEnterKey(const QEvent* e) {
    if (e->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isLeaving(const QEvent* e) {
    if (e->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(e)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
           reason != Qt::OtherFocusReason;
}

void zeroWhenEmpty(QLineEdit* edit) {
    if (edit->text().isEmpty())
        edit->setText(QStringLiteral("0"));
}

int weightBound(int kilograms) {
    if (Units::WeightUnit::currentUnit() == Units::WeightUnit::unit_type::kg)
        return kilograms;
    return static_cast<int>(kilograms * Units::WeightUnit::POUNDS_PER_KILOGRAM);
}

std::string weightUnitText() {
    return Units::WeightUnit::currentUnit() == Units::WeightUnit::unit_type::kg ? "Kg" : "Lbs";
}

TtfraCombo* GeneralLayout::comboAt(QWidget* parent, const char* name, int top) {
    auto* combo = new TtfraCombo(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->cmb->setObjectName(QString::fromLatin1(name) + QStringLiteral("Box"));
    combo->move(VALUE_LEFT - 2, top - 4);
    // There is room to the right for an activity's whole name.
    combo->fitEntries();
    return combo;
}

} // namespace Norvak::Training
