/*
 * Checks how TrDeviceFactory turns a model list into families, tries their drivers in turn and
 * passes receiver notifications to its callback. Fake creators write into a shared Census when
 * they run, and each fake driver counts itself in and out there, so a test sees the order of
 * attempts and whether rejected drivers were deleted. The error a fake sets in its constructor
 * stands for the result of opening the unit. Tests that build drivers register the creators first,
 * then set up a local factory on them with the model table and family order they need.
 */
#include "devices/sdk/trdevicefactory.h"

#include "sdktestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Norvak {
namespace {

// Who was built, in which order, and how many are still alive.
struct Census {
    std::vector<std::string> built;
    std::vector<std::string> parameters;
    int alive = 0;
};

// A driver whose open answers the error it was told.
class FakeDriver : public ITrDeviceEx {
public:
    FakeDriver(Census& census, std::string family, std::uint8_t openError)
        : m_census(census), family(std::move(family)) {
        ++m_census.alive;
        // Set during construction, because the factory reads the error of the finished driver to
        // decide whether to keep it.
        setLastError(openError);
    }
    ~FakeDriver() override { --m_census.alive; }
    // Answers true even for a driver that failed to open, so a rejected fake was judged by its
    // last error.
    bool checkDevice() override { return true; }

    Census& m_census;
    const std::string family;
};

class TrDeviceFactoryTest : public Test::SdkTest {
protected:
    // Registers a fake driver under `key` that opens with `openError`.
    void registerFake(const std::string& key, std::uint8_t openError) {
        // The key and the error are copied because the creator runs later, when the parameters of
        // registerFake are gone. The census is reached through `this`, so the creators must not be
        // used after the fixture.
        creators.registerCreator(key, [this, key, openError](const char* parameter) {
            census.built.push_back(key);
            census.parameters.push_back(parameter ? parameter : "<null>");
            return std::make_unique<FakeDriver>(census, key, openError);
        });
    }

    static std::string familyOf(const std::unique_ptr<ITrDeviceEx>& driver) {
        auto* fake = dynamic_cast<FakeDriver*>(driver.get());
        return fake ? fake->family : std::string("<none>");
    }

    Census census;
    TrDriverCreators creators;
};

// ---- the candidates of a model list -----------------------------------------

TEST_F(TrDeviceFactoryTest, EachFamilyIsACandidateOnceInTheOrderFirstNamed) {
    TrDeviceFactory factory(&creators, TrDeviceFactory::defaultModelFamilies(),
                            TrDeviceFactory::defaultFamilyList());
    using List = std::vector<std::string>;
    struct Case {
        const char* list;
        List families;
    };
    // In "PULVAN;Z9UD;Q9;W9" the first two names already give Q9 and W9, so the last two add
    // nothing. A null or empty list stands for the whole family list, whereas ";" is a list of
    // empty pieces and names no family.
    const std::vector<Case> cases = {
        {"Q5;Q7", {"Q5"}},
        {"q5;q7", {"Q5"}},
        {"Q7;Q5", {"Q5"}},
        {"Q5;;Q7;", {"Q5"}},
        {";Q7", {"Q5"}},
        {"Q9;Q5", {"Q9", "Q5"}},
        {"PULVAN;Z9UD;Q9;W9", {"Q9", "W9"}},
        {"z9ud;Pulvan;q7", {"W9", "Q9", "Q5"}},
        {"", {"Q5", "Q9", "W9"}},
        {nullptr, {"Q5", "Q9", "W9"}},
        // Pieces are compared exactly: no blanks are trimmed, no prefixes match.
        {"Q5 ;X1; Q9;Q", {}},
        {";", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list ? c.list : "<null>");
        EXPECT_EQ(factory.candidates(c.list), c.families);
    }
}

// ---- building a driver ------------------------------------------------------

TEST_F(TrDeviceFactoryTest, Q5AndQ7BuildOneDriverOnly) {
    registerFake("Q5", TR_ERR_NO_DEVICE);
    registerFake("Q7", TR_ERR_NONE); // never asked: Q7 belongs to the Q5 family
    TrDeviceFactory factory(&creators, TrDeviceFactory::defaultModelFamilies(),
                            TrDeviceFactory::defaultFamilyList());
    // Q5 and Q7 fall together into one attempt. When it fails the result is null, with no second
    // try for Q7.
    EXPECT_EQ(factory.createDevice("Q5;Q7", nullptr), nullptr);
    EXPECT_EQ(census.built, std::vector<std::string>{"Q5"});
    EXPECT_EQ(census.alive, 0); // the failed driver was deleted
}

TEST_F(TrDeviceFactoryTest, KeepsTheFirstDriverThatOpensWithoutErrorAndDeletesTheOthers) {
    registerFake("Q9", TR_ERR_NO_DEVICE);
    registerFake("Q5", TR_ERR_NONE);
    registerFake("W9", TR_ERR_NONE);
    TrDeviceFactory factory(&creators, TrDeviceFactory::defaultModelFamilies(),
                            TrDeviceFactory::defaultFamilyList());
    // The list asks for Q9 first although Q5 leads the default order, so the order in the list
    // decides. Q9 fails, Q5 opens and the search ends there.
    auto driver = factory.createDevice("Q9;Q5;W9", "COM3");
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(familyOf(driver), "Q5");
    EXPECT_EQ(driver->getLastError(), TR_ERR_NONE);
    EXPECT_EQ(census.built, (std::vector<std::string>{"Q9", "Q5"})); // W9 was not needed
    EXPECT_EQ(census.parameters, (std::vector<std::string>{"COM3", "COM3"}));
    EXPECT_EQ(census.alive, 1);
    driver.reset();
    EXPECT_EQ(census.alive, 0);
}

TEST_F(TrDeviceFactoryTest, AnEmptyListTriesEveryFamilyInOrder) {
    // Three different errors are used, so the test covers more than one code as a reason to move
    // on.
    registerFake("Q5", TR_ERR_NO_DEVICE);
    registerFake("Q9", TR_ERR_PORT_NOT_OPEN);
    registerFake("W9", TR_ERR_UNKNOWN_MODEL);
    TrDeviceFactory factory(&creators, TrDeviceFactory::defaultModelFamilies(),
                            TrDeviceFactory::defaultFamilyList());
    EXPECT_EQ(factory.createDevice("", nullptr), nullptr);
    EXPECT_EQ(census.built, (std::vector<std::string>{"Q5", "Q9", "W9"}));
    EXPECT_EQ(census.parameters, (std::vector<std::string>{"<null>", "<null>", "<null>"}));
    EXPECT_EQ(census.alive, 0);

    census.built.clear();
    EXPECT_EQ(factory.createDevice(nullptr, nullptr), nullptr);
    EXPECT_EQ(census.built, (std::vector<std::string>{"Q5", "Q9", "W9"}));
}

TEST_F(TrDeviceFactoryTest, AListNamingNoKnownModelBuildsNothing) {
    // This driver would open, so it would show up in the census if "Q55" were matched by its
    // prefix "Q5".
    registerFake("Q5", TR_ERR_NONE);
    registerFake("X1", TR_ERR_NONE); // registered, but no family of the table
    TrDeviceFactory factory(&creators, TrDeviceFactory::defaultModelFamilies(),
                            TrDeviceFactory::defaultFamilyList());
    EXPECT_EQ(factory.createDevice("X1;Q55", nullptr), nullptr);
    EXPECT_TRUE(census.built.empty());
}

TEST_F(TrDeviceFactoryTest, FamiliesWithoutACreatorOrADriverAreSkipped) {
    // No creator for Q9; the Q5 creator makes nothing; W9 throws; the family
    // after all of them still gets its chance.
    creators.registerCreator("Q5", [this](const char*) {
        census.built.push_back("Q5");
        return std::unique_ptr<ITrDeviceEx>();
    });
    // The return type is spelled out because the body has no return statement and would otherwise
    // be deduced as void.
    creators.registerCreator("W9", [this](const char*) -> std::unique_ptr<ITrDeviceEx> {
        census.built.push_back("W9");
        throw std::runtime_error("port vanished");
    });
    registerFake("ZZ", TR_ERR_NONE);
    TrDeviceFactory factory(&creators, {{"Q9", "Q9"}, {"Q5", "Q5"}, {"W9", "W9"}, {"ZZ", "ZZ"}},
                            {"Q9", "Q5", "W9", "ZZ"});
    auto driver = factory.createDevice(nullptr, nullptr);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(familyOf(driver), "ZZ");
    EXPECT_EQ(census.built, (std::vector<std::string>{"Q5", "W9", "ZZ"}));
    // The exception does not leave createDevice. It is logged with the family's key, and the
    // search goes on to ZZ.
    EXPECT_NE(errorLog().find("Driver W9 failed to open the unit"), std::string::npos);
}

TEST_F(TrDeviceFactoryTest, TestKeysWithTheirOwnFamilyTable) {
    registerFake("ALPHA", TR_ERR_OTHER_DEVICE);
    registerFake("BETA", TR_ERR_NONE);
    registerFake("ALPHA2", TR_ERR_NONE); // a model of the ALPHA family: never a key of its own
    // The family order puts BETA first, the opposite of the lists below, so a result in list order
    // cannot come from this argument.
    TrDeviceFactory factory(&creators, {{"ALPHA", "ALPHA"}, {"ALPHA2", "ALPHA"}, {"BETA", "BETA"}},
                            {"BETA", "ALPHA"});
    EXPECT_EQ(factory.createDevice("alpha2;Alpha", nullptr), nullptr);
    EXPECT_EQ(census.built, std::vector<std::string>{"ALPHA"});

    census.built.clear();
    // `alpha2` leads to ALPHA, which fails, and then BETA opens. The closing `alpha` repeats a
    // family that was already tried.
    auto driver = factory.createDevice("alpha2;beta;alpha", nullptr);
    EXPECT_EQ(familyOf(driver), "BETA");
    EXPECT_EQ(census.built, (std::vector<std::string>{"ALPHA", "BETA"}));
    EXPECT_EQ(census.alive, 1);
}

TEST_F(TrDeviceFactoryTest, AKeyRegisteredTwiceKeepsTheLastCreator) {
    registerFake("Q5", TR_ERR_NO_DEVICE);
    creators.registerCreator("Q5", [this](const char*) {
        census.built.push_back("second Q5");
        return std::make_unique<FakeDriver>(census, "second Q5", TR_ERR_NONE);
    });
    EXPECT_TRUE(creators.contains("Q5"));
    EXPECT_FALSE(creators.contains("Q9"));
    TrDeviceFactory factory(&creators, TrDeviceFactory::defaultModelFamilies(),
                            TrDeviceFactory::defaultFamilyList());
    // Q7 is looked up in the model table and becomes the key Q5, so the replacing creator is found
    // under another model's name.
    auto driver = factory.createDevice("Q7", nullptr);
    EXPECT_EQ(familyOf(driver), "second Q5");
    EXPECT_EQ(census.built, std::vector<std::string>{"second Q5"});
    EXPECT_EQ(creators.create("Q9", nullptr), nullptr);
}

// ---- receiver notifications -------------------------------------------------

void publish(std::uint32_t code) {
    publishTrNotification(code);
}

TEST_F(TrDeviceFactoryTest, NotificationsReachTheOneCallback) {
    std::vector<unsigned> first;
    std::vector<unsigned> second;
    {
        TrDeviceFactory factory(&creators, {}, {});
        publish(1); // no callback yet: dropped
        factory.setCallback([&](unsigned code) { first.push_back(code); });
        for (std::uint32_t code = 1; code <= 5; ++code)
            publish(code);
        factory.setCallback([&](unsigned code) { second.push_back(code); }); // replaces the first
        publish(3);
        factory.setCallback(nullptr);
        publish(4);
        // Set again before the factory goes out of scope, so that the silence after the block is
        // due to the factory's end and not to a missing callback.
        factory.setCallback([&](unsigned code) { second.push_back(code); });
    }
    publish(2); // the factory is gone and no longer listens
    EXPECT_EQ(first, (std::vector<unsigned>{1, 2, 3, 4, 5}));
    EXPECT_EQ(second, std::vector<unsigned>{3});
}

TEST_F(TrDeviceFactoryTest, TheCallbackRunsOnThePublishingThread) {
    TrDeviceFactory factory(&creators, {}, {});
    std::thread::id callbackThread;
    unsigned received = 0;
    factory.setCallback([&](unsigned code) {
        callbackThread = std::this_thread::get_id();
        received = code;
    });
    std::thread receiver([] { publish(3); });
    // The id is taken before the join, because a joined thread object answers the default id. The
    // join also orders the callback's writes before the reads below.
    const std::thread::id receiverId = receiver.get_id();
    receiver.join();
    EXPECT_EQ(received, 3u);
    EXPECT_EQ(callbackThread, receiverId);
}

TEST_F(TrDeviceFactoryTest, TheSdkFactoryIsOneObjectThatListens) {
    TrDeviceFactory* sdk = TrDeviceFactory::instance();
    ASSERT_NE(sdk, nullptr);
    EXPECT_EQ(TrDeviceFactory::instance(), sdk);
    std::vector<unsigned> codes;
    // Unlike the local factories above, this one outlives the test, so what is set on it carries
    // over into later tests.
    sdk->setCallback([&](unsigned code) { codes.push_back(code); });
    publish(5);
    publish(1);
    sdk->setCallback(nullptr); // the callback must not outlive `codes`
    publish(2);
    EXPECT_EQ(codes, (std::vector<unsigned>{5, 1}));
}

} // namespace
} // namespace Norvak
