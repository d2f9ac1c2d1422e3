#pragma once
// Payloads of the events about windows and views: refreshing the views, the
// log windows, the new-user view and print previews. Each is published as
// SwToolkit::TValueEvent<Payload> on the GUI thread only, so none needs a lock.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Norvak::Training {

// Re-read the logs into every view.
struct RefreshLogViews {};

// The chart views drop what they have drawn; the logs of the window follow.
struct ClearLogViews {};

// A switch of user is starting: every log details window closes.
struct CloseAllData {};

// The "New User" entry was chosen: show the view that creates a user.
struct ShowNewUser {};

// Show the window of one log, opening it when needed.
struct LogDetailsData {
    int logId = 0;
};

// Close one log window, named by its handle (ILogWindow::handle).
struct CloseLogWindowData {
    std::uint64_t window = 0;
};

// Run the web-upload dialog for one log.
struct OpenWebvoWindowData {
    int logId = 0;
};

// A print-preview request. Kind 0 prints the details of logIds[0], kind 1 the
// analysis grid whose tree list params[0] carries, kind 6 a period report from
// title, texts and the three charts in series. The fields that carry controls
// are pointer-wide.
struct ShowPrintPreview {
    std::uint8_t kind = 0;
    std::array<std::intptr_t, 5> params{};
    std::string title;
    std::map<int, std::string> texts;
    std::vector<std::intptr_t> series;
    std::vector<int> logIds;
};

} // namespace Norvak::Training
