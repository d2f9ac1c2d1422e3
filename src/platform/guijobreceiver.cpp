#include "platform/guijobreceiver.h"

#include "toolkit/singleton.h"
#include "toolkit/verify.h"

#include <QCoreApplication>
#include <new>
#include <utility>

namespace Norvak::Platform {
namespace {

// Carries one job; a job that never ran is freed with the event when owned,
// which is what happens to the events still queued when the receiver dies.
class JobEvent final : public QEvent {
public:
    JobEvent(bool owned, SwToolkit::FunctorAbs* job)
        : QEvent(GuiJobReceiver::jobEventType()), m_owned(owned), m_job(job) {}
    ~JobEvent() override {
        if (m_owned)
            delete m_job;
    }
    JobEvent(const JobEvent&) = delete;
    JobEvent& operator=(const JobEvent&) = delete;

    bool owned() const { return m_owned; }
    SwToolkit::FunctorAbs* take() { return std::exchange(m_job, nullptr); }

private:
    const bool m_owned;
    SwToolkit::FunctorAbs* m_job;
};

// Claims the job message's number once, so no other part of the program is
// handed the same event type.
bool claimEventType() {
    static const bool claimed =
        QEvent::registerEventType(GuiJobReceiver::JOB_MESSAGE) == GuiJobReceiver::JOB_MESSAGE;
    return claimed;
}

} // namespace

GuiJobReceiver::GuiJobReceiver(QObject* parent) : QObject(parent) {
    VERIFY(claimEventType());
}

GuiJobReceiver::~GuiJobReceiver() {
    using Mgr = SwToolkit::TSingleton<Os::FunctorMgr>;
    if (Mgr::exists())
        Mgr::instance()->clearReceiver(this);
}

bool GuiJobReceiver::postJob(bool owned, SwToolkit::FunctorAbs* job) {
    if (!VERIFY(job != nullptr) || !VERIFY(QCoreApplication::instance() != nullptr))
        return false;
    JobEvent* e = new (std::nothrow) JobEvent(owned, job);
    if (!VERIFY(e != nullptr))
        return false;
    QCoreApplication::postEvent(this, e);
    return true;
}

bool GuiJobReceiver::event(QEvent* e) {
    if (e->type() != jobEventType())
        return QObject::event(e);
    auto* jobEvent = static_cast<JobEvent*>(e);
    if (SwToolkit::FunctorAbs* job = jobEvent->take())
        Os::FunctorMgr::execute(jobEvent->owned(), job);
    return true;
}

} // namespace Norvak::Platform
