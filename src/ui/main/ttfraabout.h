#pragma once
#include "ui/main/viewpictures.h"

#include <QFrame>

class QLabel;

namespace Norvak::Platform {
class ShapeButton;
}

namespace Norvak::Training {

// The about view: the program's full version in a centred panel and a Close
// button back to the training calendar.
class TTfraAbout : public QFrame {
public:
    static constexpr int DESIGN_WIDTH = 750;
    static constexpr int DESIGN_HEIGHT = 490;
    static constexpr int ABOUT_WIDTH = 555;
    static constexpr int ABOUT_HEIGHT = 322;

    explicit TTfraAbout(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildControls();
    void FrameResize();
    void CloseAbout();

    TViewChrome m_chrome;
    TPictureBackground* pnlAbout = nullptr;
    QLabel* txtVersion = nullptr;
    Platform::ShapeButton* btnClose = nullptr;
};

} // namespace Norvak::Training
