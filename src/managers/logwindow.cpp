/*
 * Numbers log windows from 1 upward; the atomic counter keeps handles distinct across threads.
 */
#include "managers/logwindow.h"

#include <atomic>

namespace Norvak::Training {
namespace {

LogWindowHandle nextHandle() {
    static std::atomic<LogWindowHandle> last{0};
    return ++last;
}

} // namespace

ILogWindow::ILogWindow() : m_handle(nextHandle()) {}

} // namespace Norvak::Training
