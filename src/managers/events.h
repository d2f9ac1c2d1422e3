#pragma once
// Payloads of the program-wide events that the application managers publish
// or answer. Each is published as SwToolkit::TValueEvent<Payload>.
#include "toolkit/datetime.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Norvak::Training {

class TrainingLog;

// The calendar's time window; both bounds inclusive.
struct TimeWindow {
    SwToolkit::time_type start{};
    SwToolkit::time_type end{};
};

// Re-read the current time window.
struct RefreshTimeWindow {};

// Re-read the logs into every view.
struct RefreshLogViews {};

// The ids of the logs of a period that are not in the recycle bin; the
// observer appends them to *ids.
struct QueryLogIds {
    SwToolkit::time_type start{};
    SwToolkit::time_type end{};
    std::vector<int>* ids = nullptr;
};

// The position of an activity among the activity choices; the observer writes
// it to *index when it finds the activity.
struct SetLogActivity {
    std::int32_t activityId = 0;
    int* index = nullptr;
};

// The ids of the logs in the recycle bin, appended to *ids.
struct QueryRecycledLogs {
    std::vector<int>* ids = nullptr;
};

struct LogsRecycled {
    std::vector<int> ids;
};
struct LogsRestored {
    std::vector<int> ids;
};
struct LogsDeleted {
    std::vector<int> ids;
};

// Store an edited log (null is ignored).
struct StoreLog {
    TrainingLog* log = nullptr;
};

// A new user {name, the folder that holds the users' folders}.
struct CreateNewUser {
    std::string name;
    std::string basePath;
};

// The current user's name was edited.
struct EditUserName {
    std::string name;
};

// The activity list editor's command: 0 add, 1 delete, 2 edit.
struct ActivityEventData {
    unsigned char action = 0;
};

// The personal settings a wrist unit reported, as the download publishes them.
struct DeviceSettings {
    std::uint16_t weight = 0;       // hundredths of a kilogram
    std::uint16_t height = 0;       // tenths of a millimetre
    std::uint8_t activityClass = 0; // tenths
    std::uint8_t maxHr = 0;
    std::uint16_t birthYear = 0;
    std::uint8_t birthMonth = 0;
    std::uint8_t birthDay = 0;
    std::uint8_t hrZone1 = 0;
    std::uint8_t hrZone2 = 0;
    std::uint8_t hrZone3 = 0;
    std::uint8_t hrZone4 = 0;
    std::uint8_t hrLowLimit = 0;
    std::uint8_t hrHighLimit = 0;
    std::uint8_t weightUnit = 0; // 1: the unit shows kilograms
    std::uint8_t heightUnit = 0; // 1: the unit shows centimetres
    std::uint8_t hrUnit = 0;
    std::string modelName;
    std::string deviceVersion;
    std::uint16_t beltId = 0;
    std::string sdkVersion;
};

// The request that starts a download from the wrist unit.
struct GetLogsFromDevice {};

// Download progress, published by reference: an observer may set `cancel`
// while the state is 2. States: 1 requested; 2 about to read log `current` of
// `total`; 3 device error (current: the log whose read failed, 0 when the
// open failed); 4 stopped (declined pairing, cancel, a request that could not
// be taken); 5 finished (current: logs stored, total: logs skipped as corrupted).
struct DeviceProgress {
    std::uint8_t state = 0;
    std::uint32_t current = 0;
    std::uint32_t total = 0;
    bool cancel = false;
};

// The receiver and link state: 1 channel open, 2 no receiver, 3 wrist unit
// found, 4 wrist unit lost, 5 receiver found and being set up, 8 download side
// released; the belt side 0 closed, 5 connecting or failed, 6 listening, 7
// belt accepted.
struct DeviceStateChange {
    std::uint8_t code = 0;
};

// The header of a new log: the training effect, the distance in the field of
// the sensor that measured it, and the start.
struct NewLogHeader {
    double trainingEffect = 0;
    std::int32_t footDistance = 0;
    std::int32_t bikeDistance = 0;
    std::int32_t gpsDistance = 0;
    SwToolkit::time_type startTime{};
};

// What live monitoring needs of the current user.
struct MonitorUserData {
    std::uint8_t hrZone1 = 0;
    std::uint8_t hrZone2 = 0;
    std::uint8_t hrZone3 = 0;
    std::uint8_t hrZone4 = 0;
    std::uint8_t hrLowLimit = 0;
    std::uint8_t hrHighLimit = 0;
    std::uint16_t beltId = 0;
    std::uint8_t maxHr = 0;
};

// A switch of user is starting: every log details window closes.
struct CloseAllData {};

// The "New User" entry was chosen: show the view that creates a user.
struct ShowNewUser {};

// The user that became current.
struct ChangeUser {
    std::string name;
};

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
