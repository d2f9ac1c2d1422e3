#include "ui/main/unreadlogsnotice.h"

#include "toolkit/stringmanager.h"

#include <QLabel>

namespace Norvak::Training {

namespace {
constexpr int ID_UNREAD_LOGS = 4189;
}

UnreadLogsNotice::UnreadLogsNotice(QLabel* label)
    : m_label(label), m_observer(this, &UnreadLogsNotice::onUnreadLogs) {
    if (m_label)
        m_label->setVisible(false);
}

void UnreadLogsNotice::onUnreadLogs(const UnreadLogsEvent& e) {
    if (!m_label)
        return;
    const std::size_t count = e.value.count;
    if (count > 0)
        m_label->setText(QString::fromStdString(
            SwToolkit::StringManager::getString(ID_UNREAD_LOGS, static_cast<int>(count))));
    m_label->setVisible(count > 0);
}

} // namespace Norvak::Training
