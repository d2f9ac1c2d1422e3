#include "platform/datafolder.h"
#include "platform/guijobreceiver.h"
#include "platform/messageboxhandler.h"
#include "platform/messageboxpresenter.h"
#include "toolkit/errorlog.h"
#include "toolkit/version.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kelvadozolt %s\n", Norvak::VersionInfo().GetVersionString(true, true, true, true).c_str());
            return 0;
        }
    }

    QApplication app(argc, argv);
    Norvak::Platform::GuiJobReceiver jobReceiver; // unregisters itself when main returns
    Norvak::SwToolkit::TSingleton<Norvak::Os::FunctorMgr>::instance()->setReceiver(&jobReceiver, 0x8A6F);
    QApplication::setApplicationName(QStringLiteral("kelvadozolt"));

    const QString dataFolder = Norvak::Platform::resolveDataFolder(app.arguments(), app.applicationDirPath());
    if (dataFolder.isEmpty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Norvak Kelvado Zolt"),
                              QStringLiteral("No folder for the program's data could be created."));
        return 1;
    }
    Norvak::ErrorLog::setFolder(dataFolder.toStdString());
    Norvak::Platform::installMessageBoxHandler();
    Norvak::Platform::installPopupPresenter();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Norvak Kelvado Zolt"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
