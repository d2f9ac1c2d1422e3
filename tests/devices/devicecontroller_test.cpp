/*
 * Checks which side holds the device link as the user's choice of view changes. A choice is an
 * index into the list given to setResources, and making a LinkChoice is enough to bring it to a
 * living controller, which releases the old side and acquires the new one. The fake sides write
 * these calls into one shared log, so the tests compare their order as well as their number.
 */
#include "devices/devicecontroller.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Norvak::Training {
namespace {

using Log = std::vector<std::string>;

// Writes "acquire <name>" and "release <name>" to a log shared by all sides.
class FakeResource : public IVrexResource {
public:
    FakeResource(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void acquire() override { m_log.push_back("acquire " + m_name); }
    void release() override { m_log.push_back("release " + m_name); }

private:
    // Only a reference is kept, so the log must be declared before the sides that write to it, as
    // the fixture does.
    Log& m_log;
    std::string m_name;
};

// The object is wanted only for the effect of creating it. No controller is passed in.
void choose(int view) {
    DeviceController::LinkChoice choice(view);
}

class DeviceControllerTest : public ::testing::Test {
protected:
    Log log;
    FakeResource download{log, "download"};
    FakeResource belts{log, "belts"};
    DeviceController controller;
};

TEST_F(DeviceControllerTest, StartsWithNoHolderAndAnEmptyList) {
    EXPECT_EQ(controller.active(), -1);
    choose(0); // nothing to hand the link to yet
    EXPECT_EQ(controller.active(), -1);
    EXPECT_TRUE(log.empty());
}

TEST_F(DeviceControllerTest, TheDownloadSideAloneIsAcquiredAndReleasedInOrder) {
    // The monitoring side is not there yet: a choice of 1 only releases.
    controller.setResources({&download, nullptr});
    // With a null entry at index 1, going from 0 to 1 leaves only "release download", and the next
    // 0 acquires it afresh. The last -1 finds it held and releases it.
    for (int view : {0, 1, 0, -1})
        choose(view);
    EXPECT_EQ(log, (Log{"acquire download", "release download", "acquire download", "release download"}));
    EXPECT_EQ(controller.active(), -1);
}

TEST_F(DeviceControllerTest, EveryChangeReleasesTheOldHolderBeforeTheNewOneAcquires) {
    controller.setResources({&download, &belts});
    struct Step {
        int view;
        Log expected;
        int active;
    };
    // The steps build on one another: each starts with the holder that the step before left
    // behind.
    const std::vector<Step> steps = {
        {0, {"acquire download"}, 0},
        {0, {}, 0}, // the same view again changes nothing
        {1, {"release download", "acquire belts"}, 1},
        {1, {}, 1},
        {0, {"release belts", "acquire download"}, 0},
        {1, {"release download", "acquire belts"}, 1},
        {-1, {"release belts"}, -1},
        {-1, {}, -1},
        {1, {"acquire belts"}, 1}, // after closing, monitoring is taken up again
        {2, {}, 1},                // beyond the list: the holder keeps the link
        {5, {}, 1},
        {0, {"release belts", "acquire download"}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.view);
        // Cleared before each step, so that an empty expectation proves that nothing was called.
        log.clear();
        choose(step.view);
        EXPECT_EQ(log, step.expected);
        EXPECT_EQ(controller.active(), step.active);
    }
}

TEST_F(DeviceControllerTest, AnyNegativeChoiceMeansNoHolder) {
    controller.setResources({&download, &belts});
    choose(0);
    // -7 releases just as -1 does. The following -1 adds nothing to the log, since there is no
    // holder left to release.
    choose(-7);
    EXPECT_EQ(log, (Log{"acquire download", "release download"}));
    EXPECT_LT(controller.active(), 0);
    choose(-1);
    choose(0);
    EXPECT_EQ(log, (Log{"acquire download", "release download", "acquire download"}));
}

TEST_F(DeviceControllerTest, AControllerThatIsGoneNoLongerListens) {
    // Declared outside the inner block because the side and its log must outlive the controller
    // that points to them.
    Log other;
    FakeResource side{other, "side"};
    {
        DeviceController second;
        second.setResources({&side});
        choose(0);
    }
    // The log still holds only the acquire: neither the end of the controller nor this later
    // choice released the side.
    choose(-1);
    EXPECT_EQ(other, Log{"acquire side"});
}

} // namespace
} // namespace Norvak::Training
