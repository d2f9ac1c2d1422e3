#pragma once
// Answers a modal message box once it is shown, as a person would, and notes
// what it looked like.
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QTimer>

namespace Norvak::Test {

// What a title bar needs for the box's caption: the caption in bold,
// centred, with three buttons as wide as a title bar is high on either side.
inline int titleBarNeeds(const QMessageBox& box) {
    QFont bold = box.font();
    bold.setBold(true);
    const int buttonWidth = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    return QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 6 * buttonWidth;
}

struct Answer {
    QMessageBox::StandardButton button = QMessageBox::Cancel;
    QString caption;
    QString text;
    bool hadOwner = true;
    // The window it stood over.
    QWidget* owner = nullptr;
    bool answered = false;
    int width = 0;
    int titleBarNeeds = 0;

    // Call before the code that shows the box.
    void arm() {
        QTimer::singleShot(0, [this] { answer(); });
    }
    void answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, [this] { answer(); });
            return;
        }
        caption = box->windowTitle();
        text = box->text();
        hadOwner = box->parentWidget() != nullptr;
        owner = box->parentWidget();
        width = box->width();
        titleBarNeeds = Test::titleBarNeeds(*box);
        answered = true;
        box->button(button)->click();
    }
};

} // namespace Norvak::Test
