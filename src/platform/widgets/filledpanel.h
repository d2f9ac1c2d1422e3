#pragma once
#include <QColor>
#include <QFrame>

namespace Norvak::Platform {

// A panel filled with one colour, under its frame and its children.
class FilledPanel : public QFrame {
public:
    explicit FilledPanel(QWidget* parent = nullptr);

    QColor fillColour() const { return m_fill; }
    void setFillColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_fill;
};

} // namespace Norvak::Platform
