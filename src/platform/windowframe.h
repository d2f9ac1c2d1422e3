#pragma once
// The title bar and border the window system draws around a window.
#include <QMargins>
#include <functional>

class QWindow;

namespace Norvak::Platform {

// The frame around a shown window as the window system reports it; null
// while it has reported none.
QMargins windowFrame(const QWindow& window);

// Answers windowFrame in place of the window system; an empty function goes
// back to it. For tests: the offscreen platform frames every window with two
// pixels all round and no title bar, where a window manager draws a title
// bar twenty or thirty pixels high.
void setWindowFrameSource(std::function<QMargins(const QWindow&)> source);

} // namespace Norvak::Platform
