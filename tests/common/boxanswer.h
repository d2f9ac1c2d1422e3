#pragma once
// Answers a modal message box once it is shown, as a person would, and notes
// what it looked like.
#include "common/modalpoller.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <optional>

namespace Norvak::Test {

// What a title bar needs for the window's caption: the caption in bold,
// centred, with three buttons as wide as a title bar is high on either side.
inline int titleBarNeeds(const QWidget& window) {
    QFont bold = window.font();
    bold.setBold(true);
    const int buttonWidth = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + 6 * buttonWidth;
}

// Declare it after what the test reads of it and arm it before the code
// that shows the box; it stops looking when it goes, with its test.
struct Answer {
    QMessageBox::StandardButton button = QMessageBox::Cancel;
    QString caption;
    QString text;
    bool hadOwner = true;
    // The window it stood over.
    QWidget* owner = nullptr;
    bool answered = false;
    bool onTop = false;
    int width = 0;
    int titleBarNeeds = 0;
    std::optional<ModalPoller> poller = std::nullopt;

    // Call before the code that shows the box.
    void arm() {
        poller.emplace([this](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return false;
            caption = box->windowTitle();
            text = box->text();
            hadOwner = box->parentWidget() != nullptr;
            owner = box->parentWidget();
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            width = box->width();
            titleBarNeeds = Test::titleBarNeeds(*box);
            answered = true;
            box->button(button)->click();
            return true;
        });
    }
};

// Takes the picture and the font of a message box's text once it shows,
// then closes it with OK.
[[nodiscard]] inline ModalPoller takeBoxText(QImage& picture, QFont& font) {
    return ModalPoller([&picture, &font](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            font = label->font();
            picture = label->grab().toImage();
        }
        box->button(QMessageBox::Ok)->click();
        return true;
    });
}

} // namespace Norvak::Test
