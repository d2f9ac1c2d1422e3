#include "platform/messageboxpresenter.h"

#include "platform/programtitle.h"
#include "toolkit/singleton.h"

#include <QApplication>
#include <QMessageBox>

namespace Norvak::Platform {

void MessageBoxPresenter::present(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, PROGRAM_TITLE, QString::fromStdString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    // Above the log windows, which stay on top of the others: hidden behind
    // one, the box would block the program unseen.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void installPopupPresenter() {
    static MessageBoxPresenter presenter;
    if (auto* manager = SwToolkit::TSingleton<Training::PopupMessageManager>::instance())
        manager->setPresenter(&presenter);
}

} // namespace Norvak::Platform
