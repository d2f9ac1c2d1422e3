// libFuzzer target: any team receiver input, cut into frames, decoded into sensor
// messages and handed to the devices they create, at any spacing in time. Belts
// must keep every recorded interval positive and every heart rate either -1 or
// within the range they accept, and never read beyond a frame.
#include "monitoring/sdk/devicetracker.h"
#include "monitoring/sdk/sensormessage.h"
#include "monitoring/sdk/vrexdeviceregistry.h"
#include "toolkit/clock.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace Norvak;
using namespace Norvak::Monitoring;

void check(bool condition) {
    if (!condition)
        std::abort();
}

class StepClock : public SwToolkit::IClock {
public:
    void advance(int ms) { m_now += std::chrono::milliseconds(ms); }
    std::chrono::steady_clock::time_point monotonicNow() const override { return m_now; }
    std::chrono::system_clock::time_point wallNow() const override { return {}; }

private:
    std::chrono::steady_clock::time_point m_now{};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StepClock clock;
    SwToolkit::setClock(&clock);
    {
        VrexDeviceRegistry registry;
        DeviceTracker tracker;
        std::vector<HrBelt*> belts;
        Communication::AntFrameParser parser;
        for (std::size_t i = 0; i < size; ++i) {
            // Each byte also moves the clock, from back-to-back messages to long silences.
            clock.advance(data[i] * 37);
            parser.feed(data + i, 1, [&](const Communication::AntMessage& m) {
                if (auto message = decodeSensorMessage(m)) {
                    VrexDataEvent event(*message);
                    while (HrBelt* b = tracker.nextHrBelt()) {
                        b->startRecording();
                        belts.push_back(b);
                    }
                }
            });
        }
        clock.advance(30000);
        for (HrBelt* b : belts) {
            const int rate = b->heartRate();
            check(rate == -1 || (rate >= 33 && rate <= 240));
            b->stopRecording();
            while (int iv = b->popBeatInterval())
                check(iv > 0);
        }
    }
    SwToolkit::setClock(nullptr);
    return 0;
}
