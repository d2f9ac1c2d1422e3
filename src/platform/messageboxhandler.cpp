#include "platform/messageboxhandler.h"

#include "platform/messageboxpresenter.h"
#include "platform/programtitle.h"
#include "toolkit/messagebox.h"

#include <QApplication>
#include <QMessageBox>

namespace Norvak::Platform {

void installMessageBoxHandler() {
    SwToolkit::setMessageHandler([](const std::string& text) {
        showFittedBox(QMessageBox::Warning, PROGRAM_TITLE, QString::fromStdString(text), QMessageBox::Ok,
                      QApplication::activeWindow());
    });
}

} // namespace Norvak::Platform
