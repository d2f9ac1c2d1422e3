/*
 * Turns each unread-logs event into a label that shows the count, or hides it at zero.
 */
#include "ui/main/unreadlogsnotice.h"

#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <QLabel>

namespace Norvak::Training {

UnreadLogsNotice::UnreadLogsNotice(QLabel* label)
    : m_label(label), m_observer(this, &UnreadLogsNotice::onUnreadLogs) {
    if (m_label)
        m_label->setVisible(false);
}

void UnreadLogsNotice::onUnreadLogs(const UnreadLogsEvent& e) {
    // The QPointer turns null when the label is destroyed, and events may still arrive after that.
    if (!m_label)
        return;
    const std::size_t count = e.value.count;
    if (count > 0)
        m_label->setText(QString::fromStdString(
            SwToolkit::StringManager::getString(TEXT_UNREAD_LOGS, static_cast<int>(count))));
    m_label->setVisible(count > 0);
}

} // namespace Norvak::Training
