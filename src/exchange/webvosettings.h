#pragma once
#include <string>

namespace Norvak::Training {

// What the web-service exchange reads from the program's settings.
struct WebvoSettings {
    // Host of the web service, may hold a scheme and a port; a bare host
    // means https. Empty: nothing is posted.
    std::string host;
    // Shared with the service; protects the containers both ways.
    std::string containerPassword = "bromtasi";
    // A post that has sent or heard nothing for this long fails; bounded
    // by the two values below wherever it is read or used.
    int timeoutSeconds = 60;
};

inline constexpr int MIN_TIMEOUT_SECONDS = 1;
// An hour: a few of them still make a whole upload's limit of hours, and the
// milliseconds of every limit fit the timers that count them.
inline constexpr int MAX_TIMEOUT_SECONDS = 3600;

// A time-out setting within those bounds.
constexpr int boundedTimeoutSeconds(long long seconds) {
    return seconds < MIN_TIMEOUT_SECONDS   ? MIN_TIMEOUT_SECONDS
           : seconds > MAX_TIMEOUT_SECONDS ? MAX_TIMEOUT_SECONDS
                                           : static_cast<int>(seconds);
}

} // namespace Norvak::Training
