#include "ui/logs/logwindowbase.h"

#include "managers/userevents.h"
#include "managers/usermanager/usermanager.h"
#include "managers/viewevents.h"
#include "platform/logwindowevents.h"
#include "storage/traininglog.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "toolkit/verify.h"
#include "ui/logs/logscope.h"
#include "ui/toolkit/commitdata.h"

#include <QCloseEvent>
#include <QScreen>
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

void LogWindowBase::fitToArea() {
    const QScreen* shownOn = screen();
    const QRect area = m_workArea.isEmpty() && shownOn ? shownOn->availableGeometry() : m_workArea;
    if (area.isEmpty()) {
        resize(width(), m_wantedHeight);
        return;
    }
    // The title bar and the frame around the window; nothing while it was never shown.
    const QSize frame = (frameGeometry().size() - size()).expandedTo(QSize(0, 0));
    resize(std::min(width(), area.width() - frame.width()),
           std::min(m_wantedHeight, area.height() - frame.height()));
    // A window grown over the bottom of the area moves up, never above it.
    const QRect outer = frameGeometry();
    const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
    if (top != outer.top())
        move(outer.left(), top);
}

void LogWindowBase::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The screen is known now.
    fitToArea();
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
