/*
 * Answers how large the frame around a window is and how wide its title bar must be. The frame
 * comes from one replaceable function shared by the program, or from the window itself while none
 * is set.
 */
#include "platform/windowframe.h"

#include <QFont>
#include <QFontMetrics>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace Norvak::Platform {

namespace {

// The minimise, maximise and close buttons on one side of the title.
constexpr int TITLE_BAR_BUTTONS = 3;

std::function<QMargins(const QWindow&)>& frameSource() {
    static std::function<QMargins(const QWindow&)> source;
    return source;
}

} // namespace

QMargins windowFrame(const QWindow& window) {
    if (const auto& source = frameSource())
        return source(window);
    return window.frameMargins();
}

void setWindowFrameSource(std::function<QMargins(const QWindow&)> source) {
    frameSource() = std::move(source);
}

int titleBarWidth(const QWidget& window) {
    QFont bold = window.font();
    bold.setBold(true);
    const int buttonWidth = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    // The title is centred, so the buttons' room counts twice: a 200 pixel title and a 30 pixel
    // bar need 200 + 2 * 3 * 30 = 380.
    return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + 2 * TITLE_BAR_BUTTONS * buttonWidth;
}

} // namespace Norvak::Platform
