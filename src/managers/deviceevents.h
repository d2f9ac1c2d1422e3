#pragma once
// Payloads of the device events: the download's requests, progress and
// results, and the receiver and link states. Each is published as
// SwToolkit::TValueEvent<Payload> on the GUI thread only (the download's
// worker hands its steps to the GUI thread first), so none needs a lock.
#include <cstdint>
#include <string>

namespace Norvak::Training {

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

// The states of a download, as DeviceProgress carries them.
enum class DownloadState : std::uint8_t {
    None = 0,
    Requested = 1,
    Reading = 2,     // about to read log `current` of `total`
    DeviceError = 3, // current: the log whose read failed, 0 when the open failed
    Stopped = 4,     // declined pairing, cancel, a request that could not be taken
    Finished = 5,    // current: logs stored, total: logs skipped as corrupted
};

// Download progress, published by reference: an observer may set `cancel`
// while the state is Reading.
struct DeviceProgress {
    DownloadState state = DownloadState::None;
    std::uint32_t current = 0;
    std::uint32_t total = 0;
    bool cancel = false;
    // At the end of a download (DeviceError, Stopped, Finished): the logs
    // read that could not be stored, and the errno of the last such failure.
    std::uint32_t notStored = 0;
    int storeError = 0;
};

// The receiver and link states. The download side's codes are the
// receiver's own notification codes, plus DownloadReleased; the belt side
// reuses 5 while it connects or after it failed.
enum class DeviceStateCode : std::uint8_t {
    BeltClosed = 0,
    ChannelOpen = 1,
    NoReceiver = 2,
    UnitFound = 3,
    UnitLost = 4,
    ReceiverFound = 5, // found and being set up
    BeltConnecting = 5,
    BeltListening = 6,
    BeltAccepted = 7,
    DownloadReleased = 8,
};

struct DeviceStateChange {
    DeviceStateCode code = DeviceStateCode::BeltClosed;
};

// Live monitoring heard a belt other than the user's own. Published by
// reference: the observer asks the person and writes the answer before the
// publication returns.
struct AcceptBelt {
    std::uint16_t beltId = 0;
    bool answer = false; // true accepts the belt
};

// The heart-rate values typed into the athlete dialog. The dialog does not
// fill the belt id.
struct StoreHrData {
    std::uint8_t hrZone1 = 0; // percent of the maximum heart rate
    std::uint8_t hrZone2 = 0;
    std::uint8_t hrZone3 = 0;
    std::uint8_t hrZone4 = 0;
    std::uint8_t below = 0; // beats per minute
    std::uint8_t above = 0;
    std::uint16_t beltId = 0;
    std::uint8_t maxHr = 0;
};

} // namespace Norvak::Training
