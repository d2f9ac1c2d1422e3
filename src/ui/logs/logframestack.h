#pragma once
#include "platform/palette.h"

#include <QFrame>
#include <functional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace Norvak::Platform {
class FilledPanel;
class ShapeButton;
} // namespace Norvak::Platform

namespace Norvak::Training {

class TLogValues;

// The frame a log window shows: Save and Cancel on top, and under them the
// collapsible value frames, one below the other. It adds up the height the
// frames need whenever one of them expands or collapses and tells its host.
// A host lower than that height scrolls the frames under the buttons.
class LogFrameStack : public QFrame {
public:
    static constexpr int TOP_HEIGHT = 49;
    static constexpr int MARGIN = 5;
    static constexpr unsigned FRAME_COLOUR = Platform::Palette::PALE_BLUE;

    // Given the height the frame needs.
    using HeightCallback = std::function<void(int)>;

    explicit LogFrameStack(QWidget* owner);
    ~LogFrameStack() override;

    // The frames' total, the top panel and the margins; hidden frames count nothing.
    int totalHeight() const { return m_totalHeight; }
    void RecalcHeight();
    // Stacks the frames in the order they are given; from then on each
    // expand or collapse recalculates the height.
    void stackFrames(std::vector<TLogValues*> frames);

    HeightCallback m_onHeight;

    Platform::FilledPanel* pnlTop;
    Platform::ShapeButton* btnSave;
    Platform::ShapeButton* btnCancel;
    QWidget* pnlMidle;
    QWidget* pnlTopMargin;
    // Holds pnlMidle.
    QScrollArea* scrFrames;

private:
    QVBoxLayout* m_stack;
    std::vector<TLogValues*> m_frames;
    int m_totalHeight = 0;
};

} // namespace Norvak::Training
