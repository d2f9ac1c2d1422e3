#pragma once
#include "os/functormgr.h"
#include "toolkit/singleton.h"

#include <QEvent>
#include <QObject>

namespace Norvak::Platform {

// The GUI thread's end of FunctorMgr: each job travels as a posted event to this
// object, which lives on the GUI thread and runs the job there. Jobs still
// queued when the receiver dies never run; owned ones are freed then.
// A sender of an unowned job must therefore outlive its receiver or the job.
class GuiJobReceiver final : public QObject, public Os::IJobReceiver {
public:
    static constexpr int JOB_MESSAGE = static_cast<int>(Os::FunctorMgr::JOB_MESSAGE);
    static_assert(JOB_MESSAGE >= QEvent::User && JOB_MESSAGE <= QEvent::MaxUser,
                  "the job message must be a user event type");

    // Create on the GUI thread, after the application object.
    explicit GuiJobReceiver(QObject* parent = nullptr);
    // Unregisters from FunctorMgr when it is the receiver in use.
    ~GuiJobReceiver() override;

    bool postJob(bool owned, SwToolkit::FunctorAbs* job) override;

    static QEvent::Type jobEventType() { return static_cast<QEvent::Type>(JOB_MESSAGE); }

protected:
    bool event(QEvent* e) override;
};

} // namespace Norvak::Platform
