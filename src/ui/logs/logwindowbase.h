#pragma once
#include "managers/logwindow.h"
#include "storage/userdata.h"
#include "toolkit/selectionmodel.h"
#include "toolkit/valuemodel.h"

#include <QMargins>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>

namespace Norvak::Training {

class TrainingLog;

// What the log details window and the manual-log window share: the log held
// for the window's whole life, a commit scope of its own, the activity
// chosen for the log, and how the window saves, prints, cancels and closes.
//
// Save and Print first test every ranged edit without writing; only when all
// pass is the scope committed, and only a commit no adapter refused stores
// the log. Every other way of closing throws the scope's edits away, also
// those written while typing. A closing window hides and reports it; the
// window manager then destroys it.
class LogWindowBase : public QWidget, public ILogWindow {
public:
    static constexpr int DESIGN_WIDTH = 338;
    static constexpr int DESIGN_HEIGHT = 594;
    // The window is this much higher than the frames it stacks.
    static constexpr int HEIGHT_MARGIN = 30;
    // Room kept around the window for the window manager's title bar and
    // border while it has told their size for no window yet.
    static constexpr QMargins RESERVED_FRAME{8, 40, 8, 8};

    LogWindowBase(std::shared_ptr<TrainingLog> log, const QString& caption);
    ~LogWindowBase() override;

    void show() override;
    void close() override;
    // The top-left corner of the window's frame.
    int left() const override { return outerRect().left(); }
    int top() const override { return outerRect().top(); }
    void moveTo(int left, int top) override { placeFrameAt(QPoint(left, top)); }
    // The frame's top: the title bar and the border above it.
    int cascadeStep() const override { return frameOnScreen().top(); }
    // With the height the window keeps below a top before it would move up.
    bool fitsAt(int left, int top) const override;
    // Puts the top-left corner of the window's frame, title bar included, at
    // this point of the screen: now as far as the frame is known, and again
    // once the window manager has framed the window.
    void placeFrameAt(const QPoint& topLeft);

    int scope() const { return m_scope; }
    // The log's save went through and the window closes (or closed) because of it.
    bool saved() const { return m_saved; }
    ModelToolkit::ISelectionModel* activitySelection() { return m_activitySelection.get(); }

    void SaveClick();
    void PrintClick();
    void CancelClick();
    // The frames need this height; the window takes it and its margin, as
    // far as the work area of its screen allows below the window's top, and
    // the frames scroll in what it has.
    void OnDetailsHeight(int totalHeight);
    // Keeps the window inside this work area from now on, in place of its
    // screen's.
    void fitInto(const QRect& workArea);
    // The title bar and border around the window: as the window manager
    // reports them once it framed the window; until then as it framed
    // another window of the program, or RESERVED_FRAME.
    QMargins frameOnScreen() const;
    // The window with that frame on the screen.
    QRect outerRect() const { return geometry().marginsAdded(frameOnScreen()); }

protected:
    // Tests the ranged edits in the order their refusals are reported; the
    // first refused is reported. False when any was refused.
    virtual bool checkRanges(QWidget** firstFailed) = 0;
    // Runs after a commit no adapter refused, before the log is stored.
    virtual void writeAfterCommit();
    // Save publishes a refresh of the log views also when nothing was stored.
    virtual bool refreshAfterSave() const { return false; }

    TrainingLog& log() { return *m_log; }
    const std::shared_ptr<TrainingLog>& sharedLog() const { return m_log; }

    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The whole frame on the area: the window keeps its top and gets shorter
    // while it keeps its designed height, and only then moves up.
    void fitToArea();
    // The area given to fitInto, else the available area of the window's screen.
    QRect workArea() const;
    // The least height the window keeps below its top on an area this high
    // with this frame, before it moves up instead.
    int keptHeight(int areaHeight, const QMargins& frame) const;
    // The window's inside placed and sized so that its frame is this rectangle.
    void setOuterRect(const QRect& outer);
    // Whether the window manager has told the frame it drew.
    bool frameReported() const;
    // Once the frame is reported, it goes where the window was meant to be.
    void followFrame();
    bool commitWindow();
    void chooseInitialActivity();

    std::shared_ptr<TrainingLog> m_log;
    const int m_scope;
    ModelToolkit::TValueModel<ActivityDataType> m_activity;
    std::unique_ptr<ModelToolkit::TMutableValueSelectionModel<ActivityDataType>> m_activitySelection;
    bool m_printAsked = false;
    bool m_saved = false;
    bool m_reported = false;
    int m_wantedHeight = DESIGN_HEIGHT;
    // Empty: the available area of the window's screen.
    QRect m_workArea;
    // The frame the last fit made room for.
    QMargins m_fittedFrame;
    // Where the frame goes once the window manager has told it; until then
    // the frame around the window is only assumed.
    std::optional<QPoint> m_framePlace;
};

} // namespace Norvak::Training
