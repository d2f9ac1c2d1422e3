#pragma once
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace Norvak::Platform {
class FilledPanel;
}

namespace Norvak::Training {

// A view title that looks raised: a light copy of its text one pixel down
// and right, under the text. The label draws the copy itself; a graphics
// effect would render the label through a pixmap, and Qt lays out every
// pending widget of the whole window, hidden views too, before each such
// rendering.
class TRaisedLabel : public QLabel {
public:
    explicit TRaisedLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The band at the top of the full-window views (welcome, start-up, about):
// a title strip, a thin shade under it and the background below.
struct TViewChrome {
    static constexpr int TITLE_HEIGHT = 40;
    static constexpr int SHADE_HEIGHT = 6;

    Platform::FilledPanel* pnlTitle = nullptr;
    Platform::FilledPanel* pnlShadeTop = nullptr;
    Platform::FilledPanel* pnlBack = nullptr;
    QLabel* title = nullptr;

    // Builds the panels on the frame; the title label is named titleName.
    static TViewChrome build(QWidget* frame, const QString& text, const char* titleName, const QFont& font,
                             Qt::Alignment alignment);
    // Stretches the panels over the frame's width and height.
    void layout(const QSize& size) const;
};

// A panel drawn in code: a soft vertical gradient in a thin border, standing
// in for the picture backgrounds of the views.
class TPictureBackground : public QFrame {
public:
    explicit TPictureBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The program's mark: a heart with a pulse line through it.
class TPulseMark : public QWidget {
public:
    explicit TPulseMark(QWidget* parent = nullptr, QColor colour = QColor(0xc8, 0x1e, 0x32));

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_colour;
};

// The start-up picture: the program's name over a dark gradient and a pulse
// line.
class TSplashPicture : public QWidget {
public:
    explicit TSplashPicture(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace Norvak::Training
