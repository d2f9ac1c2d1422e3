/*
 * Lets a test watch one event type: the constructor subscribes, the destructor unsubscribes, and
 * each event in between lands in count and values.
 */
#pragma once
#include "toolkit/observer.h"
#include "toolkit/valueevent.h"

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace Norvak::Test {

// Observes one program-wide event for its lifetime and hands each to a callback.
template <class X> class EventSpy final : public SwToolkit::IObserver<const SwToolkit::TValueEvent<X>&> {
public:
    explicit EventSpy(std::function<void(const X&)> onEvent = {}) : m_onEvent(std::move(onEvent)) {
        SwToolkit::subscribeEvent<X>(this);
    }
    ~EventSpy() { SwToolkit::unsubscribeEvent<X>(this); }
    // A copy would not be subscribed, yet its destructor would unsubscribe.
    EventSpy(const EventSpy&) = delete;
    EventSpy& operator=(const EventSpy&) = delete;

    void notify(const SwToolkit::TValueEvent<X>& e) override {
        ++count;
        values.push_back(e.value);
        // Runs last, so the callback finds count and values up to date; an empty one is skipped.
        if (m_onEvent)
            m_onEvent(e.value);
    }

    int count = 0;
    std::vector<std::remove_cvref_t<X>> values;

private:
    std::function<void(const X&)> m_onEvent;
};

} // namespace Norvak::Test
