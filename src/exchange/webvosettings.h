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
    // A post that has sent or heard nothing for this long fails.
    int timeoutSeconds = 60;
};

} // namespace Norvak::Training
