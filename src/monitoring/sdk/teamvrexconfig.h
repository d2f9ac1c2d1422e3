#pragma once
#include "monitoring/sdk/teamvrexdataprovider.h"
#include "monitoring/sdk/vrexdeviceregistry.h"

#include <memory>

namespace Norvak::Monitoring {

// The team receiver side as one whole: the device registry and the data
// provider, switched on and off by the belt side of the device link. The
// program reaches it through TSingleton<TeamVrexConfig>::instance(); it is
// built stopped. GUI thread.
class TeamVrexConfig {
public:
    TeamVrexConfig();
    explicit TeamVrexConfig(const TeamVrexSettings& settings);
    // The provider goes first (stopping it), then the registry.
    ~TeamVrexConfig();
    TeamVrexConfig(const TeamVrexConfig&) = delete;
    TeamVrexConfig& operator=(const TeamVrexConfig&) = delete;

    // Forgets every device heard before, then starts the provider. Does
    // nothing while it runs: the registry is the job thread's then.
    void start();
    // Returns when the provider's threads have ended and its receiver is closed.
    void stop();
    bool isRunning() const;

    VrexDeviceRegistry& registry() { return m_pImp->registry; }
    const TeamVrexSettings& settings() const { return m_pImp->provider.settings(); }

private:
    struct Imp {
        explicit Imp(const TeamVrexSettings& settings) : provider(settings) {}
        // The registry subscribes before the provider can publish.
        VrexDeviceRegistry registry;
        TeamVrexDataProvider provider;
    };
    std::unique_ptr<Imp> m_pImp;
};

} // namespace Norvak::Monitoring
