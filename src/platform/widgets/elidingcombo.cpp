/*
 * Paints a combo box whose current text is shortened to the room the style leaves for it, and
 * keeps the tool tip in step. textRoom is the measure behind both the painting and the tip, and
 * widthForEntries is its inverse, so the margins in the two must change together. The tip is
 * worked out again whenever the text, size, font or style changes.
 */
#include "platform/widgets/elidingcombo.h"

#include <QEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace Norvak::Platform {

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentTextChanged, this, [this] { updateTip(); });
}

int ElidingComboBox::textRoom() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The label is drawn a pixel in from each side of the field, after its icon.
    int room = field.width() - 2;
    // With a field 100 wide and an icon 16 wide, 100 - 2 - 20 leaves 78 for the text.
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    return std::max(room, 0);
}

int ElidingComboBox::widthForEntries() const {
    int longest = 0;
    bool icons = false;
    for (int i = 0; i < count(); ++i) {
        longest = std::max(longest, fontMetrics().horizontalAdvance(itemText(i)));
        icons = icons || !itemIcon(i).isNull();
    }
    // The room textRoom leaves beside the text.
    int contents = longest + 2;
    // One entry with an icon reserves its room for all: a longest text of 78 needs 78 + 2 + 20 =
    // 100, which the style then widens by its frame and arrow.
    if (icons)
        contents += iconSize().width() + 4;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()
        ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(contents, fontMetrics().height()), this)
        .width();
}

bool ElidingComboBox::showsWholeText() const {
    // An editable box counts as whole, since its line edit shows and scrolls the text.
    return isEditable() || fontMetrics().horizontalAdvance(currentText()) <= textRoom();
}

void ElidingComboBox::paintEvent(QPaintEvent* e) {
    if (isEditable()) {
        QComboBox::paintEvent(e);
        return;
    }
    // As the combo box paints itself, with the text cut to its room.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The label is drawn in the ButtonText colour, so the placeholder's colour is put there in
    // this local option only.
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, textRoom());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ElidingComboBox::resizeEvent(QResizeEvent* e) {
    QComboBox::resizeEvent(e);
    updateTip();
}

void ElidingComboBox::changeEvent(QEvent* e) {
    QComboBox::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        updateTip();
}

void ElidingComboBox::updateTip() {
    setToolTip(showsWholeText() ? QString() : currentText());
}

} // namespace Norvak::Platform
