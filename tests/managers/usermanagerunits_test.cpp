/*
 * Drives the user manager through its selections, edit models and published events, then compares
 * what those models show with what the user's file holds. The fixture makes user Anna through the
 * manager and opens her before a test body runs. An activity test fills in the edit name, the
 * colour or the selected index first and then publishes an action, because the helper puts only
 * the action code in the event. Selections work with list indexes while the file keeps activity
 * ids, so several tests check the two side by side. The tests that open Anna with a UserManagerImp
 * of their own destroy the fixture's manager first.
 */
#include "usermanagertestutil.h"

using namespace UserManagerTesting;
using Tr::ActivityDataType;
using Tr::ActivityEventData;
using Tr::UserData;

namespace {

// Building the event is what publishes it, so the manager has handled the action by the time this
// returns. In these tests 0 adds, 1 deletes and 2 edits; the cast from a plain number also lets a
// test send a code that stands for no action, such as 7.
void publishAction(unsigned char action) {
    Sw::TValueEvent<ActivityEventData> e(ActivityEventData{static_cast<Tr::ActivityAction>(action)});
}

std::vector<int> ids(const std::vector<ActivityDataType>& list) {
    std::vector<int> out;
    for (const auto& a : list)
        out.push_back(a.id);
    return out;
}

} // namespace

// Anna starts with activities 1, 2 and 3 at indexes 0, 1 and 2 and with nothing chosen in the
// activity editor. The indexes used in the tests rest on that.
class UserManagerUnitsTest : public UserManagerFixture {
protected:
    void SetUp() override {
        // Must come first: it sets up the temporary folder, the key folder and the clock before
        // any user file is written.
        UserManagerFixture::SetUp();
        folder = makeUser("Anna");
        manager().openUser(folder, true);
    }

    // Reads the file anew on each call, so it shows only what the manager has saved. The returned
    // record is a temporary that ends with the full expression: copy values out of it, don't keep
    // a pointer into it.
    UserData stored() { return UserData(userFile("Anna")); }
    std::vector<int> choiceIds() {
        std::vector<int> out;
        for (const auto& c : manager().getActivityChoices().get())
            out.push_back(c.first.id);
        return out;
    }

    std::string folder;
};

// ---- activities
// ----------------------------------------------------------------------------------------------------

TEST_F(UserManagerUnitsTest, AddingAnActivityGivesItTheNextIdAndMakesItTheEditedOne) {
    EventSpy<Tr::RefreshLogViews> refreshes;
    manager().getActivityEditName().setText("New Activity");
    publishAction(0);

    const auto choices = manager().getActivityChoices().get();
    ASSERT_EQ(choices.size(), 4u);
    // The id comes from the stored counter, not from the list: the ids in use end at 3, yet the
    // new one is 5 and the counter then stands at 6.
    EXPECT_EQ(choices[3].first.id, 5);
    EXPECT_EQ(choices[3].second, "New Activity");
    EXPECT_EQ(choices[3].first.colour, 255);
    // This is the index in the list; the id at that place is 5.
    EXPECT_EQ(manager().getActivityEditor().selected(), 3);
    EXPECT_EQ(refreshes.count, 0);
    EXPECT_EQ(ids(stored().activities()->get()), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(stored().nextActivityIndex()->get(), 6);
}

// The limit counts bytes, not characters. In the second case 48 letters are followed by a two-byte
// character, which would fill bytes 49 and 50; keeping 49 bytes would leave half of it, so the
// whole character goes and 48 bytes stay.
TEST_F(UserManagerUnitsTest, TypedNamesAreCutTo49BytesWithoutSplittingACharacter) {
    const struct {
        std::string typed;
        std::string kept;
    } cases[] = {
        {std::string(60, 'n'), std::string(49, 'n')},
        {std::string(48, 'a') + "\xC3\xA9" + "tail", std::string(48, 'a')},
        {"Short", "Short"},
    };
    for (const auto& c : cases) {
        manager().getActivityEditName().setText(c.typed.c_str());
        publishAction(0);
        EXPECT_EQ(stored().activities()->get().back().nameText(), c.kept);
        EXPECT_EQ(manager().getActivityChoices().get().back().second, c.kept);
    }
}

TEST_F(UserManagerUnitsTest, EditingAnActivityRewritesItsNameAndColour) {
    EventSpy<Tr::RefreshLogViews> refreshes;
    manager().getActivityEditor().select(1);
    manager().getActivityEditName().setText("Jogging");
    manager().getActivityEditColour().set(0x123456);
    publishAction(2);

    const auto list = stored().activities()->get();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].id, 2);
    EXPECT_EQ(list[1].nameText(), "Jogging");
    EXPECT_EQ(list[1].colour, 0x123456);
    // Lookups go by id: index 1 in the editor is the activity with id 2.
    EXPECT_EQ(manager().getActivityName(2), "Jogging");
    EXPECT_EQ(manager().getActivityColour(2), 0x123456);
    EXPECT_EQ(manager().getActivityEditor().selected(), 1);
    EXPECT_EQ(refreshes.count, 1);
}

TEST_F(UserManagerUnitsTest, EditOrDeleteOfAnActivityNotInTheListOnlyRefreshesTheViews) {
    EventSpy<Tr::RefreshLogViews> refreshes;
    const std::string before = readFile(userFile("Anna"));
    ASSERT_EQ(manager().getActivityEditor().selected(), -1); // no activity edited yet
    publishAction(2);
    publishAction(1);
    publishAction(7);
    // Edit and delete refresh the views once each even though nothing is selected; the unknown
    // code 7 adds no third refresh.
    EXPECT_EQ(refreshes.count, 2);
    EXPECT_EQ(readFile(userFile("Anna")), before);
}

// Index 2 is activity 3 in both selections. Deleting it must also clear the stored default, or the
// file would name an activity that no longer exists; the editor falls back from index 2 to 1.
TEST_F(UserManagerUnitsTest, DeletingTheGpsDefaultClearsItAndSelectsThePreviousActivity) {
    EventSpy<Tr::RefreshLogViews> refreshes;
    manager().getGpsVrexActivity().select(2);
    ASSERT_EQ(stored().gpsVrexActivityId()->get(), 3);
    manager().getActivityEditor().select(2);
    publishAction(1);

    EXPECT_EQ(ids(stored().activities()->get()), (std::vector<int>{1, 2}));
    EXPECT_EQ(stored().gpsVrexActivityId()->get(), -1);
    EXPECT_EQ(manager().getGpsVrexActivity().selected(), -1);
    EXPECT_EQ(manager().getActivityEditor().selected(), 1);
    EXPECT_EQ(refreshes.count, 1);
    EXPECT_EQ(manager().getActivityName(3), "Undefined Activity");
    EXPECT_EQ(manager().getActivityColour(3), 255) << "an unknown id takes the first activity's colour";
}

TEST_F(UserManagerUnitsTest, DeletingAnActivityBeforeTheDefaultsKeepsThem) {
    manager().getActivityEditName().setText("Swimming");
    publishAction(0); // activities 1, 2, 3, 5
    manager().getFootVrexActivity().select(3);
    manager().getBikeVrexActivity().select(2);
    ASSERT_EQ(stored().footVrexActivityId()->get(), 5);
    ASSERT_EQ(stored().bikeVrexActivityId()->get(), 3);

    manager().getActivityEditor().select(1);
    publishAction(1); // Running goes; the defaults move up one place

    EXPECT_EQ(choiceIds(), (std::vector<int>{1, 3, 5}));
    // The stored ids stay as they were while the selected indexes follow the shorter list:
    // activity 5 moves from index 3 to 2 and activity 3 from index 2 to 1.
    EXPECT_EQ(stored().footVrexActivityId()->get(), 5);
    EXPECT_EQ(stored().bikeVrexActivityId()->get(), 3);
    EXPECT_EQ(manager().getFootVrexActivity().selected(), 2);
    EXPECT_EQ(manager().getBikeVrexActivity().selected(), 1);
}

TEST_F(UserManagerUnitsTest, AnActivityIsTheDefaultOfOneSensorAtMost) {
    manager().getBikeVrexActivity().select(2);
    EXPECT_EQ(stored().bikeVrexActivityId()->get(), 3);

    // Activity 3 is already the bike default, so giving it to the foot sensor takes it from the
    // bike, both in the file and in the bike's selection.
    manager().getFootVrexActivity().select(2);
    EXPECT_EQ(stored().footVrexActivityId()->get(), 3);
    EXPECT_EQ(stored().bikeVrexActivityId()->get(), -1);
    EXPECT_EQ(manager().getBikeVrexActivity().selected(), -1);

    manager().getGpsVrexActivity().select(1);
    manager().getBikeVrexActivity().select(1);
    EXPECT_EQ(stored().bikeVrexActivityId()->get(), 2);
    EXPECT_EQ(stored().gpsVrexActivityId()->get(), -1);
    EXPECT_EQ(stored().footVrexActivityId()->get(), 3) << "a sensor with another activity keeps it";
    EXPECT_EQ(manager().getFootVrexActivity().selected(), 2);
}

TEST_F(UserManagerUnitsTest, ActivityNamesAndColoursFallBackWhenTheIdIsUnknown) {
    // Activity 1 is in the list, yet its name reads the same as the fallback for an unknown id, so
    // the name alone does not tell the two apart.
    EXPECT_EQ(manager().getActivityName(1), "Undefined Activity");
    EXPECT_EQ(manager().getActivityName(2), "Running");
    EXPECT_EQ(manager().getActivityColour(3), 0x00FF00);
    EXPECT_EQ(manager().getActivityName(77), "Undefined Activity");
    EXPECT_EQ(manager().getActivityColour(77), 0x0000FF);

    Tr::UserManagerImp withoutUser;
    // With no user open there is no first activity to borrow a colour from, so the result is 0 and
    // not 255.
    EXPECT_EQ(withoutUser.getActivityName(2), "Undefined Activity");
    EXPECT_EQ(withoutUser.getActivityColour(2), 0);
}

// ---- units and preferences of the Imp's own selections
// ------------------------------------------------------------

TEST_F(UserManagerUnitsTest, TheLengthUnitAndTheConnectionFlagAreStored) {
    destroyManager();
    Tr::UserManagerImp imp;
    imp.openUser(folder, true);
    seam(imp).units().lengthUnitSelection().select(1);
    EXPECT_EQ(stored().heightUnit()->get(), LengthUnit::ft);
    EXPECT_EQ(seam(imp).units().lengthUnit().get(), LengthUnit::ft);
    seam(imp).preferences().manuallyAcceptConnections().set(true);
    EXPECT_TRUE(stored().manuallyAcceptIncomingConnections()->get());
    seam(imp).preferences().confirmDeletions().set(false);
    EXPECT_FALSE(stored().alwaysConfirmDeletions()->get());
}

// ---- renaming and monitoring
// ---------------------------------------------------------------------------------------

TEST_F(UserManagerUnitsTest, RenamingPublishesTheNameAndKeepsTheDeviceValues) {
    destroyManager();
    Tr::UserManagerImp imp;
    imp.openUser(folder, true);
    Tr::DeviceSettings s;
    s.weight = 7000;
    s.activityClass = 65;
    s.maxHr = 190;
    Sw::TValueEvent<const Tr::DeviceSettings&> settings(s);

    // As the application manager does: the rename rebuilds the users and reopens this one.
    std::vector<std::string> namesSeen;
    // The handler runs inside renameUser, so the user is reopened while the rename is still under
    // way. The new name must already be in the file by then, and the device values must outlast
    // the reopening.
    EventSpy<Tr::EditUserName> renamed([&](const Tr::EditUserName& e) {
        imp.openUser(folder, true);
        namesSeen.push_back(text(*seam(imp).userData()->userName()));
        (void)e;
    });
    imp.renameUser("Anna B");

    ASSERT_EQ(renamed.count, 1);
    EXPECT_EQ(renamed.values[0].name, "Anna B");
    EXPECT_EQ(namesSeen, (std::vector<std::string>{"Anna B"})) << "the reopened record reads the new name";
    // The device reports hundredths of a kilogram and tenths of a class: 7000 becomes 70.0 and 65
    // becomes 6.5.
    EXPECT_DOUBLE_EQ(seam(imp).deviceValues().weight().get(), 70.0);
    EXPECT_DOUBLE_EQ(seam(imp).deviceValues().activityLevel().get(), 6.5);
    EXPECT_EQ(seam(imp).deviceValues().maxHr().get(), 190);
    EXPECT_EQ(text(*stored().userName()), "Anna B");
}

TEST_F(UserManagerUnitsTest, MonitorDataComesFromTheUserData) {
    Tr::DeviceSettings s;
    s.hrZone1 = 50;
    s.hrZone2 = 60;
    s.hrZone3 = 70;
    s.hrZone4 = 80;
    s.hrLowLimit = 100;
    s.hrHighLimit = 160;
    s.beltId = 0xA1B2; // above 255: arrives whole
    s.maxHr = 195;
    Sw::TValueEvent<const Tr::DeviceSettings&> settings(s);

    // The manager opened in SetUp has already taken in the published settings, and these fields
    // come back unscaled.
    Tr::MonitorUserData data;
    ASSERT_TRUE(manager().getMonitorUserData(data));
    EXPECT_EQ(data.hrZone1, 50);
    EXPECT_EQ(data.hrZone2, 60);
    EXPECT_EQ(data.hrZone3, 70);
    EXPECT_EQ(data.hrZone4, 80);
    EXPECT_EQ(data.hrLowLimit, 100);
    EXPECT_EQ(data.hrHighLimit, 160);
    EXPECT_EQ(data.beltId, 0xA1B2);
    EXPECT_EQ(data.maxHr, 195);
}
