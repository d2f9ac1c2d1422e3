#include "platform/widgets/filledpanel.h"

#include <QPaintEvent>
#include <QPainter>

namespace Norvak::Platform {

FilledPanel::FilledPanel(QWidget* parent) : QFrame(parent), m_fill(palette().color(QPalette::Window)) {
    setAttribute(Qt::WA_OpaquePaintEvent, m_fill.alpha() == 255);
}

void FilledPanel::setFillColour(const QColor& colour) {
    if (m_fill == colour)
        return;
    m_fill = colour;
    // An opaque fill covers every pixel, so nothing under the panel needs
    // painting first.
    setAttribute(Qt::WA_OpaquePaintEvent, m_fill.alpha() == 255);
    update();
}

void FilledPanel::paintEvent(QPaintEvent* e) {
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_fill);
    }
    QFrame::paintEvent(e);
}

} // namespace Norvak::Platform
