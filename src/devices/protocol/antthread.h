#pragma once
#include "os/functorthread.h"

namespace Norvak {

// The receiver manager's job thread: receiver checks, the ANT set-up, all
// parsing of receiver input and the channel's suspend, tick and close jobs run
// on it one after another.
class AntThread final : public Os::FunctorThreadBase<Os::FunctorStorage> {
public:
    static constexpr int CAPACITY = 20;

    AntThread() : Os::FunctorThreadBase<Os::FunctorStorage>(&m_queue, PRIORITY_NORMAL, 0) {}

    // The owner normally stopped and joined it; the ring must not go away
    // under a running thread.
    ~AntThread() override {
        if (!VERIFY(!isJoinable())) {
            terminate();
            join();
        }
    }

private:
    Os::FunctorQueue<Os::FunctorStorage, CAPACITY> m_queue;
};

} // namespace Norvak
