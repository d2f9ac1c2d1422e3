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

UserPrompt::UserPrompt(QWidget* window) : m_window(window) {}

bool UserPrompt::isProgramActive() {
    return QApplication::activeWindow() != nullptr;
}

void UserPrompt::bringToFront() {
    bringWindowToFront(m_window.data());
}

bool UserPrompt::askOkCancel(const std::string& caption, const std::string& text) {
    // A question that comes unasked for (a unit to pair) may find a log
    // window in front of the one it stands over.
    return showFittedBox(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                         QMessageBox::Ok | QMessageBox::Cancel, dialogOwner(m_window), QMessageBox::Ok,
                         true) == QMessageBox::Ok;
}

std::string UserPrompt::shortDate(const SwToolkit::time_type& date) {
    const QDate day(date.year, date.month, date.day);
    return QLocale().toString(day, QLocale::ShortFormat).toStdString();
}

} // namespace Norvak::Platform
