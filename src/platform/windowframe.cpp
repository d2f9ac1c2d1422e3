#include "platform/windowframe.h"

#include <QWindow>
#include <utility>

namespace Norvak::Platform {

namespace {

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

} // namespace Norvak::Platform
