#pragma once
#include "platform/palette.h"

#include <QFrame>
#include <functional>

class QLabel;
class QToolButton;
class QWidget;

namespace Norvak::Platform {
class FilledPanel;
}

namespace Norvak::Training {

// One collapsible group of a log's values: a title bar with a show and a hide
// button in one place and a clickable title, and under it the values of the
// derived frame. Collapsed, only the title bar shows; expanded, the frame is
// ExpandedHeight high. Every frame starts collapsed. The derived frames place
// their controls on the frame itself, from CONTENT_TOP down.
class TLogValues : public QFrame {
public:
    static constexpr int TITLE_HEIGHT = 22;
    static constexpr int TOP_MARGIN = 5;
    // Where the derived frame's own controls begin.
    static constexpr int CONTENT_TOP = TITLE_HEIGHT + TOP_MARGIN;
    // The title bar and a thin line of the frame under it.
    static constexpr int COLLAPSED_HEIGHT = TITLE_HEIGHT + 3;
    static constexpr int DEFAULT_EXPANDED_HEIGHT = 500;
    static constexpr int BUTTON_SIZE = 17;
    // 0x00BBGGRR, as the designs give them.
    static constexpr unsigned FRAME_COLOUR = Platform::Palette::PALE_BLUE;
    static constexpr unsigned COLLAPSED_TITLE_COLOUR = 14087407;
    static constexpr unsigned EXPANDED_TITLE_COLOUR = Platform::Palette::WHITE;

    // Called with the frame after every show and hide, so the owner can
    // stack its frames again. Empty after construction.
    using HeightCallback = std::function<void(TLogValues*)>;

    explicit TLogValues(QWidget* owner = nullptr);
    ~TLogValues() override;
    TLogValues(const TLogValues&) = delete;
    TLogValues& operator=(const TLogValues&) = delete;

    // Expand to ExpandedHeight, then tell the owner.
    void ShowDetails();
    // Collapse to the title bar, then tell the owner.
    void HideDetails();
    bool isExpanded() const { return m_expanded; }

    int expandedHeight() const { return m_expandedHeight; }
    // Takes effect at the next ShowDetails.
    void setExpandedHeight(int height) { m_expandedHeight = height; }

    // The caption of the title bar.
    void setTitle(const QString& title);

    HeightCallback OnHeightChange;

    Platform::FilledPanel* pnlTitle;
    QToolButton* btnHide;
    QToolButton* btnShow;
    QLabel* lblTitle;
    QWidget* pnlTopMargin;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setHeightTo(int height);
    void heightChanged();

    int m_expandedHeight = DEFAULT_EXPANDED_HEIGHT;
    bool m_expanded = false;
};

} // namespace Norvak::Training
