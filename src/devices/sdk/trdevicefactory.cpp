/*
 * Turns a list of model names into an opened driver and passes receiver notifications on to the
 * application. Control runs from createDevice through candidates, which maps names to families, to
 * the creator table, and the first driver that reports no error goes to the caller. The default
 * table registers its creators in its constructor, so they are there before the default factory
 * can ask for one. Registering and delivering a callback share one member, which a mutex guards.
 */
#include "devices/sdk/trdevicefactory.h"

#include "devices/sdk/q5q7device.h"
#include "devices/sdk/q9device.h"
#include "devices/sdk/w9device.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace Norvak {

namespace {

// Changes only a to z, so the result does not depend on the locale and other bytes pass unchanged.
std::string toUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

} // namespace

TrDriverTable::TrDriverTable() {
    // The drivers register their creators here, one key per model name:
    // "Q9" and "PULVAN", "Q5" and "Q7", "W9" and "Z9UD".
    // One driver serves the Q9 and the Pulvan belt; it finds its unit by the
    // adapter's friendly name, so the parameter names nothing it needs.
    const auto q9 = [](const char*) -> std::unique_ptr<ITrDeviceEx> { return std::make_unique<Q9Device>(); };
    registerCreator("Q9", q9);
    registerCreator("PULVAN", q9);
    const auto q5q7 = [](const char*) -> std::unique_ptr<ITrDeviceEx> {
        return std::make_unique<Q5Q7Device>();
    };
    registerCreator("Q5", q5q7);
    registerCreator("Q7", q5q7);
    // `parameter`: the port friendly names, ";"-separated; none means "Communications Port".
    const auto w9 = [](const char* parameter) -> std::unique_ptr<ITrDeviceEx> {
        return std::make_unique<W9Device>(parameter);
    };
    registerCreator("W9", w9);
    registerCreator("Z9UD", w9);
}

TrDeviceFactory* TrDeviceFactory::instance() {
    return SwToolkit::TSingleton<TrDeviceFactory>::instance();
}

const std::vector<TrModelFamily>& TrDeviceFactory::defaultModelFamilies() {
    // The model names stand in upper case because candidates raises the list before it compares; a
    // lower-case entry would match nothing.
    static const std::vector<TrModelFamily> families{{"Q9", "Q9"},     {"Q5", "Q5"}, {"Q7", "Q5"},
                                                     {"PULVAN", "Q9"}, {"W9", "W9"}, {"Z9UD", "W9"}};
    return families;
}

const std::vector<std::string>& TrDeviceFactory::defaultFamilyList() {
    static const std::vector<std::string> families{"Q5", "Q9", "W9"};
    return families;
}

TrDeviceFactory::TrDeviceFactory()
    : TrDeviceFactory(SwToolkit::TSingleton<TrDriverTable>::instance(), defaultModelFamilies(),
                      defaultFamilyList()) {}

TrDeviceFactory::TrDeviceFactory(const TrDriverCreators* creators, std::vector<TrModelFamily> modelFamilies,
                                 std::vector<std::string> familyList)
    : m_creators(creators), m_modelFamilies(std::move(modelFamilies)), m_familyList(std::move(familyList)),
      m_observer(this, &TrDeviceFactory::onNotification) {}

void TrDeviceFactory::setCallback(NotificationCallback callback) {
    // A notification that has already copied the old callback may still call it after this
    // returns.
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_callback = std::move(callback);
}

// Unknown names are skipped and blanks are not trimmed, so a list of unknown names gives an empty
// result and createDevice returns null. With the default tables "q7;Q5;w9" gives Q5 and W9, since
// Q7 and Q5 share a family.
std::vector<std::string> TrDeviceFactory::candidates(const char* modelList) const {
    if (!modelList || !*modelList)
        return m_familyList;
    std::vector<std::string> result;
    const std::string list = toUpperAscii(modelList);
    std::size_t start = 0;
    // When start equals the size, the last piece is empty and matches nothing; start then moves
    // past the end and the loop stops.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string_view piece(list.data() + start, end - start);
        for (const TrModelFamily& pair : m_modelFamilies) {
            if (!piece.empty() && pair.model == piece &&
                std::find(result.begin(), result.end(), pair.family) == result.end())
                result.push_back(pair.family);
        }
        start = end + 1;
    }
    return result;
}

std::unique_ptr<ITrDeviceEx> TrDeviceFactory::createDevice(const char* modelList, const char* parameter) {
    if (!VERIFY(m_creators != nullptr))
        return nullptr;
    for (const std::string& family : candidates(modelList)) {
        std::unique_ptr<ITrDeviceEx> driver;
        try {
            driver = m_creators->create(family, parameter);
        } catch (...) {
            // A driver that cannot even be built failed to open; the next
            // family may still serve the unit.
            DebugTrace() << "Driver " << family.c_str() << " failed to open the unit\n";
            continue;
        }
        // A driver object exists even when it found no unit, so its last error tells whether it
        // opened one.
        if (driver && driver->getLastError() == TR_ERR_NONE)
            return driver;
    }
    return nullptr;
}

void TrDeviceFactory::onNotification(const NotificationEvent& event) {
    NotificationCallback callback;
    {
        // The lock covers only the copy, so a callback may itself call setCallback without locking
        // a mutex its thread already holds.
        std::lock_guard<std::mutex> lock(m_callbackLock);
        callback = m_callback;
    }
    if (callback)
        callback(event.value.code);
}

} // namespace Norvak
