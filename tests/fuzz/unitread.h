#pragma once
// The whole read of a unit as a download does it, through the facade, for the
// fuzz targets of the unit drivers and for the program that makes their seeds.
// The unit lives in memory and answers at once; the drivers' waits are cut to
// a millisecond, which no read ever waits out.
#include "devices/sdk/q5q7device.h"
#include "devices/sdk/q9device.h"
#include "devices/sdk/trdevice.h"
#include "devices/sdk/trdevicefactory.h"
#include "devices/sdk/w9device.h"
#include "devices/serial/commport.h"
#include "devices/serial/portenumeration.h"
#include "sim/channelcommport.h"
#include "sim/instantunit.h"
#include "toolkit/errorlog.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace Norvak::Fuzz {

inline void check(bool condition) {
    if (!condition)
        std::abort();
}

// Names the ports of the drivers that look for their unit among the serial ports.
inline constexpr const char* Q9_PORT_NAME = "Norvak USB Serial Port (Belt)";
inline constexpr const char* W9_PORT_NAME = "Fuzzed W9 unit";

// The port enumeration only lists character devices that open, so the ports
// are one pseudo-terminal, kept for the life of the process; what the drivers
// then open is the unit in memory.
inline void listUnitPorts() {
    static const bool listed = [] {
        // One terminal each: the enumeration lists a device path once.
        std::string entries;
        for (const char* name : {Q9_PORT_NAME, W9_PORT_NAME}) {
            int master = -1;
            int slave = -1;
            char path[256] = {};
            if (::openpty(&master, &slave, path, nullptr, nullptr) != 0)
                std::abort();
            entries += std::string(name) + "=" + path + ";";
        }
        ::setenv(Communication::PORTS_VARIABLE, entries.c_str(), 1);
        return true;
    }();
    (void)listed;
}

// While it lives, every new serial port talks to `unit`.
class UnitPorts {
public:
    explicit UnitPorts(Communication::IChannel& unit) {
        listUnitPorts();
        Communication::setCommPortFactory([&unit] {
            return std::unique_ptr<Communication::CommPortAbs>(std::make_unique<Sim::ChannelCommPort>(unit));
        });
    }
    ~UnitPorts() { Communication::setCommPortFactory(nullptr); }
    UnitPorts(const UnitPorts&) = delete;
    UnitPorts& operator=(const UnitPorts&) = delete;
};

// How far a read came, for the seeds' maker.
struct ReadSummary {
    bool opened = false;
    bool settings = false;
    unsigned logs = 0;
    unsigned logsRead = 0;
    unsigned laps = 0;
    unsigned beats = 0;
    unsigned samples = 0;
};

// Everything a download and the device dialogs read, with the facade's
// promises checked: a log it hands out answers for every lap, beat and sample
// it counts, and progress stays within 0..1.
inline ReadSummary readEverything(TrDevice& device) {
    ReadSummary summary;
    if (!device.hasDriver())
        return summary;
    summary.opened = true;
    device.setProgressCallback(
        [](double fraction, std::uint8_t) { check(fraction >= 0.0 && fraction <= 1.0); });
    TrDeviceInfo info{};
    device.getDevice(info);
    TrDeviceSettings settings{};
    summary.settings = device.getSettings(settings);
    std::uint16_t status = 0;
    device.getStatus(status);
    TrDeviceHistory history{};
    device.getHistory(history);
    TrDeviceWeatherLog weather{};
    device.getWeatherLog(weather);
    TrDeviceTime time{};
    device.getTime(time);
    const unsigned vrexCount = device.getVrexCount();
    for (unsigned i = 0; i < vrexCount; ++i) {
        TrDeviceVrex vrex{};
        check(device.getVrex(vrex, i));
    }
    const unsigned personal = device.getPersonalDataMaxLength();
    if (personal > 0) {
        std::uint8_t bytes[64] = {};
        device.readPersonalData(bytes, sizeof bytes < personal ? sizeof bytes : personal, 0);
    }

    const unsigned count = device.getLogCount();
    summary.logs = count;
    for (unsigned i = 0; i < count; ++i) {
        TrDeviceLogHeader header{};
        device.getLogHeader(header, i);
        TrLog* log = device.getLog(i);
        if (!log)
            continue;
        ++summary.logsRead;
        check(log->getHeader(header));
        const unsigned laps = log->lapCount();
        summary.laps += laps;
        for (unsigned k = 0; k < laps; ++k) {
            TrDeviceLap lap{};
            check(log->getLap(lap, k));
        }
        TrDeviceLap lap{};
        check(!log->getLap(lap, laps));
        const unsigned beats = log->intervalCount();
        summary.beats += beats;
        for (unsigned k = 0; k < beats; ++k) {
            std::uint16_t interval = 0;
            check(log->getInterval(interval, k));
        }
        const unsigned samples = log->sampleCount();
        summary.samples += samples;
        for (unsigned k = 0; k < samples; ++k) {
            TrDeviceSample sample{};
            check(log->getSample(sample, k));
        }
        // A second fetch hands out the same log.
        check(device.getLog(i) == log || device.getLastError() != TR_ERR_NONE);
    }
    device.checkDevice();
    return summary;
}

// Reads everything through a facade over one driver, made by the SDK's own
// factory from one creator.
inline ReadSummary readWith(const std::function<std::unique_ptr<ITrDeviceEx>()>& create) {
    TrDriverCreators creators;
    creators.registerCreator("FUZZ", [&create](const char*) { return create(); });
    TrDeviceFactory factory(&creators, {{"FUZZ", "FUZZ"}}, {"FUZZ"});
    TrDevice device(&factory, "FUZZ", nullptr);
    return readEverything(device);
}

// Waits and tries for a unit that answers at once.
inline Q5Q7DeviceSettings q5q7Settings() {
    Q5Q7DeviceSettings s;
    s.openTimeoutMs = 1;
    s.replyTimeoutMs = 1;
    s.retries = 1;
    return s;
}

inline Q9DeviceSettings q9Settings() {
    Q9DeviceSettings s;
    s.findTimeoutMs = 1;
    s.findRetries = 1;
    s.timeoutMs = 1;
    s.retries = 1;
    s.deleteTimeoutMs = 1;
    s.resetTimeoutMs = 1;
    s.resetHistoryTimeoutMs = 1;
    return s;
}

inline W9DeviceSettings w9Settings() {
    W9DeviceSettings s;
    s.replyTimeoutMs = 1;
    s.retries = 1;
    return s;
}

// The unit's line settings per family.
inline Sim::InstantUnit::Config q5q7Line() {
    return {true, 0};
}
inline Sim::InstantUnit::Config q9Line() {
    return {true, 0};
}
inline Sim::InstantUnit::Config w9Line() {
    return {false, 3};
}

inline ReadSummary readQ5Q7(Sim::InstantUnit& unit) {
    return readWith([&unit]() -> std::unique_ptr<ITrDeviceEx> {
        Q5Q7Link link;
        link.channel = &unit;
        link.portInfo = Communication::PortInfo(1, "Fuzzed receiver");
        return std::make_unique<Q5Q7Device>(link, q5q7Settings());
    });
}

inline ReadSummary readQ9(Sim::InstantUnit& unit) {
    UnitPorts ports(unit);
    return readWith([] { return std::make_unique<Q9Device>(q9Settings()); });
}

inline ReadSummary readW9(Sim::InstantUnit& unit) {
    UnitPorts ports(unit);
    return readWith([] { return std::make_unique<W9Device>(W9_PORT_NAME, w9Settings()); });
}

} // namespace Norvak::Fuzz
