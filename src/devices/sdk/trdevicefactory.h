#pragma once
#include "devices/protocol/trnotification.h"
#include "devices/sdk/itrdevice.h"
#include "devices/sdk/tfactory.h"
#include "toolkit/valueevent.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Norvak {

using TrDriverCreators = TFactory<ITrDeviceEx>;

// The process-wide table of the SDK's driver creators, keyed by model name.
// It holds the SDK's drivers from its construction on.
class TrDriverTable : public TrDriverCreators {
public:
    TrDriverTable();
};

// A model name and the family whose creator serves it.
struct TrModelFamily {
    std::string model;
    std::string family;
};

// Turns a list of model names into a working driver, trying each model family
// once and keeping the first driver that opens its unit without error. It is
// also the SDK's listener of receiver notifications and hands every code to
// the one callback the application registered.
class TrDeviceFactory {
public:
    using NotificationCallback = std::function<void(unsigned code)>;
    using NotificationEvent = SwToolkit::TValueEvent<TrNotificationData>;

    // The SDK's factory over the process-wide driver table, built on first use
    // (null after the exit clean-up).
    static TrDeviceFactory* instance();

    // Model names and their families, in the order lists are matched.
    static const std::vector<TrModelFamily>& defaultModelFamilies();
    // The families tried, in order, when the list names no model.
    static const std::vector<std::string>& defaultFamilyList();

    TrDeviceFactory();
    // A factory over its own creators and tables (the creators must outlive it).
    TrDeviceFactory(const TrDriverCreators* creators, std::vector<TrModelFamily> modelFamilies,
                    std::vector<std::string> familyList);
    TrDeviceFactory(const TrDeviceFactory&) = delete;
    TrDeviceFactory& operator=(const TrDeviceFactory&) = delete;

    // Replaces any earlier callback; an empty one drops notifications.
    void setCallback(NotificationCallback callback);

    // The families a list names, each once, in the order first named. The
    // list is matched without regard to case and split at ";"; a null or
    // empty list names every family.
    std::vector<std::string> candidates(const char* modelList) const;

    // A new driver whose last error is 0, or null. Drivers that failed to
    // open are deleted before the next family is tried.
    std::unique_ptr<ITrDeviceEx> createDevice(const char* modelList, const char* parameter);

    // Runs on the publishing thread (the receiver manager's), so the callback
    // must only hand the code on.
    void onNotification(const NotificationEvent& event);

private:
    const TrDriverCreators* m_creators;
    std::vector<TrModelFamily> m_modelFamilies;
    std::vector<std::string> m_familyList;

    std::mutex m_callbackLock;
    NotificationCallback m_callback;

    // Last, so it subscribes when everything else is ready and unsubscribes
    // before anything else goes.
    SwToolkit::TValueEventObserverProxy<TrDeviceFactory, NotificationEvent> m_observer;
};

} // namespace Norvak
