#include "platform/messageboxpresenter.h"

#include "toolkit/singleton.h"

#include <QApplication>
#include <QMessageBox>

namespace Norvak::Platform {

void MessageBoxPresenter::present(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void installPopupPresenter() {
    static MessageBoxPresenter presenter;
    if (auto* manager = SwToolkit::TSingleton<Training::PopupMessageManager>::instance())
        manager->setPresenter(&presenter);
}

} // namespace Norvak::Platform
