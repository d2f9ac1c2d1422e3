#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::Communication {

// One serial port: its number and the name its device is known by.
struct PortInfo {
    // 0 means no port.
    int m_portNumber = 0;
    std::string m_friendlyName;

    PortInfo() = default;
    // The listed port with this number (the last one when several carry it);
    // the empty record for a number <= 0 or one that is not present.
    explicit PortInfo(int portNumber);
    PortInfo(int portNumber, std::string friendlyName)
        : m_portNumber(portNumber), m_friendlyName(std::move(friendlyName)) {}

    bool operator==(const PortInfo& other) const {
        return m_portNumber == other.m_portNumber && m_friendlyName == other.m_friendlyName;
    }
    // Records order by number alone.
    bool operator<(const PortInfo& other) const { return m_portNumber < other.m_portNumber; }
};

// Empties `ports` and fills it with the serial ports present now, sorted by
// number; with `probe` only those that can be opened at this moment. Answers
// the count.
//
// Ports are the kernel's tty devices that hang on a real device. Extra ports
// (simulated units on pseudo-terminals) come from the environment variable
// KELVADOZOLT_PORTS: "friendly name=device path" pairs separated by ";"; only
// paths of character devices are taken.
int enumeratePorts(std::vector<PortInfo>& ports, bool probe);

inline constexpr const char* PORTS_VARIABLE = "KELVADOZOLT_PORTS";

// The device at this path went away (hung up, unplugged). Its port number
// leads nowhere until an enumeration finds a device at the path again. An
// extra port of KELVADOZOLT_PORTS is not listed again while the variable holds
// the same list: that list named the device that went away, not whatever
// terminal takes its path next.
void deviceVanished(const std::string& devicePath);

// The extra-ports list counts as given anew, as at a start of the program:
// the ports it names are identified afresh, also those that went away. Tests
// that start simulated units again under an unchanged list call it.
void renewExtraPorts();

// The name given to the ports of a USB device, by vendor and product id.
struct FriendlyName {
    std::uint16_t m_vendorId = 0;
    std::uint16_t m_productId = 0;
    std::string m_name;
};
using FriendlyNameTable = std::vector<FriendlyName>;

// The receivers' and units' names that the device code looks for.
const FriendlyNameTable& defaultFriendlyNameTable();
FriendlyNameTable friendlyNameTable();
// Replaces the table in use; defaultFriendlyNameTable() restores it.
void setFriendlyNameTable(FriendlyNameTable table);

// The name of a port whose USB device is not in the table: the device's
// manufacturer and product; a port without a USB device is a plain
// "Communications Port".
std::string fallbackFriendlyName(const std::string& manufacturer, const std::string& product, bool usb);
inline constexpr const char* PLAIN_PORT_NAME = "Communications Port";

// Port numbers of the process. A device keeps its number for as long as the
// program runs, so a receiver plugged in again into the same socket comes back
// under the number its users know; new devices get the lowest free number.
class PortNumberRegistry {
public:
    static constexpr int MAX_PORT_NUMBER = 255;

    static PortNumberRegistry& instance();

    // The number of the device known by `key` (its stable location, or its
    // path when it has none) now found at `devicePath`; 0 when all numbers are
    // taken.
    int numberFor(const std::string& key, const std::string& devicePath);
    // The device path last seen for this number; empty when unknown.
    std::string pathOf(int portNumber) const;
    // The number whose device was last seen at this path; 0 when none.
    int numberOfPath(const std::string& devicePath) const;
    // The device at this path is gone: no number leads there any more.
    void forgetPath(const std::string& devicePath);

    // An extra port of `list` whose device went away stays unlisted while the
    // variable holds that list; an enumeration that reads another list
    // forgets it (listRead).
    void retire(const std::string& list, const std::string& devicePath);
    bool isRetired(const std::string& list, const std::string& devicePath) const;
    void listRead(const std::string& list);
    void forgetRetired();

    // Forgets every number and retired port (tests).
    void clear();

private:
    struct Entry {
        int number = 0;
        std::string path;
    };

    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_byKey;
    std::string m_retiredList;
    std::set<std::string> m_retiredPaths;
};

} // namespace Norvak::Communication
