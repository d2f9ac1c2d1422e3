/*
 * Passes start, stop and the running query through to the provider. The destructor stops it before
 * any member goes, so the provider's threads have ended while the registry still exists.
 */
#include "monitoring/sdk/teamvrexconfig.h"

namespace Norvak::Monitoring {

TeamVrexConfig::TeamVrexConfig() : TeamVrexConfig(TeamVrexSettings()) {}

TeamVrexConfig::TeamVrexConfig(const TeamVrexSettings& settings) : m_pImp(std::make_unique<Imp>(settings)) {}

TeamVrexConfig::~TeamVrexConfig() {
    m_pImp->provider.stop();
}

void TeamVrexConfig::start() {
    if (m_pImp->provider.isRunning())
        return;
    m_pImp->registry.clear();
    m_pImp->provider.start();
}

void TeamVrexConfig::stop() {
    m_pImp->provider.stop();
}

bool TeamVrexConfig::isRunning() const {
    return m_pImp->provider.isRunning();
}

} // namespace Norvak::Monitoring
