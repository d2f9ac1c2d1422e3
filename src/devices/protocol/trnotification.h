#pragma once
#include "toolkit/valueevent.h"

#include <cstdint>
#include <mutex>

namespace Norvak {

// The receiver's states as the receiver manager and the ANT channel report them.
inline constexpr std::uint32_t NOTIFY_CHANNEL_OPEN = 1;
inline constexpr std::uint32_t NOTIFY_NO_RECEIVER = 2;
inline constexpr std::uint32_t NOTIFY_UNIT_FOUND = 3;
inline constexpr std::uint32_t NOTIFY_UNIT_LOST = 4;
inline constexpr std::uint32_t NOTIFY_RECEIVER_FOUND = 5;

// Published as SwToolkit::TValueEvent<TrNotificationData>, mostly on the ANT thread.
struct TrNotificationData {
    std::uint32_t code = 0;
};

} // namespace Norvak

// The receiver's threads publish these, so the observer list needs a real lock.
template <> struct Norvak::SwToolkit::EventLockPolicy<Norvak::TrNotificationData> {
    using type = std::recursive_mutex;
};

namespace Norvak {

// Publishes one code on the calling thread.
inline void publishTrNotification(std::uint32_t code) {
    SwToolkit::TValueEvent<TrNotificationData> event(TrNotificationData{code});
}

} // namespace Norvak
