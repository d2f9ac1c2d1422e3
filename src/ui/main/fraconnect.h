#pragma once
#include "ui/main/gadevicestate.h"

#include <QImage>
#include <QWidget>
#include <memory>

class QLabel;

namespace Norvak::Platform {
class FilledPanel;
class ShapeButton;
} // namespace Norvak::Platform

namespace Norvak::Training {

// A picture of one step of the connect guide, drawn in code. A step that is
// not the active one is shown greyed: in greyscale and darkened.
class TPicturePanel : public QWidget {
public:
    enum class Picture { PlugIn, Connect };
    static constexpr int GREYED_BRIGHTNESS = -40;

    TPicturePanel(Picture picture, QWidget* parent);

    bool greyscale() const { return m_greyscale; }
    int brightness() const { return m_brightness; }
    // Full colour, or greyscale with the brightness lowered by 40.
    void setGreyed(bool greyed);

    // The picture as painted, with the greying applied.
    QImage render() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void drawPlugIn(QPainter& p) const;
    void drawConnect(QPainter& p) const;

    Picture m_picture;
    bool m_greyscale = false;
    int m_brightness = 0;
};

// The connect guide: two steps, plugging the receiver in and pressing the
// wrist unit's button, the active one following the device-state value
// through the frame's own display; Close returns to the training calendar
// and is locked while the unit's settings or logs are read.
class TTfraConnect : public QWidget {
public:
    static constexpr int DESIGN_WIDTH = 1126;
    static constexpr int DESIGN_HEIGHT = 715;
    static constexpr int MIN_WIDTH = 900;
    static constexpr int MIN_HEIGHT = 600;

    explicit TTfraConnect(QWidget* parent = nullptr,
                          std::chrono::milliseconds completionDelay = GADeviceState::COMPLETION_DELAY);
    ~TTfraConnect() override;
    TTfraConnect(const TTfraConnect&) = delete;
    TTfraConnect& operator=(const TTfraConnect&) = delete;

    GADeviceState& deviceState() { return *m_state; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildControls();
    void FrameResize();
    void btnCLoseClick();
    void showPlugInStep();
    void showConnectStep();
    void lockClose();

    Platform::FilledPanel* pnlTitle = nullptr;
    Platform::FilledPanel* pnlShadeTop = nullptr;
    Platform::FilledPanel* pnlBack = nullptr;
    Platform::FilledPanel* pnlInstructions = nullptr;
    QLabel* lblPlugIn = nullptr;
    QLabel* lblConnect = nullptr;
    TPicturePanel* pnlPlugIn = nullptr;
    TPicturePanel* pnlConnect = nullptr;
    QLabel* pnlDeviceState = nullptr;
    Platform::ShapeButton* btnClose2 = nullptr;
    // Built after the controls, destroyed before them.
    std::unique_ptr<GADeviceState> m_state;
};

} // namespace Norvak::Training
