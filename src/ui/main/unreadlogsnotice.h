#pragma once
#include "storage/logmanager.h"
#include "toolkit/valueevent.h"

#include <QPointer>

class QLabel;

namespace Norvak::Training {

// Tells the user how many logs of the time window could not be read, so a
// diary that shows fewer logs than it holds says so; hidden while all were
// read. GUI thread only.
class UnreadLogsNotice {
public:
    // The label is not owned and may go first.
    explicit UnreadLogsNotice(QLabel* label);
    UnreadLogsNotice(const UnreadLogsNotice&) = delete;
    UnreadLogsNotice& operator=(const UnreadLogsNotice&) = delete;

private:
    using UnreadLogsEvent = SwToolkit::TValueEvent<UnreadLogs>;
    void onUnreadLogs(const UnreadLogsEvent& e);

    QPointer<QLabel> m_label;
    SwToolkit::TValueEventObserverProxy<UnreadLogsNotice, UnreadLogsEvent> m_observer;
};

} // namespace Norvak::Training
