#pragma once
#include "platform/guijobreceiver.h"
#include "ui/main/appconfigurer.h"

#include <QMainWindow>
#include <QSize>
#include <QString>
#include <memory>
#include <string>

class QLabel;

namespace Norvak::Platform {
class LogWindowClosedReceiver;
}

namespace Norvak::Training {

// The program's one main window. Building it builds the composition root and
// so every manager; it runs the jobs worker threads hand to the GUI thread and
// closes on the close-program message. Its frames, menus and actions come
// later; for now its client area is empty.
class TTfrmZoltMain final : public QMainWindow {
public:
    static constexpr int MIN_WIDTH = 1000;
    static constexpr int MIN_HEIGHT = 700;

    // dataFolder: the program's folder (the data folder).
    explicit TTfrmZoltMain(const std::string& dataFolder, QWidget* parent = nullptr);
    ~TTfrmZoltMain() override;
    TTfrmZoltMain(const TTfrmZoltMain&) = delete;
    TTfrmZoltMain& operator=(const TTfrmZoltMain&) = delete;

    // "Norvak Kelvado Zolt " and the version as major.minor.release.
    static QString caption();
    // The window size for a screen's work area: from 1100 x 900 down in steps
    // of 50 while neither side fits with 50 to spare, never below the minimum.
    static QSize initialSize(const QSize& workArea);

    // Restores, shows, raises and activates the window (another copy of the
    // program asked for it).
    void bringToFront();

protected:
    bool event(QEvent* e) override;

private:
    void buildLayout();
    void prepareUsers();

    // Declared before the configurer, which makes it the jobs' receiver.
    Platform::GuiJobReceiver m_jobReceiver;
    AppConfigurer m_configurer;
    std::unique_ptr<Platform::LogWindowClosedReceiver> m_logWindowClosed;
    QString m_caption;
    QLabel* m_deviceStateCaption = nullptr;
    QLabel* m_deviceState = nullptr;
};

} // namespace Norvak::Training
