/*
 * Drives the user manager through the fixture's helpers: users are created in a data folder,
 * opened, changed through the manager's models and read back from their files. A second UserData
 * or a raw LogFile on the same file shows what was really stored, apart from what the models
 * report. Events are published by constructing them, and spies count or order the answers. The log
 * cache and the current units are shared between managers, so some tests check whom they follow
 * after an open or a destruction. Several tests destroy the manager before reading the file, which
 * brings the final save into the check.
 */
#include "storage/logfile.h"
#include "storage/logmanager.h"
#include "storage/timecodec.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textencoding.h"
#include "usermanagertestutil.h"

#include <set>

using namespace UserManagerTesting;
using Norvak::Storage::LogFile;
using Norvak::Storage::RawCodec;
using Sw::StringManager;
using Sw::time_type;
using Tr::ActivityDataType;
using Tr::DeviceSettings;
using Tr::LogDescriptor;
using Tr::UserData;

class UserManagerTest : public UserManagerFixture {};

// ---- construction and lifetime
// -------------------------------------------------------------------------------------

TEST_F(UserManagerTest, RightAfterConstructionNoUserIsOpenAndNoActivityClassIsChosen) {
    // Built directly and never given a user, so its values are the bare starting state; the
    // fixture's own manager is checked for the same at the end.
    Tr::UserManagerImp imp;
    // A string id of 0 marks the one entry whose text is empty. The values 7.0 and 7.5 share
    // string 1600, so two entries show the same text.
    const struct {
        double value;
        int stringId;
    } expected[] = {{999.0, 0},  {0.0, 1565}, {1.0, 1570}, {2.0, 1575}, {3.0, 1580},
                    {4.0, 1585}, {5.0, 1590}, {6.0, 1595}, {7.0, 1600}, {7.5, 1600},
                    {8.0, 1566}, {8.5, 1567}, {9.0, 1568}, {9.5, 1569}, {10.0, 1571}};
    const auto entries = seam(imp).deviceValues().activityClassChoices().get();
    ASSERT_EQ(entries.size(), 15u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].first, expected[i].value) << i;
        EXPECT_EQ(entries[i].second,
                  expected[i].stringId ? StringManager::getString(expected[i].stringId) : "")
            << i;
    }
    // Entry 8 must have text, or the comparison with entry 9 would also pass on two empty strings.
    EXPECT_FALSE(entries[8].second.empty());
    EXPECT_EQ(entries[9].second, entries[8].second);
    // No class is -1.0 as a value and -1 as a list position, and the text at that position is
    // empty. The list itself already has its 15 entries.
    EXPECT_EQ(seam(imp).deviceValues().activityClass().get(), -1.0);
    EXPECT_EQ(seam(imp).deviceValues().activityClassSelection().selected(), -1);
    EXPECT_EQ(seam(imp).deviceValues().activityClassSelection().count(), 15);
    EXPECT_EQ(text(seam(imp).deviceValues().activityClassSelection(),
                   seam(imp).deviceValues().activityClassSelection().selected()),
              "");
    EXPECT_EQ(seam(imp).userData(), nullptr);
    EXPECT_TRUE(seam(imp).userFolder().empty());

    EXPECT_FALSE(manager().isUserOpen());
    EXPECT_EQ(manager().getUserFolder(), "");
    // The name models belong to an open user, so the getters give null until there is one. Callers
    // have to check before using them.
    EXPECT_EQ(manager().getUserName(), nullptr);
    EXPECT_EQ(manager().getWebvoUserName(), nullptr);
    EXPECT_EQ(manager().getWebvoPassword(), nullptr);
}

TEST_F(UserManagerTest, ATimeWindowReachesTheUserManagerBeforeLaterObservers) {
    manager().openUser(makeUser("Anna"), true);
    std::vector<std::string> order;
    // The manager answers a time window by publishing a list of ints, so this spy marks the moment
    // when the manager handled it. The manager exists before the view spy, and its answer has to
    // come before the view sees the window.
    EventSpy<std::vector<int>> answered([&](const std::vector<int>&) { order.push_back("user manager"); });
    EventSpy<Tr::TimeWindow> view([&](const Tr::TimeWindow&) { order.push_back("view"); });
    Sw::TValueEvent<Tr::TimeWindow> window(Tr::TimeWindow{date(2024, 1, 1), date(2024, 2, 1)});
    EXPECT_EQ(order, (std::vector<std::string>{"user manager", "view"}));
}

TEST_F(UserManagerTest, AfterDestructionNothingReachesTheManagerAndTheUserKeepsItsChanges) {
    manager().openUser(makeUser("Anna"), true);
    manager().getWebvoUserName()->setText("anna@example.org"); // pending in the record, not saved yet
    manager().getConfirmDeletions().set(false);
    auto* cache = Sw::TSingleton<Tr::LogManager>::instance();
    ASSERT_TRUE(cache->getLog(42)); // the manager's factory answers misses
    destroyManager();

    // Destruction empties the cache as well as withdrawing the factory, so log 42, loaded a moment
    // ago, is gone too.
    EXPECT_EQ(cache->size(), 0u);
    EXPECT_FALSE(cache->getLog(43)) << "the factory of a destroyed manager must be gone";
    cache->clear();
    // Users are created by whichever manager observes this event. With none left, the event passes
    // without a folder being made.
    Sw::TValueEvent<Tr::CreateNewUser> created(Tr::CreateNewUser{"Ben", dataFolder()});
    EXPECT_FALSE(std::filesystem::exists(userFolder("Ben")));

    // Read from the file through a new record: both the pending name and the flag must have been
    // stored by the time the manager was gone.
    UserData stored(userFile("Anna"));
    EXPECT_EQ(text(*stored.webvoUserName()), "anna@example.org");
    EXPECT_FALSE(stored.alwaysConfirmDeletions()->get());
}

// Two managers share the one log cache: the one whose user opened last loads
// the logs, and one going away never takes the cache from the other.
TEST_F(UserManagerTest, TheCacheLoadsThroughTheManagerThatOpenedItsUserLast) {
    manager().openUser(makeUser("Anna"), true);
    auto* cache = Sw::TSingleton<Tr::LogManager>::instance();
    // The second manager lives only inside this lambda, so calling it covers the time with two
    // managers, and returning from it covers the destruction of one.
    const auto second = [&] {
        Tr::UserManager other;
        other.openUser(makeUser("Ben"), true);
        // Each lookup in this test uses an id not asked for before, so a log already in the cache
        // cannot answer and the factory in force has to. The file name then tells whose folder it
        // loads from.
        EXPECT_EQ(cache->getLog(7)->fileName(), userFolder("Ben") + "7.dat");
        // The first opens again while the other is still there.
        manager().openUser(userFolder("Anna"), true);
        EXPECT_EQ(cache->getLog(8)->fileName(), userFolder("Anna") + "8.dat");
    };
    second();
    // Anna was opened last, so the factory in force was the first manager's when the second one
    // went. Its destruction may withdraw only a factory of its own.
    const std::shared_ptr<Tr::TrainingLog> log = cache->getLog(9);
    ASSERT_TRUE(log) << "the manager that went away took the cache along";
    EXPECT_EQ(log->fileName(), userFolder("Anna") + "9.dat");

    // Gone while it served the cache: nothing loads through it any more.
    {
        Tr::UserManager other;
        other.openUser(userFolder("Ben"), true);
    }
    // There is no fallback: the first manager still has Anna open, but Ben was opened last, and
    // the cache stays without a factory until a user is opened again.
    EXPECT_FALSE(cache->getLog(10));
}

// ---- opening
// -------------------------------------------------------------------------------------------------------

TEST_F(UserManagerTest, OpeningAUserTakesOverItsUnitsAndLabels) {
    // The distance unit is not stored separately by these cases but follows from the speed unit:
    // km/h and min/km give km, while mph, min/mile and knots give miles. The length unit plays no
    // part, as the mixed rows show. Knots and weight unit 5 are in neither selection list, so
    // their position is -1.
    const struct {
        SpeedUnit speed;
        WeightUnit weight;
        LengthUnit length;
        const char* distanceText;
        DistanceUnit distance;
        int speedIndex;
        int weightIndex;
    } cases[] = {
        {SpeedUnit::kmh, WeightUnit::kg, LengthUnit::cm, "km", DistanceUnit::km, 0, 0},
        {SpeedUnit::minPerMile, WeightUnit::lb, LengthUnit::ft, "mile", DistanceUnit::mi, 2, 1},
        {SpeedUnit::minPerKm, WeightUnit::kg, LengthUnit::ft, "km", DistanceUnit::km, 3, 0},
        {SpeedUnit::mph, WeightUnit::lb, LengthUnit::cm, "mile", DistanceUnit::mi, 1, 1},
        {SpeedUnit::kt, WeightUnit(5), LengthUnit::mm, "mile", DistanceUnit::mi, -1, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Every case gets a user of its own, so no setting carries over from the one before.
        const std::string name = "User" + std::to_string(n++);
        const std::string folder = makeUser(name);
        // The edit goes into the user's file before the open, so the values below can only come
        // from what was stored.
        editUser(name, [&](UserData& u) {
            u.speedUnit()->set(c.speed);
            u.weightUnit()->set(c.weight);
            u.heightUnit()->set(c.length);
        });
        manager().openUser(folder, true);
        SCOPED_TRACE(name);
        EXPECT_EQ(manager().getUserFolder(), folder);
        EXPECT_EQ(manager().getSpeedUnit().get(), c.speed);
        EXPECT_EQ(manager().getWeightUnit().get(), c.weight);
        EXPECT_EQ(manager().getLengthUnit().get(), c.length);
        EXPECT_EQ(text(manager().getDistanceUnitText()), c.distanceText);
        // Opening also switches the units the rest of the program reads, not just the manager's
        // models.
        EXPECT_EQ(Norvak::Units::CurrentSpeedUnit(), c.speed);
        EXPECT_EQ(Norvak::Units::CurrentDistanceUnit(), c.distance);
        EXPECT_EQ(Norvak::Units::WeightUnit::currentUnit(), c.weight);
        EXPECT_EQ(manager().getSpeedUnitSelection().selected(), c.speedIndex);
        EXPECT_EQ(manager().getWeightUnitSelection().selected(), c.weightIndex);
        // The positions are km/h 0, mph 1, min/mi 2 and min/km 3. This is not the order of the
        // stored values, so position and unit must not be mixed up.
        EXPECT_EQ(manager().getSpeedUnitSelection().count(), 4);
        EXPECT_EQ(text(manager().getSpeedUnitSelection(), 2), "min/mi");
        EXPECT_EQ(text(manager().getWeightUnitSelection(), 1), "lbs");
    }
}

TEST_F(UserManagerTest, OpeningANewUserShowsItsStartingSettingsAndActivities) {
    manager().openUser(makeUser("Anna"), true);
    EXPECT_TRUE(manager().isUserOpen());
    EXPECT_EQ(manager().getLengthUnit().get(), LengthUnit::cm);
    EXPECT_EQ(manager().getWeightUnit().get(), WeightUnit::kg);
    EXPECT_EQ(manager().getSpeedUnit().get(), SpeedUnit::kmh);
    EXPECT_EQ(text(manager().getDistanceUnitText()), "km");
    EXPECT_TRUE(manager().getConfirmDeletions().get());
    EXPECT_EQ(text(*manager().getUserName()), "Anna");

    const auto choices = manager().getActivityChoices().get();
    ASSERT_EQ(choices.size(), 3u);
    const char* names[] = {"Undefined Activity", "Running", "Biking"};
    // The same three colours appear as 255, 16776960 and 65280 in the key-for-key test of a new
    // user's file.
    const int colours[] = {0x0000FF, 0xFFFF00, 0x00FF00};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(choices[i].first.id, static_cast<int>(i) + 1);
        EXPECT_EQ(choices[i].second, names[i]);
        EXPECT_EQ(choices[i].first.colour, colours[i]);
    }
    // A new user has no default activity for these three, which shows as position -1 although the
    // lists are filled.
    EXPECT_EQ(manager().getFootVrexActivity().selected(), -1);
    EXPECT_EQ(manager().getBikeVrexActivity().selected(), -1);
    EXPECT_EQ(manager().getGpsVrexActivity().selected(), -1);
    EXPECT_EQ(manager().getActivityEditor().count(), 3);
    EXPECT_EQ(text(manager().getFootVrexActivity(), 1), "Running");
}

TEST_F(UserManagerTest, OpeningAnEditedUserSelectsItsDefaultActivitiesAndFlags) {
    const std::string folder = makeUser("Anna");
    editUser("Anna", [](UserData& u) {
        // The record stores activity ids, the selections show positions: id 2 is at position 1 and
        // id 3 at position 2. The bike id is left alone and stays unselected.
        u.footVrexActivityId()->set(2);
        u.gpsVrexActivityId()->set(3);
        u.alwaysConfirmDeletions()->set(false);
        u.manuallyAcceptIncomingConnections()->set(true);
    });
    manager().openUser(folder, true);
    EXPECT_EQ(manager().getFootVrexActivity().selected(), 1);
    EXPECT_EQ(manager().getBikeVrexActivity().selected(), -1);
    EXPECT_EQ(manager().getGpsVrexActivity().selected(), 2);
    EXPECT_FALSE(manager().getConfirmDeletions().get());
    // Opening wrote nothing back.
    UserData stored(userFile("Anna"));
    EXPECT_EQ(stored.footVrexActivityId()->get(), 2);
    EXPECT_EQ(stored.gpsVrexActivityId()->get(), 3);
    EXPECT_TRUE(stored.manuallyAcceptIncomingConnections()->get());
}

TEST_F(UserManagerTest, UnitChangesAreStoredAndAnnouncedOncePerRealChange) {
    const std::string anna = makeUser("Anna");
    const std::string ben = makeUser("Ben");
    EventSpy<WeightUnit> weightEvents;
    EventSpy<SpeedUnit> speedEvents;
    EventSpy<DistanceUnit> distanceEvents;
    // The order in each list is weight, speed, distance.
    auto counts = [&] {
        return std::vector<int>{weightEvents.count, speedEvents.count, distanceEvents.count};
    };

    // No weight event comes because the unit in force is already kg; speed and distance do change
    // and are announced once each.
    manager().openUser(anna, true);
    EXPECT_EQ(counts(), (std::vector<int>{0, 1, 1})); // from the start-up units to kg, km/h, km
    manager().openUser(ben, true);
    EXPECT_EQ(counts(), (std::vector<int>{0, 1, 1})) << "a second user with the same units announces nothing";

    manager().getSpeedUnitSelection().select(3); // min/km: the distance stays km
    EXPECT_EQ(counts(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(speedEvents.values.back(), SpeedUnit::minPerKm);
    // A new record on the file sees the change while the user is still open, so choosing a unit
    // saves at once.
    EXPECT_EQ(UserData(userFile("Ben")).speedUnit()->get(), SpeedUnit::minPerKm);

    // From min/km to mph both speed and distance change, so both counters rise. The step before
    // raised only the speed counter.
    manager().getSpeedUnitSelection().select(1); // mph
    EXPECT_EQ(counts(), (std::vector<int>{0, 3, 2}));
    EXPECT_EQ(distanceEvents.values.back(), DistanceUnit::mi);
    EXPECT_EQ(text(manager().getDistanceUnitText()), "mile");
    EXPECT_EQ(manager().getSpeedUnit().get(), SpeedUnit::mph);

    manager().getWeightUnitSelection().select(1); // lbs
    EXPECT_EQ(counts(), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(weightEvents.values.back(), WeightUnit::lb);
    manager().getWeightUnitSelection().select(1);
    EXPECT_EQ(counts(), (std::vector<int>{1, 3, 2})) << "the current weight unit again";

    manager().getConfirmDeletions().set(false);
    UserData stored(userFile("Ben"));
    EXPECT_EQ(stored.speedUnit()->get(), SpeedUnit::mph);
    EXPECT_EQ(stored.weightUnit()->get(), WeightUnit::lb);
    EXPECT_FALSE(stored.alwaysConfirmDeletions()->get());
    // Changes go to the user open at that moment: Ben holds mph and lb, while Anna's file still
    // has km/h.
    EXPECT_EQ(UserData(userFile("Anna")).speedUnit()->get(), SpeedUnit::kmh) << "the other user is untouched";

    // All three units differ between Ben (lb, mph, mile) and Anna (kg, km/h, km), so each counter
    // rises by exactly one.
    manager().openUser(anna, true);
    EXPECT_EQ(counts(), (std::vector<int>{2, 4, 3})) << "back to kg, km/h and km";
}

TEST_F(UserManagerTest, ReopeningTheSameUserKeepsEveryChangeMadeThroughTheModels) {
    const std::string folder = makeUser("Anna");
    manager().openUser(folder, true);
    manager().getSpeedUnitSelection().select(2);
    manager().getWebvoUserName()->setText("anna@example.org"); // only in the open record so far
    manager().getUserName()->setText("Anna B");

    // The web name is not in the file yet. Reading the file again without first storing the open
    // record would lose it, and the same goes for anything else still pending.
    manager().openUser(folder, true);
    EXPECT_EQ(text(*manager().getWebvoUserName()), "anna@example.org");
    EXPECT_EQ(text(*manager().getUserName()), "Anna B");
    EXPECT_EQ(manager().getSpeedUnit().get(), SpeedUnit::minPerMile);

    // Later saves of the reopened record must not drop them either.
    manager().getConfirmDeletions().set(false);
    // The final save is included in the check, since an outdated copy written here would undo the
    // changes.
    destroyManager();
    UserData stored(userFile("Anna"));
    EXPECT_EQ(text(*stored.webvoUserName()), "anna@example.org");
    EXPECT_EQ(text(*stored.userName()), "Anna B");
    EXPECT_EQ(stored.speedUnit()->get(), SpeedUnit::minPerMile);
    EXPECT_FALSE(stored.alwaysConfirmDeletions()->get());
}

TEST_F(UserManagerTest, AFolderThatIsALinkOpensNobodyAndNothingIsWrittenThroughIt) {
    const std::string anna = makeUser("Anna");
    manager().openUser(anna, true);
    const std::filesystem::path target = dir / "elsewhere" / "target";
    std::filesystem::create_directories(target);
    std::filesystem::create_directory_symlink(target, dir / "Ben");

    // One spelling ends in a slash and one does not. With the slash the system follows the link by
    // itself and reports the target, so a check that works for one form can miss the other.
    for (const std::string& folder : {userFolder("Ben"), dataFolder() + "Ben"}) {
        manager().openUser(folder, true);
        // A refused folder does not close the current user; Anna stays open and keeps receiving
        // changes.
        EXPECT_EQ(manager().getUserFolder(), anna) << folder;
    }
    EXPECT_NE(errorLog().find("User not opened, the folder is not a user's folder: " + userFolder("Ben")),
              std::string::npos);
    // Changes and the final save still go to the user that is open.
    manager().getConfirmDeletions().set(false);
    destroyManager();
    // Anna's file has the changed flag and the link's target is still empty, so neither the open
    // attempts nor the final save went through the link.
    EXPECT_TRUE(std::filesystem::is_empty(target));
    EXPECT_FALSE(UserData(userFile("Anna")).alwaysConfirmDeletions()->get());
}

// ---- the pairing check
// ---------------------------------------------------------------------------------------------

TEST_F(UserManagerTest, ThePairingCheckOverItsWholeMatrix) {
    const time_type device = date(1980, 5, 17);
    const time_type other = date(1985, 1, 2);
    // The columns from ok on are the prompt's answer, the result of checkUser, whether a question
    // came, whether it showed the current profile, whether the file changed, and how often the
    // program was brought to the front. Gender 0 means the user has no profile yet. An active
    // program takes the device's data over silently then, and asks when the profiles differ. In
    // the background it is the other way round: a missing profile is asked about, a different one
    // is refused without a question, even with the answer set to yes.
    const struct {
        const char* name;
        bool active;
        int gender;
        bool sameBirthday;
        bool deviceMale;
        bool ok;
        bool result;
        bool asked;
        bool profileBlock;
        bool saved;
        int front;
    } cases[] = {
        {"active, no gender: silent take-over", true, 0, false, true, false, true, false, false, true, 0},
        {"active, same person", true, 1, true, true, false, true, false, false, false, 0},
        {"active, same person, female", true, 2, true, false, false, true, false, false, false, 0},
        {"active, other birthday, cancel", true, 1, false, true, false, false, true, true, false, 0},
        {"active, other birthday, ok", true, 1, false, true, true, true, true, true, true, 0},
        {"active, other gender, cancel", true, 2, true, true, false, false, true, true, false, 0},
        {"active, other gender, ok", true, 2, true, true, true, true, true, true, true, 0},
        {"background, no gender, ok", false, 0, false, true, true, true, true, false, true, 0},
        {"background, no gender, cancel", false, 0, false, false, false, false, true, false, false, 0},
        {"background, same person", false, 1, true, true, false, true, false, false, false, 1},
        {"background, other birthday", false, 1, false, true, true, false, false, false, false, 0},
        {"background, other gender", false, 2, true, true, true, false, false, false, false, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "P" + std::to_string(n++);
        const std::string folder = makeUser(name);
        const time_type birthday = c.sameBirthday ? device : other;
        editUser(name, [&](UserData& u) {
            u.gender()->set(c.gender);
            // Without a gender the birthday stays as created, so these cases start with an empty
            // profile.
            if (c.gender != 0)
                u.birthday()->set(birthday);
        });
        destroyManager(); // a fresh pairing memory for every case
        // A new prompt drops the questions and front count of the previous case, so the numbers
        // below belong to this case alone.
        prompt = FakePrompt{};
        prompt.active = c.active;
        prompt.answerOk = c.ok;
        manager().openUser(folder, true);
        // Taken after the open, so a difference later can only come from the check or from the
        // save at destruction.
        const std::string before = readFile(userFile(name));

        EXPECT_EQ(manager().checkUser(device, c.deviceMale), c.result);
        // Stops the test when the number is wrong, because the first question is read next.
        ASSERT_EQ(prompt.questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const std::string& q = prompt.questions[0].text;
            EXPECT_NE(q.find(c.deviceMale ? "Male, 17.05.1980" : "Female, 17.05.1980"), std::string::npos)
                << q;
            EXPECT_EQ(q.find("Current profiles") != std::string::npos, c.profileBlock) << q;
        }
        EXPECT_EQ(prompt.broughtToFront, c.front);
        // Anything still pending is written now, which makes the unchanged file below a real proof
        // that nothing was taken over.
        destroyManager();

        UserData stored(userFile(name));
        if (c.saved) {
            // The device's gender arrives as a bool but is stored as 1 for male and 2 for female.
            EXPECT_EQ(stored.gender()->get(), c.deviceMale ? 1 : 2);
            EXPECT_EQ(stored.birthday()->get(), device);
        } else {
            EXPECT_EQ(readFile(userFile(name)), before) << "nothing may be written";
        }
    }
}

TEST_F(UserManagerTest, ThePairingQuestionShowsBothProfilesInItsExactWording) {
    const std::string folder = makeUser("Anna");
    editUser("Anna", [](UserData& u) {
        u.gender()->set(2);
        u.birthday()->set(date(1985, 1, 2));
    });
    manager().openUser(folder, true);
    // The prompt keeps its default answer, which declines, so the check fails after asking.
    EXPECT_FALSE(manager().checkUser(date(1980, 5, 17), true));
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].caption, "Pair this device to current userprofile?");
    // Dates are written day first with leading zeros, so 2 January 1985 becomes 02.01.1985. The
    // device's block comes before the current profile.
    EXPECT_EQ(prompt.questions[0].text, "\nDevices gender and birthday:\nMale, 17.05.1980"
                                        "\n\nCurrent profiles gender and birthday:\nFemale, 02.01.1985"
                                        "\n\nPress Ok to accept or Cancel to ignore connection.");
}

TEST_F(UserManagerTest, ADeclinedUnitIsNotAskedAgainAndNoQuestionComesWithinTwoSeconds) {
    using namespace std::chrono_literals;
    const std::string folder = makeUser("Anna");
    editUser("Anna", [](UserData& u) {
        u.gender()->set(2);
        u.birthday()->set(date(1985, 1, 2));
    });
    manager().openUser(folder, true);

    EXPECT_FALSE(manager().checkUser(date(1980, 5, 17), true)); // asked, declined
    EXPECT_EQ(prompt.questions.size(), 1u);
    EXPECT_FALSE(manager().checkUser(date(1980, 5, 17), true));
    // Ten seconds are far beyond the two-second pause, so only the memory of the declined unit can
    // keep the next check quiet.
    clock.advance(10s);
    EXPECT_FALSE(manager().checkUser(date(1980, 5, 17), true));
    EXPECT_EQ(prompt.questions.size(), 1u) << "the declined unit is remembered";

    // A silent refusal counts as a decision too: the first decline is now 11.9 seconds old, but
    // the refusal at 10 seconds is only 1.9 old, so this new unit gets no question.
    clock.advance(1900ms);
    EXPECT_FALSE(manager().checkUser(date(1990, 3, 3), true));
    EXPECT_EQ(prompt.questions.size(), 1u) << "within two seconds of the last decision";

    // Now 2.1 seconds after the last check, so the pause is over even if that check restarted it.
    // Another birthday is used, which makes this a unit not seen before.
    clock.advance(2100ms);
    prompt.answerOk = true;
    EXPECT_TRUE(manager().checkUser(date(1991, 4, 4), true));
    EXPECT_EQ(prompt.questions.size(), 2u);

    // A yes sets the last decision a day back: the next unit is asked about at once.
    prompt.answerOk = false;
    EXPECT_FALSE(manager().checkUser(date(1992, 5, 5), true));
    EXPECT_EQ(prompt.questions.size(), 3u);

    destroyManager();
    UserData stored(userFile("Anna"));
    // The accepted unit of 1991 was stored; the one declined after it changed nothing.
    EXPECT_EQ(stored.gender()->get(), 1);
    EXPECT_EQ(stored.birthday()->get(), date(1991, 4, 4));
}

TEST_F(UserManagerTest, WithoutAUserTheUnitIsRefusedAndItsSettingsIgnored) {
    EXPECT_FALSE(manager().checkUser(date(1980, 5, 17), true));
    EXPECT_TRUE(prompt.questions.empty());

    DeviceSettings s;
    s.maxHr = 190;
    s.height = 17550;
    s.heightUnit = 1;
    // Settings from a device reach the models only while a user is open, so the values below stay
    // 0 and empty.
    publish(s);
    EXPECT_EQ(manager().getMaxHR().get(), 0);
    EXPECT_EQ(text(manager().getHeightInDevice()), "");
    Tr::MonitorUserData data;
    // A recognisable value, to show that the failing call does not clear or fill the record it was
    // given.
    data.beltId = 7;
    EXPECT_FALSE(manager().getMonitorUserData(data));
    EXPECT_EQ(data.beltId, 7) << "the record is left as it was";
}

// ---- new users
// -----------------------------------------------------------------------------------------------------

TEST_F(UserManagerTest, ANewUserGetsItsFolderAndTheStartingSettingsKeyForKey) {
    makeUser("Anna");
    ASSERT_TRUE(std::filesystem::is_directory(dir / "Anna"));
    // The file is opened raw instead of through UserData, so missing keys and wrong types cannot
    // be hidden by defaults of the record.
    LogFile file(userFile("Anna"));
    ASSERT_TRUE(file.isLoaded());

    const char* INT = LogFile::TAGS[0];
    const char* BOOL = LogFile::TAGS[3];
    const char* STRING = LogFile::TAGS[4];
    const char* BYTES = LogFile::TAGS[8];
    // The type tag is part of the key, and the two vectors are compared element by element. A key
    // that is added, dropped, moved or stored with another type therefore fails the test.
    const std::pair<const char*, const char*> expectedKeys[] = {
        {"USERNAME", STRING},
        {"LANGUAGEID", INT},
        {"HEIGHTUNIT", BYTES},
        {"WEIGHTUNIT", BYTES},
        {"SPEEDUNIT", BYTES},
        {"DISTANCEUNIT", BYTES},
        {"ALWAYSCONFIRMDELETIONS", BOOL},
        {"MANUALLYACCEPTINCOMINGCONNECTIONS", BOOL},
        {"NEXTLOGINDEX", INT},
        {"ACTIVITIES", BYTES},
        {"NEXTACTIVITYINDEX", INT},
        {"FOOTVREXACTIVITYID", INT},
        {"BIKEVREXACTIVITYID", INT},
        {"GPSVREXACTIVITYID", INT},
        {"HRZONE1", BYTES},
        {"HRZONE2", BYTES},
        {"HRZONE3", BYTES},
        {"HRZONE4", BYTES},
        {"HRLOWLIMIT", BYTES},
        {"HRHIGHLIMIT", BYTES},
        {"MAXHR", BYTES},
    };
    const std::vector<std::string> keys = file.keys();
    std::vector<std::string> expected;
    for (const auto& [name, tag] : expectedKeys)
        expected.push_back(LogFile::makeKey(name, tag));
    EXPECT_EQ(keys, expected);

    std::string s;
    int i = 0;
    bool b = false;
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(file.getString("USERNAME", s) && s == "Anna");
    EXPECT_TRUE(file.getInt("LANGUAGEID", i) && i == 1);
    using Bytes = std::vector<unsigned char>;
    // These are stored values, not list positions. Opening the new user shows them as cm, kg and
    // km/h.
    EXPECT_TRUE(file.getByteVector("HEIGHTUNIT", bytes) && bytes == Bytes{2});
    EXPECT_TRUE(file.getByteVector("WEIGHTUNIT", bytes) && bytes == Bytes{0});
    EXPECT_TRUE(file.getByteVector("SPEEDUNIT", bytes) && bytes == Bytes{1});
    // Only the presence and size of this entry are checked, not its value.
    EXPECT_TRUE(file.getByteVector("DISTANCEUNIT", bytes));
    EXPECT_EQ(bytes.size(), (RawCodec<Norvak::Units::DistanceUnit>::SIZE));
    EXPECT_TRUE(file.getBool("ALWAYSCONFIRMDELETIONS", b) && b);
    EXPECT_TRUE(file.getBool("MANUALLYACCEPTINCOMINGCONNECTIONS", b) && !b);
    EXPECT_TRUE(file.getInt("NEXTLOGINDEX", i) && i == 1);
    // The ids 1 to 3 are in use and counting goes on at 5, so the next index need not be the last
    // id plus one.
    EXPECT_TRUE(file.getInt("NEXTACTIVITYINDEX", i) && i == 5);
    // -1 stands for no default activity. It is no valid id, since the ids start at 1.
    for (const char* name : {"FOOTVREXACTIVITYID", "BIKEVREXACTIVITYID", "GPSVREXACTIVITYID"})
        EXPECT_TRUE(file.getInt(name, i) && i == -1) << name;
    for (const char* name :
         {"HRZONE1", "HRZONE2", "HRZONE3", "HRZONE4", "HRLOWLIMIT", "HRHIGHLIMIT", "MAXHR"})
        EXPECT_TRUE(file.getByteVector(name, bytes) && bytes == Bytes{0}) << name;

    ASSERT_TRUE(file.getByteVector("ACTIVITIES", bytes));
    // The activities are stored as records of fixed size, one after another without a count, so
    // their number follows from the length. Record k starts at k times SIZE.
    ASSERT_EQ(bytes.size(), 3 * RawCodec<ActivityDataType>::SIZE);
    const struct {
        int id;
        const char* name;
        int colour;
    } activities[] = {{1, "Undefined Activity", 255}, {2, "Running", 16776960}, {3, "Biking", 65280}};
    for (std::size_t k = 0; k < 3; ++k) {
        const ActivityDataType a =
            RawCodec<ActivityDataType>::decode(bytes.data() + k * RawCodec<ActivityDataType>::SIZE);
        EXPECT_EQ(a.id, activities[k].id);
        EXPECT_EQ(a.nameText(), activities[k].name);
        EXPECT_EQ(a.colour, activities[k].colour);
    }
    EXPECT_FALSE(manager().isUserOpen()) << "creating a user opens nobody";
}

TEST_F(UserManagerTest, ANameThatCannotBeAFolderCreatesNothing) {
    // A manager has to exist and listen; without one the events would create nothing for the wrong
    // reason.
    manager();
    // Joined to the data folder, this name would lead to a folder beside it. The process id keeps
    // that folder apart from those of other runs.
    const std::string escape = "../zolt-escape-" + std::to_string(::getpid());
    for (const std::string& name : {std::string(), std::string(".."), std::string("a/b"), escape,
                                    std::string(" Anna"), std::string("Anna."), std::string(31, 'x')}) {
        Sw::TValueEvent<Tr::CreateNewUser> created(Tr::CreateNewUser{name, dataFolder()});
    }
    // A set, because a directory is listed in no fixed order. It must match in full, so a stray
    // folder under any name shows up.
    std::set<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        entries.insert(e.path().filename().string());
    EXPECT_EQ(entries, (std::set<std::string>{"config", "ErrorLog.txt"}));
    // Without its first three characters, the two dots and the slash, the name is the folder that
    // would have appeared beside the data folder.
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / escape.substr(3)));
    EXPECT_NE(errorLog().find("New user refused"), std::string::npos);
}

TEST_F(UserManagerTest, TheNameOfTheNewUserEntryCreatesNothing) {
    manager();
    // The name has a valid form, so it is refused only because it is reserved, and the log says
    // so.
    Sw::TValueEvent<Tr::CreateNewUser> created(Tr::CreateNewUser{"New User", dataFolder()});
    EXPECT_FALSE(std::filesystem::exists(dir / "New User"));
    EXPECT_NE(errorLog().find("New user refused, the name is reserved: New User"), std::string::npos);

    makeUser("New Users"); // only the entry's own name is reserved
    EXPECT_TRUE(std::filesystem::exists(userFile("New Users")));
}

TEST_F(UserManagerTest, AnExistingUserFileKeepsItsLogsAndGetsTheStartingSettings) {
    // The folder and file are there before the event, so creation meets a user who already has
    // logs and activities.
    std::filesystem::create_directories(dir / "Anna");
    {
        // The block ends this record before makeUser works on the same file, so the old values are
        // on disk and the two do not overlap.
        UserData old(userFile("Anna"));
        old.userName()->setText("Old name");
        old.speedUnit()->set(SpeedUnit::minPerMile);
        LogDescriptor d1, d2;
        d1.logId = 3;
        d1.startTime = {2024, 1, 2, 10, 0, 0, 0};
        d2.logId = 6;
        d2.startTime = {2024, 1, 3, 10, 0, 0, 0};
        old.logDescriptors()->set({d1, d2});
        old.nextLogIndex()->set(4); // lower than a stored id: must not be handed out again
        ActivityDataType swim;
        swim.id = 9;
        swim.setName("Swimming");
        old.activities()->set({swim});
        old.nextActivityIndex()->set(10);
        old.webvoUserName()->setText("old@example.org");
    }
    makeUser("Anna");

    UserData stored(userFile("Anna"));
    EXPECT_EQ(text(*stored.userName()), "Anna");
    EXPECT_EQ(stored.speedUnit()->get(), SpeedUnit::kmh);
    ASSERT_EQ(stored.logDescriptors()->get().size(), 2u);
    EXPECT_EQ(stored.logDescriptors()->get()[1].logId, 6);
    // The larger of the stored index 4 and the highest log id plus one, 6 + 1, wins. Handing out 4
    // to 6 would in the end give a new log the id of an existing one.
    EXPECT_EQ(stored.nextLogIndex()->get(), 7);
    // The list is replaced, not extended: the three starting activities stand where Swimming was.
    EXPECT_EQ(stored.activities()->get().size(), 3u);
    // The index stays at 10 instead of falling back to the starting 5, so id 9 of the replaced
    // activity is not given out again.
    EXPECT_EQ(stored.nextActivityIndex()->get(), 10);
    EXPECT_EQ(text(*stored.webvoUserName()), "old@example.org");
}

TEST_F(UserManagerTest, ATranslatedActivityNameIsCutAtACharacterBoundary) {
    const std::string longName = [] {
        std::string s;
        for (int k = 0; k < 30; ++k)
            s += "\xC3\xA9"; // é: 60 bytes in all
        return s;
    }();
    const std::string languageFile = (dir / "lang.txt").string();
    {
        std::ofstream out(languageFile);
        // A language file has one string per line: the id, a tab and the text. String 1901
        // supplies the name of the second activity.
        out << "1901\t" << longName << "\n";
    }
    ASSERT_TRUE(StringManager::loadLanguage(languageFile));
    // The names are taken from the language in force when the user is created and then stored, so
    // the language can be reset right after. Resetting also keeps the long name out of later
    // tests, as the strings are shared.
    makeUser("Anna");
    StringManager::resetLanguage();

    const auto activities = UserData(userFile("Anna")).activities()->get();
    ASSERT_EQ(activities.size(), 3u);
    // The 60 bytes do not fit. What is left are 50 bytes, which is 25 whole letters of two bytes
    // each.
    EXPECT_EQ(activities[1].nameText(), longName.substr(0, 50));
    EXPECT_TRUE(Sw::isValidUtf8(activities[1].nameText()));
}
