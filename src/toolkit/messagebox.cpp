/*
 * Shows a text through the installed handler, or traces it while the handler is empty.
 */
#include "toolkit/messagebox.h"

#include "toolkit/debugtrace.h"

namespace Norvak::SwToolkit {
namespace {
// Built on first use, so it exists even for callers during static initialisation.
MessageHandler& handler() {
    static MessageHandler h;
    return h;
}
} // namespace

void setMessageHandler(MessageHandler h) {
    handler() = std::move(h);
}

void showMessage(const std::string& text) {
    if (handler()) {
        handler()(text);
        return;
    }
    DebugTrace() << text.c_str() << "\n";
}

} // namespace Norvak::SwToolkit
