#pragma once
// Payloads of the events about users and their logs: the current user, the
// time window, the log index, storing, recycling and deleting logs, and the
// activity list. Each is published as SwToolkit::TValueEvent<Payload> on the
// GUI thread only, so none needs a lock.
#include "toolkit/datetime.h"

#include <cstdint>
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

// Store an edited log (null is ignored). When `error` is given the store
// writes 0 there, or the errno of the write that failed.
struct StoreLog {
    TrainingLog* log = nullptr;
    int* error = nullptr;
};

// A new user {name, the folder that holds the users' folders}. When `error`
// is given and the user's file cannot be written, its errno goes there and
// the folder made for the user is removed again.
struct CreateNewUser {
    std::string name;
    std::string basePath;
    int* error = nullptr;
};

// The current user's name was edited.
struct EditUserName {
    std::string name;
};

// The activity list editor's commands.
enum class ActivityAction : unsigned char {
    Add = 0,
    Delete = 1,
    Edit = 2,
};

struct ActivityEventData {
    ActivityAction action = ActivityAction::Add;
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

// The user that became current.
struct ChangeUser {
    std::string name;
};

} // namespace Norvak::Training
