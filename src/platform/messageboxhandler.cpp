#include "platform/messageboxhandler.h"

#include "platform/programtitle.h"
#include "toolkit/messagebox.h"

#include <QApplication>
#include <QMessageBox>

namespace Norvak::Platform {

void installMessageBoxHandler() {
    SwToolkit::setMessageHandler([](const std::string& text) {
        QMessageBox::warning(QApplication::activeWindow(), PROGRAM_TITLE, QString::fromStdString(text));
    });
}

} // namespace Norvak::Platform
