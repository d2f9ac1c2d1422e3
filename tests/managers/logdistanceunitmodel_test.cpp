/*
 * Checks the distance unit that LogDistanceUnitModel derives from a length unit: miles for yards,
 * feet, inches, miles and nautical miles, kilometres for the other values tried, unknown numbers
 * included. The model is built on a pointer to a length unit model, listens to it and tells its
 * own observers on each set. Two of the tests drive it through the user manager, where the unit
 * changes by a direct set or by opening another user.
 */
#include "managers/logdistanceunitmodel.h"
#include "usermanagertestutil.h"

using namespace UserManagerTesting;
using Norvak::Training::LogDistanceUnitModel;
using Len = Norvak::Units::LengthUnit::unit_type;
using Dist = Norvak::Units::DistanceUnit::unit_type;

namespace {

class LogDistanceUnitModelTest : public UserManagerFixture {};

struct CountingObserver : Norvak::ModelToolkit::IValueModel<Dist>::Observer {
    void notify(const Norvak::ModelToolkit::IValueModel<Dist>::Event&) override { ++count; }
    int count = 0;
};

TEST_F(LogDistanceUnitModelTest, ImperialLengthUnitsGiveMilesAllOthersKilometres) {
    const struct {
        Len length;
        Dist distance;
    } cases[] = {
        {Len::m, Dist::km},     {Len::km, Dist::km}, {Len::cm, Dist::km},   {Len::mm, Dist::km},
        {Len::yrd, Dist::mi},   {Len::ft, Dist::mi}, {Len::inch, Dist::mi}, {Len::mi, Dist::mi},
        {Len::nmile, Dist::mi}, {Len(9), Dist::km},  {Len(255), Dist::km},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.length));
        Norvak::ModelToolkit::TValueModel<Len> length(c.length);
        LogDistanceUnitModel model(&length);
        EXPECT_EQ(model.get(), c.distance);
        // The static mapping and the live model have to agree, so one table checks both.
        EXPECT_EQ(LogDistanceUnitModel::unitFor(c.length), c.distance);
    }
}

TEST_F(LogDistanceUnitModelTest, FollowsTheUsersLengthUnitAndNotifiesOnEverySet) {
    manager().openUser(makeUser("Anna"), true);
    ASSERT_EQ(manager().getLengthUnit().get(), Len::cm);
    LogDistanceUnitModel model(&manager().getLengthUnit());
    // Comparing plain numbers also pins the enumerators' values: 1 for kilometres, 7 for miles.
    EXPECT_EQ(static_cast<int>(model.get()), 1);
    CountingObserver seen;
    model.attach(&seen);

    manager().getLengthUnit().set(Len::ft);
    EXPECT_EQ(static_cast<int>(model.get()), 7);
    EXPECT_EQ(seen.count, 1);
    // The same unit again still tells the observers.
    manager().getLengthUnit().set(Len::ft);
    EXPECT_EQ(static_cast<int>(model.get()), 7);
    EXPECT_EQ(seen.count, 2);
    manager().getLengthUnit().set(Len::cm);
    EXPECT_EQ(static_cast<int>(model.get()), 1);
    EXPECT_EQ(seen.count, 3);
    // seen was declared after model and is destroyed first, so it must be detached here.
    model.detach(&seen);
}

TEST_F(LogDistanceUnitModelTest, OpeningAUserWithFeetSwitchesToMiles) {
    const std::string feet = makeUser("Bert");
    // Feet go into Bert's data before he is opened, so opening him is what switches the unit.
    editUser("Bert", [](Norvak::Training::UserData& u) { u.heightUnit()->set(Len::ft); });
    manager().openUser(makeUser("Anna"), true);
    LogDistanceUnitModel model(&manager().getLengthUnit());
    EXPECT_EQ(model.get(), Dist::km);
    manager().openUser(feet, true);
    EXPECT_EQ(model.get(), Dist::mi);
}

TEST_F(LogDistanceUnitModelTest, ADestroyedModelNoLongerListens) {
    Norvak::ModelToolkit::TValueModel<Len> length(Len::cm);
    {
        LogDistanceUnitModel model(&length);
        EXPECT_EQ(length.observerCount(), 1u);
    }
    EXPECT_EQ(length.observerCount(), 0u);
    length.set(Len::ft);
}

} // namespace
