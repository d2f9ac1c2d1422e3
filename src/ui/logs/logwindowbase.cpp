#include "ui/logs/logwindowbase.h"

#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "platform/logwindowevents.h"
#include "platform/windowframe.h"
#include "storage/traininglog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "toolkit/verify.h"
#include "ui/logs/logscope.h"
#include "ui/toolkit/commitdata.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace Norvak::Training {

using SwToolkit::TSingleton;
using SwToolkit::TValueEvent;

LogWindowBase::LogWindowBase(std::shared_ptr<TrainingLog> log, const QString& caption)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), m_log(std::move(log)),
      m_scope(nextLogWindowScope()) {
    setWindowTitle(caption);
    resize(DESIGN_WIDTH, DESIGN_HEIGHT);
    chooseInitialActivity();
}

LogWindowBase::~LogWindowBase() = default;

void LogWindowBase::chooseInitialActivity() {
    UserManager* users = TSingleton<UserManager>::instance();
    if (!VERIFY(users != nullptr))
        return;
    ModelToolkit::IValueModel<UserManager::ActivityChoices>& choices = users->getActivityChoices();
    int position = 0;
    TValueEvent<SetLogActivity> asked(SetLogActivity{m_log->activityId()->get(), &position});
    const UserManager::ActivityChoices list = choices.get();
    // An empty list leaves no choice: a commit then keeps the log's activity.
    if (position >= 0 && static_cast<std::size_t>(position) < list.size())
        m_activity.set(list[static_cast<std::size_t>(position)].first);
    m_activitySelection =
        std::make_unique<ModelToolkit::TMutableValueSelectionModel<ActivityDataType>>(&m_activity, &choices);
}

void LogWindowBase::show() {
    QWidget::show();
    raise();
    activateWindow();
}

void LogWindowBase::close() {
    QWidget::close();
}

void LogWindowBase::placeFrameAt(const QPoint& topLeft) {
    m_framePlace = topLeft;
    setOuterRect(outerRect().translated(topLeft - outerRect().topLeft()));
}

void LogWindowBase::setOuterRect(const QRect& outer) {
    // The geometry of a window is its inside, also before it is shown.
    setGeometry(outer.marginsRemoved(frameOnScreen()));
}

void LogWindowBase::SaveClick() {
    commitWindow();
    if (refreshAfterSave())
        TValueEvent<RefreshLogViews> refreshed(RefreshLogViews{});
}

void LogWindowBase::PrintClick() {
    // Stays asked after a refusal: the next close prints whatever ends it.
    m_printAsked = true;
    commitWindow();
}

void LogWindowBase::CancelClick() {
    // The close throws the edits away.
    close();
}

bool LogWindowBase::commitWindow() {
    QWidget* failed = nullptr;
    if (!checkRanges(&failed))
        return false;
    if (BuilderToolkit::publishCommit(m_scope) != nullptr)
        return false;
    writeAfterCommit();
    TValueEvent<StoreLog> stored(StoreLog{m_log.get()});
    TValueEvent<RefreshLogViews> refreshed(RefreshLogViews{});
    m_saved = true;
    close();
    return true;
}

void LogWindowBase::writeAfterCommit() {
    if (m_activitySelection && m_activitySelection->selected() >= 0)
        m_log->activityId()->set(m_activity.get().id);
}

void LogWindowBase::OnDetailsHeight(int totalHeight) {
    m_wantedHeight = totalHeight + HEIGHT_MARGIN;
    fitToArea();
}

void LogWindowBase::fitInto(const QRect& workArea) {
    m_workArea = workArea;
    fitToArea();
}

bool LogWindowBase::frameReported() const {
    const QWindow* shown = isVisible() ? windowHandle() : nullptr;
    return shown && !Platform::windowFrame(*shown).isNull();
}

QMargins LogWindowBase::frameOnScreen() const {
    if (frameReported())
        return Platform::windowFrame(*windowHandle());
    // Until then, the frame the window manager drew around the program's
    // other windows is the best guess.
    const QWindowList others = QGuiApplication::topLevelWindows();
    for (const QWindow* other : others) {
        if (other != windowHandle() && other->type() == Qt::Window && other->isVisible() &&
            !Platform::windowFrame(*other).isNull())
            return Platform::windowFrame(*other);
    }
    return RESERVED_FRAME;
}

QRect LogWindowBase::workArea() const {
    const QScreen* shownOn = screen();
    return m_workArea.isEmpty() && shownOn ? shownOn->availableGeometry() : m_workArea;
}

int LogWindowBase::keptHeight(int areaHeight, const QMargins& frame) const {
    return std::min({m_wantedHeight, DESIGN_HEIGHT, areaHeight - frame.top() - frame.bottom()});
}

bool LogWindowBase::fitsAt(int left, int top) const {
    const QRect area = workArea();
    if (area.isEmpty())
        return true;
    const QMargins frame = frameOnScreen();
    const QSize inside(width(), keptHeight(area.height(), frame));
    return area.contains(QRect(QPoint(left, top), inside.grownBy(frame)));
}

void LogWindowBase::fitToArea() {
    const QRect area = workArea();
    if (area.isEmpty()) {
        resize(width(), m_wantedHeight);
        return;
    }
    const QMargins frame = frameOnScreen();
    m_fittedFrame = frame;
    const QRect outer = outerRect();
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const int fullHeight = area.height() - frameHeight;
    // Placed below the main window's menu, the window stays there as long as
    // it keeps its designed height, so the menu stays in reach.
    const int below = area.bottom() + 1 - std::max(area.top(), outer.top()) - frameHeight;
    const int newWidth = std::min(width(), area.width() - frameWidth);
    const int newHeight =
        std::min({m_wantedHeight, fullHeight, std::max(below, keptHeight(area.height(), frame))});
    // The whole frame on the area: moved left or up only as far as needed.
    const int left = std::max(area.left(), std::min(outer.left(), area.right() + 1 - newWidth - frameWidth));
    const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - newHeight - frameHeight));
    setOuterRect(QRect(left, top, newWidth + frameWidth, newHeight + frameHeight));
    if (!frameReported())
        m_framePlace = QPoint(left, top);
}

void LogWindowBase::followFrame() {
    if (m_framePlace && frameReported()) {
        setOuterRect(outerRect().translated(*m_framePlace - outerRect().topLeft()));
        m_framePlace.reset();
    }
    fitToArea();
}

void LogWindowBase::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The screen is known now. The frame is known when the window is first
    // exposed: the window manager frames a window before it maps it.
    if (QWindow* shown = windowHandle())
        shown->installEventFilter(this);
    followFrame();
}

bool LogWindowBase::eventFilter(QObject* watched, QEvent* e) {
    // Framed now: the window was put by an assumed frame, and a title bar of
    // another height would lie above or below its place.
    if (e->type() == QEvent::Expose && watched == windowHandle() && isVisible() &&
        (m_framePlace || frameOnScreen() != m_fittedFrame))
        followFrame();
    return QWidget::eventFilter(watched, e);
}

void LogWindowBase::closeEvent(QCloseEvent* e) {
    e->accept();
    // Hidden already: a second close reports nothing more.
    if (m_reported)
        return;
    m_reported = true;
    if (!m_saved)
        BuilderToolkit::publishCancel(m_scope);
    Platform::postLogWindowClosed(m_printAsked ? m_log->logId()->get() : 0, this);
}

} // namespace Norvak::Training
