#pragma once
// The title bar and border the window system draws around a window.
#include <QMargins>
#include <functional>

class QWidget;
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

// How wide a window must be for a title bar to show its title whole: the
// title in bold in the window's font, centred, with room on either side for
// three buttons as wide as a title bar is high. Window managers draw the
// title in a font of their own, mostly bold and no larger than the
// program's; a window only as wide as its contents would have its title cut.
int titleBarWidth(const QWidget& window);

} // namespace Norvak::Platform
