/*
 * Checks how a published message turns into a known device: the registry hears the event, picks a
 * belt or a GPS device by the type in the sensor id, announces it and passes the message on. The
 * spy and the tracker learn of devices through the announcements, so they must exist before the
 * first message is published. Publishers are shared between tests, which is why the subscription
 * tests compare counts with a starting value.
 */
#include "monitoring/sdk/devicetracker.h"
#include "monitoring/sdk/vrexdeviceregistry.h"
#include "monitoringtestsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Norvak::Monitoring;
using Norvak::Test::beltMessage;
using Norvak::Test::ManualClock;
using Norvak::Test::sensorId;

namespace {

// Counts the announcements and starts each new belt's recording the moment it
// is announced, so the belt shows whether its first message came after.
struct AnnounceSpy : Norvak::SwToolkit::IObserver<const NewHrBeltEvent&>,
                     Norvak::SwToolkit::IObserver<const NewGpsVrexEvent&> {
    AnnounceSpy() {
        Norvak::SwToolkit::subscribeEvent<HrBelt*>(this);
        Norvak::SwToolkit::subscribeEvent<GpsVrex*>(this);
    }
    // The publishers outlive the spy, so both subscriptions must end here; otherwise a later
    // announcement would call a destroyed observer.
    ~AnnounceSpy() {
        Norvak::SwToolkit::unsubscribeEvent<HrBelt*>(this);
        Norvak::SwToolkit::unsubscribeEvent<GpsVrex*>(this);
    }
    void notify(const NewHrBeltEvent& e) override {
        belts.push_back(e.value);
        e.value->startRecording();
    }
    void notify(const NewGpsVrexEvent& e) override { gps.push_back(e.value); }
    std::vector<HrBelt*> belts;
    std::vector<GpsVrex*> gps;
};

// Creating the local event is the whole publication. Its observers have been called by the time
// this returns, so a test can check results in its next statement.
void publish(const VrexData& m) {
    VrexDataEvent event(m);
}

TEST(VrexDeviceRegistry, FirstBeltMessageAnnouncesTheBeltThenFeedsIt) {
    ManualClock clock;
    VrexDeviceRegistry registry;
    AnnounceSpy spy;
    // The times wrap at 65536: from 65000 to 200 is 536 + 200 = 736, and from 200 to 1000 is 800.
    // The older interval is popped first.
    publish(beltMessage(1, 10, 1000, 200, 65000, sensorId(516, 258)));
    ASSERT_EQ(spy.belts.size(), 1u);
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_EQ(spy.belts[0]->getId(), sensorId(516, 258));
    // Recording started at the announcement, so the first message gave both intervals.
    EXPECT_EQ(spy.belts[0]->popBeatInterval(), 736);
    EXPECT_EQ(spy.belts[0]->popBeatInterval(), 800);

    clock.advance(900);
    // The second argument rises by one, from 10 to 11, and one new interval follows: 1900 - 1000 =
    // 900. The 800 between 200 and 1000 was already given by the first message and must not come
    // again.
    publish(beltMessage(1, 11, 1900, 1000, 200, sensorId(516, 258)));
    EXPECT_EQ(spy.belts.size(), 1u) << "a known sensor is not announced again";
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_EQ(spy.belts[0]->popBeatInterval(), 900);
}

TEST(VrexDeviceRegistry, DeviceTypeTable) {
    struct Case {
        std::uint16_t type;
        std::size_t devices, belts, gps;
    };
    // The neighbours 514 and 517 and the value 0 must leave the registry empty and announce
    // nothing.
    const Case cases[] = {{516, 1, 1, 0}, {515, 1, 0, 1}, {514, 0, 0, 0}, {0, 0, 0, 0}, {517, 0, 0, 0}};
    for (const Case& k : cases) {
        VrexDeviceRegistry registry;
        DeviceTracker tracker;
        AnnounceSpy spy;
        VrexData m;
        m.sensorId = sensorId(k.type, 9);
        m.data = {1, 2, 3, 4, 5, 6, 7, 8};
        publish(m);
        EXPECT_EQ(registry.size(), k.devices) << k.type;
        EXPECT_EQ(spy.belts.size(), k.belts) << k.type;
        EXPECT_EQ(spy.gps.size(), k.gps) << k.type;
        EXPECT_EQ(tracker.gpsSensors().size(), k.gps) << k.type;
        if (k.gps) {
            EXPECT_STREQ(spy.gps[0]->typeName(), "GpsVrex");
            GpsVrex::Data d;
            // The message that caused the announcement is also stored in the device, so its first
            // record has the same eight bytes.
            ASSERT_EQ(spy.gps[0]->records().read_front(&d, 1, 0), 1u);
            EXPECT_EQ(d.bytes, m.data);
        }
    }
}

TEST(DeviceTracker, HandsOutBeltsInTheOrderHeard) {
    ManualClock clock;
    VrexDeviceRegistry registry;
    DeviceTracker tracker;
    publish(beltMessage(1, 1, 1000, 200, 100, sensorId(516, 2))); // B
    publish(beltMessage(1, 1, 1000, 200, 100, sensorId(516, 1))); // A
    // A second message from B must neither queue it again nor change its place: the tracker still
    // gives B, then A, then null.
    publish(beltMessage(1, 2, 1800, 1000, 200, sensorId(516, 2)));
    HrBelt* first = tracker.nextHrBelt();
    HrBelt* second = tracker.nextHrBelt();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getId(), sensorId(516, 2));
    EXPECT_EQ(second->getId(), sensorId(516, 1));
    EXPECT_EQ(tracker.nextHrBelt(), nullptr);
}

TEST(VrexDeviceRegistry, ClearForgetsTheDevicesSoTheyAreAnnouncedAgain) {
    ManualClock clock;
    VrexDeviceRegistry registry;
    DeviceTracker tracker;
    publish(beltMessage(1, 1, 1000, 200, 100, sensorId(516, 5)));
    ASSERT_NE(tracker.nextHrBelt(), nullptr);
    registry.clear();
    EXPECT_EQ(registry.size(), 0u);
    // The identical message, with the clock not moved, is announced again because clear removed
    // its sensor id.
    publish(beltMessage(1, 1, 1000, 200, 100, sensorId(516, 5)));
    EXPECT_EQ(registry.size(), 1u);
    HrBelt* again = tracker.nextHrBelt();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getId(), sensorId(516, 5));
}

TEST(VrexDeviceRegistry, UnsubscribesWhenGone) {
    const auto before = VrexDataEvent::publisher().count();
    {
        VrexDeviceRegistry registry;
        EXPECT_EQ(VrexDataEvent::publisher().count(), before + 1);
    }
    EXPECT_EQ(VrexDataEvent::publisher().count(), before);
    // Nobody listens: publishing has no effect and announces nothing.
    AnnounceSpy spy;
    publish(beltMessage(1, 1, 1000, 200, 100));
    EXPECT_TRUE(spy.belts.empty());
}

TEST(DeviceTracker, UnsubscribesWhenGone) {
    const auto belts = NewHrBeltEvent::publisher().count();
    const auto gps = NewGpsVrexEvent::publisher().count();
    {
        DeviceTracker tracker;
        EXPECT_EQ(NewHrBeltEvent::publisher().count(), belts + 1);
        EXPECT_EQ(NewGpsVrexEvent::publisher().count(), gps + 1);
    }
    EXPECT_EQ(NewHrBeltEvent::publisher().count(), belts);
    EXPECT_EQ(NewGpsVrexEvent::publisher().count(), gps);
}

} // namespace
