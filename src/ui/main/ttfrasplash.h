#pragma once
#include "ui/main/viewpictures.h"

#include <QFrame>
#include <QWidget>

class QLabel;
class QTimer;

namespace Norvak::Training {

class AppManager;
class UserManager;

// The start-up picture. As the main window's splash view its timer chooses
// the first real view: the welcome view while there is no user, the training
// calendar when the current user has logs, the connect guide otherwise.
class TTfraSplash : public QFrame {
public:
    static constexpr int DESIGN_WIDTH = 443;
    static constexpr int DESIGN_HEIGHT = 270;
    static constexpr int IMAGE_WIDTH = 557;
    static constexpr int IMAGE_HEIGHT = 327;
    static constexpr int START_INTERVAL = 1000;

    // Uses the process-wide managers, looked up only when the timer decides,
    // so the frame can be built before the managers are.
    explicit TTfraSplash(QWidget* parent = nullptr);
    // Decides on these managers instead; both must outlive the frame.
    TTfraSplash(AppManager* users, UserManager* logs, QWidget* parent = nullptr);

    // Starts timStart; the frame decides on its first tick only.
    void startTimer();
    void setTimerInterval(int ms);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildControls();
    void FrameResize();
    void timStartTimer();

    TViewChrome m_chrome;
    QFrame* pnlImage = nullptr;
    TSplashPicture* imgSplash = nullptr;
    TPulseMark* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QTimer* timStart = nullptr;
    AppManager* m_users = nullptr;
    UserManager* m_logs = nullptr;
    int m_ticksLeft = 1;
};

// The splash window shown while the program builds its main window.
class TTfrmSplash : public QWidget {
public:
    static constexpr int CLIENT_WIDTH = 713;
    static constexpr int CLIENT_HEIGHT = 436;

    explicit TTfrmSplash(QWidget* parent = nullptr);

    TTfraSplash* frame() const { return TfraSplash1; }

private:
    TTfraSplash* TfraSplash1 = nullptr;
};

} // namespace Norvak::Training
