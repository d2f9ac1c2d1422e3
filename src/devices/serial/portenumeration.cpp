/*
 * Lists the serial ports a user can choose from, each with a number and a friendly name.
 * enumeratePorts collects the tty devices known to udev, then the extra ports named in an
 * environment variable, and can drop those that cannot be opened now. PortNumberRegistry gives
 * each device a number that stays the same across enumerations and remembers the path it was last
 * seen at. When a device goes away, deviceVanished clears that path and keeps an extra port off
 * later lists until the list changes or renewExtraPorts is called. The name table and the registry
 * are shared between threads, each under its own mutex.
 */
#include "devices/serial/portenumeration.h"

#include "devices/serial/posixcommport.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <cstdlib>
#include <libudev.h>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace Norvak::Communication {
namespace {

// One deleter for the three udev handle types; the overload is chosen by the pointer's type.
struct UdevUnref {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T> using UdevPtr = std::unique_ptr<T, UdevUnref>;

std::mutex g_tableMutex;

// Callers must hold g_tableMutex for as long as they use the reference. The table starts as a copy
// of the default one, made at the first call.
FriendlyNameTable& tableInUse() {
    static FriendlyNameTable table = defaultFriendlyNameTable();
    return table;
}

std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

// Reads a whole string as a 16-bit hexadecimal id, or gives -1. For example "10c4" gives 0x10C4,
// while null, "", "12zz" (trailing text) and "10000" (above 0xFFFF) give -1.
int hexId(const char* s) {
    if (s == nullptr || *s == '\0')
        return -1;
    char* end = nullptr;
    const unsigned long value = std::strtoul(s, &end, 16);
    return (*end == '\0' && value <= 0xFFFF) ? static_cast<int>(value) : -1;
}

// A table entry with both ids wins over the texts the device reports about itself, and the first
// matching entry counts. The name is copied out before the lock is released.
std::string usbFriendlyName(udev_device* usbDevice) {
    const int vendor = hexId(udev_device_get_sysattr_value(usbDevice, "idVendor"));
    const int product = hexId(udev_device_get_sysattr_value(usbDevice, "idProduct"));
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        for (const FriendlyName& entry : tableInUse()) {
            if (entry.m_vendorId == vendor && entry.m_productId == product)
                return entry.m_name;
        }
    }
    return fallbackFriendlyName(text(udev_device_get_sysattr_value(usbDevice, "manufacturer")),
                                text(udev_device_get_sysattr_value(usbDevice, "product")), true);
}

struct Found {
    PortInfo info;
    std::string path;
};

// The terminals that hang on a device; virtual ones (consoles, ptmx) have no parent.
void listSystemPorts(std::vector<Found>& found) {
    UdevPtr<udev> context(udev_new());
    if (!VERIFY(context)) {
        DebugTrace() << "udev_new failed\n";
        return;
    }
    UdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
    if (!VERIFY(enumeration) || udev_enumerate_add_match_subsystem(enumeration.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(enumeration.get()) < 0) {
        DebugTrace() << "Enumerating the tty devices failed\n";
        return;
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
        UdevPtr<udev_device> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        // The device can be gone between the scan and this lookup.
        if (!device)
            continue;
        const char* node = udev_device_get_devnode(device.get());
        if (node == nullptr || udev_device_get_parent(device.get()) == nullptr)
            continue;
        // Not owned: the parent lives as long as the device.
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device");
        const std::string name = usb ? usbFriendlyName(usb) : fallbackFriendlyName("", "", false);
        // The location stays the same when the device is plugged in again.
        const char* location = udev_device_get_property_value(device.get(), "ID_PATH");
        // The location, when udev knows one, ties the number to the socket rather than to the node
        // name, which may differ after replugging. Without it the node path is the key.
        const std::string key = (location && *location) ? location : node;
        const int number = PortNumberRegistry::instance().numberFor(key, node);
        // 0 means that every port number is taken; the port is then left out.
        if (!VERIFY(number > 0))
            continue;
        found.push_back({PortInfo(number, name), node});
    }
}

struct ListEntry {
    std::string name;
    std::string path;
};

// The "friendly name=device path" pairs of the extra-ports list; malformed
// pairs are left out.
std::vector<ListEntry> listEntries(const std::string& list) {
    std::vector<ListEntry> entries;
    std::size_t start = 0;
    // With "<=" a list ending in ";" gives one more empty piece, which is skipped; the last piece
    // sets start to size + 1 and ends the loop.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string pair = list.substr(start, end - start);
        start = end + 1;
        const std::size_t equal = pair.rfind('=');
        if (pair.empty() || equal == std::string::npos || equal == 0 || equal + 1 == pair.size())
            continue;
        entries.push_back({pair.substr(0, equal), pair.substr(equal + 1)});
    }
    return entries;
}

// Extra ports named in the environment, for simulated units.
void listExtraPorts(std::vector<Found>& found) {
    const char* value = std::getenv(PORTS_VARIABLE);
    const std::string list = value ? value : "";
    // Comes before the isRetired checks, so that retirements made under a different list are
    // dropped first. An unset variable counts as an empty list.
    PortNumberRegistry::instance().listRead(list);
    for (const ListEntry& entry : listEntries(list)) {
        const std::string& path = entry.path;
        if (PortNumberRegistry::instance().isRetired(list, path))
            continue;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
            DebugTrace() << PORTS_VARIABLE << ": " << path << " is no character device\n";
            continue;
        }
        // A port udev already reported keeps its udev name and number; of two list entries with
        // the same path, the first stays.
        const bool known =
            std::any_of(found.begin(), found.end(), [&path](const Found& f) { return f.path == path; });
        if (known)
            continue;
        // The path serves as key and as location, so an extra port's number belongs to its path.
        const int number = PortNumberRegistry::instance().numberFor(path, path);
        if (VERIFY(number > 0))
            found.push_back({PortInfo(number, entry.name), path});
    }
}

} // namespace

// The number stays reserved for the device; only the path behind it is cleared. A path that the
// extra-ports list names is retired as well, under the exact text of the current list.
void deviceVanished(const std::string& devicePath) {
    if (devicePath.empty())
        return;
    PortNumberRegistry& registry = PortNumberRegistry::instance();
    registry.forgetPath(devicePath);
    const char* value = std::getenv(PORTS_VARIABLE);
    if (value == nullptr)
        return;
    const std::vector<ListEntry> entries = listEntries(value);
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const ListEntry& e) { return e.path == devicePath; })) {
        registry.retire(value, devicePath);
        DebugTrace() << PORTS_VARIABLE << ": the device at " << devicePath
                     << " went away; not listed again\n";
    }
}

// Extra ports that went away are listed again at the next enumeration, provided their paths are
// character devices then.
void renewExtraPorts() {
    PortNumberRegistry::instance().forgetRetired();
}

// Runs a whole enumeration to find the port, without probing, so a port in use is found too. When
// no port has the number, the members keep their defaults.
PortInfo::PortInfo(int portNumber) {
    if (portNumber <= 0)
        return;
    std::vector<PortInfo> ports;
    enumeratePorts(ports, false);
    for (const PortInfo& port : ports) {
        if (port.m_portNumber == portNumber)
            *this = port;
    }
}

// Numbers are given out before the probe, so a port left out because it cannot be opened still
// keeps its number. Returns the count of ports listed.
int enumeratePorts(std::vector<PortInfo>& ports, bool probe) {
    ports.clear();
    std::vector<Found> found;
    listSystemPorts(found);
    listExtraPorts(found);
    for (const Found& f : found) {
        if (probe) {
            PosixCommPort port;
            if (!port.isAvailable(f.path.c_str()))
                continue;
        }
        ports.push_back(f.info);
    }
    // Ports that compare equal stay in the order found, system ports before extra ones.
    std::stable_sort(ports.begin(), ports.end());
    return static_cast<int>(ports.size());
}

// The vendor and product ids are placeholders of our own for the receivers
// and the units' adapter; the installation's settings replace the table.
const FriendlyNameTable& defaultFriendlyNameTable() {
    static const FriendlyNameTable table = {
        {0x0FCF, 0x1008, "Norvak Vrex USB receiver"},
        {0x0FCF, 0x1009, "Norvak Vrex Team receiver"},
        {0x10C4, 0xEA60, "Norvak USB Serial Port"},
    };
    return table;
}

// Returns a copy, which the caller can read without the lock.
FriendlyNameTable friendlyNameTable() {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    return tableInUse();
}

// Replaces the whole table, with no merging into the defaults; names change from the next
// enumeration on.
void setFriendlyNameTable(FriendlyNameTable table) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    tableInUse() = std::move(table);
}

std::string fallbackFriendlyName(const std::string& manufacturer, const std::string& product, bool usb) {
    if (!usb || (manufacturer.empty() && product.empty()))
        return PLAIN_PORT_NAME;
    // One of the two is empty here, so joining them gives the other without a stray space.
    if (manufacturer.empty() || product.empty())
        return manufacturer + product;
    return manufacturer + " " + product;
}

// ---- port numbers ----

PortNumberRegistry& PortNumberRegistry::instance() {
    // Never destroyed: a scan thread may still enumerate ports while an
    // abrupt exit (the display gone) runs the static destructors.
    static PortNumberRegistry* const registry = new PortNumberRegistry;
    return *registry;
}

// A known key gets its old number back; a new one gets the lowest number not in use. Numbers of
// absent devices count as used: with 1 and 2 given out, the next key gets 3 even if both devices
// are unplugged. Returns 0, and stores nothing, when no number up to MAX_PORT_NUMBER is free.
int PortNumberRegistry::numberFor(const std::string& key, const std::string& devicePath) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_byKey.find(key);
    if (it == m_byKey.end()) {
        std::set<int> used;
        for (const auto& [k, entry] : m_byKey)
            used.insert(entry.number);
        int number = 1;
        while (number <= MAX_PORT_NUMBER && used.count(number) > 0)
            ++number;
        if (number > MAX_PORT_NUMBER)
            return 0;
        it = m_byKey.emplace(key, Entry{number, devicePath}).first;
    }
    // A path now used by this device no longer leads to the one seen there before.
    for (auto& [k, entry] : m_byKey) {
        // Say device A had number 1 at a path where device B now appears. B gets its own number,
        // and pathOf(1) turns empty until A is seen again, so opening port 1 cannot reach B by
        // mistake.
        if (entry.path == devicePath && k != key)
            entry.path.clear();
    }
    it->second.path = devicePath;
    return it->second.number;
}

// Empty both for an unknown number and for a device whose path was cleared.
std::string PortNumberRegistry::pathOf(int portNumber) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [key, entry] : m_byKey) {
        if (entry.number == portNumber)
            return entry.path;
    }
    return {};
}

int PortNumberRegistry::numberOfPath(const std::string& devicePath) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [key, entry] : m_byKey) {
        // Devices that went away all have an empty path, so an empty argument must not match them.
        if (!entry.path.empty() && entry.path == devicePath)
            return entry.number;
    }
    return 0;
}

void PortNumberRegistry::forgetPath(const std::string& devicePath) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [key, entry] : m_byKey) {
        if (entry.path == devicePath)
            entry.path.clear();
    }
}

// Retired paths belong to one list text at a time; retiring under another text discards the
// earlier ones.
void PortNumberRegistry::retire(const std::string& list, const std::string& devicePath) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (list != m_retiredList) {
        m_retiredList = list;
        m_retiredPaths.clear();
    }
    m_retiredPaths.insert(devicePath);
}

void PortNumberRegistry::listRead(const std::string& list) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The whole text is compared: after a path of "X=/dev/a" was retired, changing the list to
    // "X=/dev/a;Y=/dev/b" makes /dev/a eligible again.
    if (list != m_retiredList) {
        // Another list was given: it names its devices anew.
        m_retiredList.clear();
        m_retiredPaths.clear();
    }
}

bool PortNumberRegistry::isRetired(const std::string& list, const std::string& devicePath) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return list == m_retiredList && m_retiredPaths.count(devicePath) > 0;
}

void PortNumberRegistry::forgetRetired() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_retiredList.clear();
    m_retiredPaths.clear();
}

// Numbering starts again at 1, so a number handed out earlier may then stand for a different port.
void PortNumberRegistry::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_byKey.clear();
    m_retiredList.clear();
    m_retiredPaths.clear();
}

} // namespace Norvak::Communication
