/*
 * Installs a handler that shows each toolkit message as a warning box and returns to the toolkit
 * once it is answered.
 */
#include "platform/messageboxhandler.h"

#include "platform/dialogowner.h"
#include "platform/messageboxpresenter.h"
#include "platform/programtitle.h"
#include "toolkit/messagebox.h"

#include <QMessageBox>

namespace Norvak::Platform {

void installMessageBoxHandler() {
    SwToolkit::setMessageHandler([](const std::string& text) {
        // The owner is looked up per message, not once at installation.
        showFittedBox(QMessageBox::Warning, PROGRAM_TITLE, QString::fromStdString(text), QMessageBox::Ok,
                      dialogOwner());
    });
}

} // namespace Norvak::Platform
