#include "platform/userprompt.h"

#include "platform/dialogowner.h"
#include "platform/messageboxpresenter.h"

#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QMessageBox>

namespace Norvak::Platform {

void bringWindowToFront(QWidget* window) {
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

UserPrompt::UserPrompt(QWidget* mainWindow) : m_mainWindow(mainWindow) {}

bool UserPrompt::isProgramActive() {
    return QApplication::activeWindow() != nullptr;
}

void UserPrompt::bringToFront() {
    bringWindowToFront(m_mainWindow.data());
}

bool UserPrompt::askOkCancel(const std::string& caption, const std::string& text) {
    // A question that comes while the program is in the background (a unit
    // to pair) stands over the window last worked in, or on its own.
    return showFittedBox(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                         QMessageBox::Ok | QMessageBox::Cancel, dialogOwner(),
                         QMessageBox::Ok) == QMessageBox::Ok;
}

std::string UserPrompt::shortDate(const SwToolkit::time_type& date) {
    const QDate day(date.year, date.month, date.day);
    return QLocale().toString(day, QLocale::ShortFormat).toStdString();
}

} // namespace Norvak::Platform
