#pragma once
// How failure output names a download's state and a device's state code,
// which GoogleTest would print as their bytes ("1-byte object <03>").
#include "managers/deviceevents.h"

#include <ostream>

namespace Norvak::Training {

inline void PrintTo(DownloadState state, std::ostream* os) {
    const char* name = nullptr;
    switch (state) {
    case DownloadState::None:
        name = "None";
        break;
    case DownloadState::Requested:
        name = "Requested";
        break;
    case DownloadState::Reading:
        name = "Reading";
        break;
    case DownloadState::DeviceError:
        name = "DeviceError";
        break;
    case DownloadState::Stopped:
        name = "Stopped";
        break;
    case DownloadState::Finished:
        name = "Finished";
        break;
    }
    *os << "DownloadState::" << (name ? name : "?") << " (" << static_cast<int>(state) << ')';
}

// ReceiverFound and BeltConnecting share their code: the one the event means
// depends on who sent it, so both are named.
inline void PrintTo(DeviceStateCode code, std::ostream* os) {
    const char* name = nullptr;
    switch (code) {
    case DeviceStateCode::BeltClosed:
        name = "BeltClosed";
        break;
    case DeviceStateCode::ChannelOpen:
        name = "ChannelOpen";
        break;
    case DeviceStateCode::NoReceiver:
        name = "NoReceiver";
        break;
    case DeviceStateCode::UnitFound:
        name = "UnitFound";
        break;
    case DeviceStateCode::UnitLost:
        name = "UnitLost";
        break;
    case DeviceStateCode::ReceiverFound:
        name = "ReceiverFound or BeltConnecting";
        break;
    case DeviceStateCode::BeltListening:
        name = "BeltListening";
        break;
    case DeviceStateCode::BeltAccepted:
        name = "BeltAccepted";
        break;
    case DeviceStateCode::DownloadReleased:
        name = "DownloadReleased";
        break;
    }
    *os << "DeviceStateCode::" << (name ? name : "?") << " (" << static_cast<int>(code) << ')';
}

} // namespace Norvak::Training
