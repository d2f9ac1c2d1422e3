/*
 * Checks how serial ports are listed, numbered and named, with pseudo-terminals standing in for
 * real devices. A test fills the extra-ports variable through PortsVariable, calls enumeratePorts,
 * looks entries up by name, and then follows their numbers through the registry to a path or an
 * opened port. The registry and the friendly name table are shared by the whole process, so the
 * fixture resets both before and after each test. The variable must be set before the enumeration
 * that is meant to see it. The system's own ports may appear in the same lists, so checks pick out
 * their entries by name.
 */
#include "devices/serial/commport.h"
#include "devices/serial/portenumeration.h"
#include "devices/serial/posixcommport.h"
#include "serialtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

namespace Norvak::SerialTest {
namespace {

using Communication::enumeratePorts;
using Communication::PortInfo;
using Communication::PortNumberRegistry;

// Sets the extra-ports variable for the test's lifetime and restores it after.
class PortsVariable {
public:
    explicit PortsVariable(const std::string& value) {
        // The text is copied into m_old before setenv, because the pointer from getenv may not
        // survive a change to the variable.
        if (const char* old = std::getenv(Communication::PORTS_VARIABLE))
            m_old = old;
        ::setenv(Communication::PORTS_VARIABLE, value.c_str(), 1);
    }
    ~PortsVariable() {
        if (m_old)
            ::setenv(Communication::PORTS_VARIABLE, m_old->c_str(), 1);
        else
            ::unsetenv(Communication::PORTS_VARIABLE);
    }

private:
    // Empty when the variable was not set at all, which differs from set to an empty string: the
    // destructor then removes it instead of writing "".
    std::optional<std::string> m_old;
};

// The result points into the caller's vector, so it is valid only until that vector is refilled or
// destroyed. With duplicate names the first entry wins; null means no match.
const PortInfo* findByName(const std::vector<PortInfo>& ports, const std::string& name) {
    auto it =
        std::find_if(ports.begin(), ports.end(), [&](const PortInfo& p) { return p.m_friendlyName == name; });
    return it == ports.end() ? nullptr : &*it;
}

// Equal neighbours and an empty list count as sorted, since the comparison is strict.
bool sortedByNumber(const std::vector<PortInfo>& ports) {
    return std::is_sorted(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
        return a.m_portNumber < b.m_portNumber;
    });
}

// Numbers left over from one test would shift those the next one expects:
// RegistryKeepsNumbersPerDevice, for example, relies on its first device getting 1.
class PortEnumerationTest : public SerialFixture {
protected:
    void SetUp() override {
        SerialFixture::SetUp();
        PortNumberRegistry::instance().clear();
        Communication::setFriendlyNameTable(Communication::defaultFriendlyNameTable());
    }
    // Undoes SetUp in reverse, with the base fixture last.
    void TearDown() override {
        PortNumberRegistry::instance().clear();
        Communication::setFriendlyNameTable(Communication::defaultFriendlyNameTable());
        SerialFixture::TearDown();
    }
};

TEST_F(PortEnumerationTest, SystemPortsAreListedWithoutError) {
    // Hides any list inherited from the environment, so only the system's ports are enumerated.
    PortsVariable none("");
    // A leftover entry shows that enumeration replaces the contents instead of appending to them.
    std::vector<PortInfo> ports{PortInfo(99, "stale")};
    const int count = enumeratePorts(ports, false);
    EXPECT_EQ(count, static_cast<int>(ports.size()));
    EXPECT_EQ(findByName(ports, "stale"), nullptr) << "the list is emptied first";
    EXPECT_TRUE(sortedByNumber(ports));
    for (const PortInfo& p : ports) {
        EXPECT_GE(p.m_portNumber, 1);
        EXPECT_LE(p.m_portNumber, PortNumberRegistry::MAX_PORT_NUMBER);
        EXPECT_FALSE(p.m_friendlyName.empty());
        EXPECT_FALSE(PortNumberRegistry::instance().pathOf(p.m_portNumber).empty());
    }
    // The same devices keep their numbers on the next enumeration.
    std::vector<PortInfo> again;
    enumeratePorts(again, false);
    // Equality covers number and name, so this checks the order, the numbers and the names at
    // once. It holds only while no device comes or goes between the two calls.
    EXPECT_EQ(again, ports);
    EXPECT_EQ(logText().find("udev"), std::string::npos) << logText();
    EXPECT_EQ(logText().find("tty devices failed"), std::string::npos) << logText();
}

TEST_F(PortEnumerationTest, ExtraPortsComeFromTheEnvironment) {
    PtyPair receiver;
    // This file exists, so it must be turned down for its type, whereas "gone" is never created
    // and must be turned down for its absence.
    const std::string regular = (m_dir / "not-a-port").string();
    std::ofstream(regular) << "x";
    // Entries have the form name=path and are split at semicolons. Besides the one good entry
    // there are a regular file, an empty entry, one without an equals sign, one with an empty name
    // and one whose path does not exist.
    PortsVariable extra("Norvak Vrex USB receiver=" + receiver.path() + ";Fake unit=" + regular +
                        ";;no separator;=" + receiver.path() + ";Missing=" + (m_dir / "gone").string());
    std::vector<PortInfo> ports;
    enumeratePorts(ports, false);

    const PortInfo* found = findByName(ports, "Norvak Vrex USB receiver");
    ASSERT_NE(found, nullptr);
    EXPECT_GT(found->m_portNumber, 0);
    EXPECT_EQ(PortNumberRegistry::instance().pathOf(found->m_portNumber), receiver.path());
    EXPECT_EQ(findByName(ports, "Fake unit"), nullptr) << "a regular file is no port";
    EXPECT_EQ(findByName(ports, "Missing"), nullptr);
    EXPECT_EQ(findByName(ports, ""), nullptr);
    // The receiver's path stands in the variable twice, once with an empty name, yet just one
    // listed port may lead to it.
    EXPECT_EQ(std::count_if(ports.begin(), ports.end(),
                            [&](const PortInfo& p) {
                                return PortNumberRegistry::instance().pathOf(p.m_portNumber) ==
                                       receiver.path();
                            }),
              1);
    EXPECT_NE(logText().find("is no character device"), std::string::npos);

    // The record by number, and the port opened by that number.
    EXPECT_EQ(PortInfo(found->m_portNumber), *found);
    Communication::CommPort port;
    // Opening by number depends on the enumeration above having registered the path under it.
    ASSERT_TRUE(port.open(found->m_portNumber));
    EXPECT_EQ(port.openOn(), found->m_portNumber);
}

// A simulated receiver ends while the port is open, and another program's
// terminal gets its number: the list named the receiver, not the newcomer.
TEST_F(PortEnumerationTest, ATerminalThatHungUpIsNotListedForTheOneTakingItsNumber) {
    // Held by pointer so that the pair can be destroyed halfway through the test, while its path
    // is still needed.
    auto receiver = std::make_unique<PtyPair>();
    const std::string path = receiver->path();
    const std::string list = "Norvak Vrex USB receiver=" + path;
    PortsVariable extra(list);
    std::vector<PortInfo> ports;
    enumeratePorts(ports, false);
    ASSERT_NE(findByName(ports, "Norvak Vrex USB receiver"), nullptr);
    // Kept as a value, because the later enumerations refill the vector that findByName points
    // into.
    const int number = findByName(ports, "Norvak Vrex USB receiver")->m_portNumber;
    {
        Communication::CommPort port;
        ASSERT_TRUE(port.open(number));
        receiver->closeMaster();
        // The port hears the hang-up on its own threads and closes at its next use.
        const std::uint8_t nothing = 0;
        ASSERT_TRUE(waitUntil([&] {
            // A write of zero bytes counts as a use of the port without sending anything, so
            // polling it lets the port notice the hang-up and close.
            port.write(&nothing, 0);
            return !port.isOpen();
        }));
    }
    // Gives up the terminal's number so that ptyAt can claim the same path for the newcomer.
    receiver.reset();
    const std::unique_ptr<PtyPair> newcomer = ptyAt(path);
    // Another process may take the freed number first; the test then has nothing to check, so it
    // is skipped rather than failed.
    if (!newcomer)
        GTEST_SKIP() << "another process holds " << path;

    // The variable still holds the same text and the path exists again, but the entry must stay
    // out because the device it named has hung up.
    enumeratePorts(ports, false);
    EXPECT_EQ(findByName(ports, "Norvak Vrex USB receiver"), nullptr);
    EXPECT_EQ(PortNumberRegistry::instance().pathOf(number), "");
    Communication::CommPort port;
    EXPECT_FALSE(port.open(number)) << "the number no longer leads to " << path;
    // Neither the enumeration nor the refused open may have sent a byte to the newcomer.
    EXPECT_EQ(pendingBytes(*newcomer), 0);

    // A list given anew (as by starting the program again) names what is there now.
    ::setenv(Communication::PORTS_VARIABLE, "", 1);
    // This call lets the empty list be seen. Without it, setting the old text again would look
    // like no change at all.
    enumeratePorts(ports, false);
    ::setenv(Communication::PORTS_VARIABLE, list.c_str(), 1);
    enumeratePorts(ports, false);
    ASSERT_NE(findByName(ports, "Norvak Vrex USB receiver"), nullptr);
    EXPECT_EQ(findByName(ports, "Norvak Vrex USB receiver")->m_portNumber, number);
    EXPECT_TRUE(port.open(number));
}

TEST_F(PortEnumerationTest, WithoutTheVariableNoExtraPorts) {
    PtyPair pty;
    std::vector<PortInfo> withVariable;
    {
        PortsVariable extra("Simulated=" + pty.path());
        enumeratePorts(withVariable, false);
    }
    ::unsetenv(Communication::PORTS_VARIABLE);
    std::vector<PortInfo> without;
    enumeratePorts(without, false);
    EXPECT_NE(findByName(withVariable, "Simulated"), nullptr);
    EXPECT_EQ(findByName(without, "Simulated"), nullptr);
    // The lists may differ by the simulated port alone, whatever ports the system itself has.
    EXPECT_EQ(without.size() + 1, withVariable.size());
}

TEST_F(PortEnumerationTest, PortsComeSortedByNumber) {
    PtyPair a;
    PtyPair b;
    PtyPair c;
    // Numbers handed out in the reverse order of the variable's list.
    auto& registry = PortNumberRegistry::instance();
    // The path serves as both key and path, so the enumeration finds these same numbers again.
    // After the fixture's clear, C gets 1, B gets 2 and A gets 3, so the variable's order A, B, C
    // must come out as C, B, A.
    const int numberC = registry.numberFor(c.path(), c.path());
    const int numberB = registry.numberFor(b.path(), b.path());
    const int numberA = registry.numberFor(a.path(), a.path());
    ASSERT_LT(numberC, numberB);
    ASSERT_LT(numberB, numberA);
    PortsVariable extra("A=" + a.path() + ";B=" + b.path() + ";C=" + c.path());
    std::vector<PortInfo> ports;
    enumeratePorts(ports, false);
    EXPECT_TRUE(sortedByNumber(ports));
    std::vector<std::string> names;
    for (const PortInfo& p : ports) {
        // One-letter names separate the three test ports from any system ports in the list.
        if (p.m_friendlyName.size() == 1)
            names.push_back(p.m_friendlyName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(findByName(ports, "A")->m_portNumber, numberA);
}

TEST_F(PortEnumerationTest, ProbeLeavesOutPortsInUse) {
    PtyPair free;
    PtyPair busy;
    PortsVariable extra("Free=" + free.path() + ";Busy=" + busy.path());
    std::vector<PortInfo> all;
    enumeratePorts(all, false);
    ASSERT_NE(findByName(all, "Busy"), nullptr);
    EXPECT_NE(findByName(all, "Free"), nullptr);
    Communication::PosixCommPort holder;
    ASSERT_TRUE(holder.open(busy.path().c_str()));

    std::vector<PortInfo> openable;
    // With true, ports that cannot be opened at the moment are left out; the earlier call with
    // false listed the busy one too.
    enumeratePorts(openable, true);
    EXPECT_EQ(findByName(openable, "Busy"), nullptr);
    EXPECT_NE(findByName(openable, "Free"), nullptr);
    EXPECT_TRUE(holder.isOpen()) << "probing leaves the holder alone";
    // The holder was opened by path, yet it reports the number that the enumeration gave that
    // path.
    EXPECT_EQ(holder.portNumber(), findByName(all, "Busy")->m_portNumber);
}

TEST_F(PortEnumerationTest, RegistryKeepsNumbersPerDevice) {
    auto& registry = PortNumberRegistry::instance();
    // The first argument identifies the device and the second is its current path; new keys get 1,
    // 2, 3 in turn.
    EXPECT_EQ(registry.numberFor("pci-0000:00:14.0-usb-0:1:1.0", "/dev/ttyUSB0"), 1);
    EXPECT_EQ(registry.numberFor("pci-0000:00:14.0-usb-0:2:1.0", "/dev/ttyUSB1"), 2);
    EXPECT_EQ(registry.numberFor("/dev/pts/9", "/dev/pts/9"), 3);

    // Plugged in again into the same socket, under another device path.
    EXPECT_EQ(registry.numberFor("pci-0000:00:14.0-usb-0:1:1.0", "/dev/ttyUSB2"), 1);
    EXPECT_EQ(registry.pathOf(1), "/dev/ttyUSB2");
    EXPECT_EQ(registry.numberOfPath("/dev/ttyUSB2"), 1);
    // Zero means the path has no number: ttyUSB0 was dropped when its device moved to ttyUSB2.
    EXPECT_EQ(registry.numberOfPath("/dev/ttyUSB0"), 0);

    // A path taken over by another device no longer leads to the old number.
    EXPECT_EQ(registry.numberFor("pci-0000:00:14.0-usb-0:3:1.0", "/dev/ttyUSB1"), 4);
    // Number 2 is not handed to the device that took its path. It stays reserved with an empty
    // path, and the new key gets 4.
    EXPECT_EQ(registry.pathOf(2), "");
    EXPECT_EQ(registry.pathOf(4), "/dev/ttyUSB1");
    EXPECT_EQ(registry.pathOf(77), "");

    // The lowest free number goes first once numbers are free again.
    registry.clear();
    EXPECT_EQ(registry.numberFor("x", "/dev/x"), 1);
}

TEST_F(PortEnumerationTest, RegistryRunsOutAfter255Devices) {
    auto& registry = PortNumberRegistry::instance();
    for (int i = 1; i <= PortNumberRegistry::MAX_PORT_NUMBER; ++i)
        ASSERT_EQ(registry.numberFor("key" + std::to_string(i), "/dev/p" + std::to_string(i)), i);
    // Zero reports that every number is taken; no existing device is pushed out to make room.
    EXPECT_EQ(registry.numberFor("one too many", "/dev/q"), 0);
    EXPECT_EQ(registry.numberFor("key7", "/dev/p7"), 7) << "known devices keep theirs";
}

TEST_F(PortEnumerationTest, RecordsByNumber) {
    EXPECT_EQ(PortInfo(0), PortInfo());
    EXPECT_EQ(PortInfo(-3), PortInfo());
    EXPECT_EQ(PortInfo(0).m_portNumber, 0);
    EXPECT_TRUE(PortInfo(-3).m_friendlyName.empty());
    // The fixture has cleared the registry, so even a number within the range yields the default
    // record.
    EXPECT_EQ(PortInfo(PortNumberRegistry::MAX_PORT_NUMBER), PortInfo()) << "nobody has that number";

    EXPECT_EQ(PortInfo(3, "A"), PortInfo(3, "A"));
    EXPECT_FALSE(PortInfo(3, "A") == PortInfo(3, "a"));
    EXPECT_FALSE(PortInfo(3, "A") == PortInfo(4, "A"));
    EXPECT_TRUE(PortInfo(3, "Z") < PortInfo(4, "A"));
    // Records 4 "A" and 4 "B" are unequal, yet neither sorts before the other, so equality must
    // not be inferred from the order.
    EXPECT_FALSE(PortInfo(4, "A") < PortInfo(4, "B")) << "order by number alone";
}

TEST_F(PortEnumerationTest, DefaultNamesCarryTheWordsTheDriversLookFor) {
    const auto& table = Communication::defaultFriendlyNameTable();
    // Both words must occur in the same entry, in any order. An empty second word is found in
    // every name, so it drops that condition.
    auto named = [&](const std::string& a, const std::string& b) {
        return std::any_of(table.begin(), table.end(), [&](const Communication::FriendlyName& f) {
            return f.m_name.find(a) != std::string::npos && f.m_name.find(b) != std::string::npos;
        });
    };
    // The receiver: "Norvak" and "Vrex" without "Team"; the team receiver with it.
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [](const Communication::FriendlyName& f) {
        // Written out because the helper can only ask for words that are present, not for one that
        // is missing.
        return f.m_name.find("Norvak") != std::string::npos && f.m_name.find("Vrex") != std::string::npos &&
               f.m_name.find("Team") == std::string::npos;
    }));
    EXPECT_TRUE(named("Norvak", "Team"));
    EXPECT_TRUE(named("Vrex", "Team"));
    EXPECT_TRUE(named("Norvak USB Serial Port", ""));
    for (const auto& f : table) {
        EXPECT_NE(f.m_vendorId, 0);
        EXPECT_FALSE(f.m_name.empty());
    }
}

TEST_F(PortEnumerationTest, FriendlyNameTableCanBeReplaced) {
    Communication::setFriendlyNameTable({{0x1234, 0x5678, "Bench receiver"}});
    // A size of 1 shows that the new table replaces the old one instead of extending it. The
    // assertion also guards the access to element 0 below.
    ASSERT_EQ(Communication::friendlyNameTable().size(), 1u);
    EXPECT_EQ(Communication::friendlyNameTable()[0].m_name, "Bench receiver");
    Communication::setFriendlyNameTable(Communication::defaultFriendlyNameTable());
    EXPECT_EQ(Communication::friendlyNameTable().size(), Communication::defaultFriendlyNameTable().size());
}

TEST_F(PortEnumerationTest, NamesOfDevicesNotInTheTable) {
    struct Case {
        std::string manufacturer;
        std::string product;
        bool usb;
        std::string expected;
    };
    // Manufacturer and product are joined by a space, and either one stands alone without a stray
    // space when the other is empty. With both empty, or for a device that is not USB, the plain
    // name is used even if the texts are filled in.
    const Case cases[] = {
        {"Prolific", "USB-Serial Controller", true, "Prolific USB-Serial Controller"},
        {"", "CP2102 USB to UART", true, "CP2102 USB to UART"},
        {"FTDI", "", true, "FTDI"},
        {"", "", true, Communication::PLAIN_PORT_NAME},
        {"Ignored", "Ignored", false, Communication::PLAIN_PORT_NAME},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Communication::fallbackFriendlyName(c.manufacturer, c.product, c.usb), c.expected);
}

} // namespace
} // namespace Norvak::SerialTest
