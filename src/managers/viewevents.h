#pragma once
// Payloads of the events about windows and views: refreshing the views, the
// log windows, the new-user view and print previews. Each is published as
// SwToolkit::TValueEvent<Payload> on the GUI thread only, so none needs a lock.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Norvak::Training {

// Re-read the logs into every view.
struct RefreshLogViews {};

// The analysis grid shows the recycle bin (true) or the log analysis (false).
struct SetRecycleMode {
    bool recycle = false;
};

// The reports view is about to show: its figures are worked out again.
struct RefreshReport {};

// The chart views drop what they have drawn; the logs of the window follow.
struct ClearLogViews {};

// Seconds of training of the calendar's drawn logs inside its visible range,
// element i for the logs whose training effect truncates to i + 1.
struct TECumulatorContent {
    double seconds[5] = {};
};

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

// Someone asks the views to take the current time window again; answered by
// the window itself and then ThreadChanged.
struct AskToChangeThread {};
struct ThreadChanged {};

// Another part of the program wants the main window in front.
struct BringToFront {};

// Run the web-upload dialog for one log.
struct OpenWebvoWindowData {
    int logId = 0;
};

// One chart series copied for printing: point i is (x[i], y[i]) with its
// label and colour (0x00BBGGRR).
struct PrintSeries {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<std::string> label;
    std::vector<std::uint32_t> colour;
};

// A print-preview request; its kind says what is printed from what.
struct ShowPrintPreview {
    enum class Kind : std::uint8_t {
        // The details of logIds[0].
        LogDetails = 0,
        // The analysis grid from rows (a copy of its shown rows in display
        // order, each the texts of its columns 0 to 13) under the grid's title.
        AnalysisGrid = 1,
        // A period report from title, texts and the three charts copied into
        // series (training effect, heart-rate zones, activities).
        PeriodReport = 6,
    };
    Kind kind = Kind::LogDetails;
    std::string title;
    std::map<int, std::string> texts;
    std::vector<PrintSeries> series;
    std::vector<int> logIds;
    std::vector<std::vector<std::string>> rows;
};

// The report the preview frame shows; null closes any open preview. The
// report type belongs to the report layer; here it is only carried.
class PreviewReport;
struct PrintPreviewReport {
    PreviewReport* report = nullptr;
};

// Write the report XML of the report manager's figures to this path. When
// `error` is given the writer puts 0 there, or the errno of the failed write.
struct CreateReportXMLData {
    std::string path;
    int* error = nullptr;
};

// Hand files to the desktop's mail program: a new message with these
// attachments (full paths), subject and recipients.
struct SendEmailData {
    std::vector<std::string> attachments;
    std::string subject;
    std::vector<std::string> recipients;
};

} // namespace Norvak::Training
