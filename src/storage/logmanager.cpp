#include "storage/logmanager.h"

#include "toolkit/debugtrace.h"
#include "toolkit/resourcemap.h"
#include "toolkit/valueevent.h"
#include "toolkit/verify.h"

#include <mutex>

namespace Norvak::Training {

using LogIdsEvent = SwToolkit::TValueEvent<std::vector<int>>;
using LogsEvent = SwToolkit::TValueEvent<std::vector<std::shared_ptr<TrainingLog>>>;
using UnreadLogsEvent = SwToolkit::TValueEvent<UnreadLogs>;

class LogManagerImp final : public SwToolkit::IObserver<const LogIdsEvent&> {
public:
    LogManagerImp() { SwToolkit::subscribeEvent<std::vector<int>>(this); }
    ~LogManagerImp() {
        SwToolkit::unsubscribeEvent<std::vector<int>>(this);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        cache.clear();
    }

    void notify(const LogIdsEvent& e) override {
        // A view that reacts to the published logs by asking for another time
        // window would start a second pass inside the first: that one is refused.
        struct Depth {
            explicit Depth(int& g) : guard(g) { ++guard; }
            ~Depth() { --guard; }
            int& guard;
        } depth(m_guard);
        if (!VERIFY(m_guard == 1))
            return;
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        const std::vector<int> ids = e.value;
        std::vector<std::shared_ptr<TrainingLog>> logs;
        logs.reserve(ids.size());
        // The logs of this pass are held by it: no eviction of the pass need look at them.
        struct Pins {
            explicit Pins(SwToolkit::TResourceMap<int, TrainingLog>& c) : cache(c) {}
            ~Pins() { cache.unpinAll(); }
            SwToolkit::TResourceMap<int, TrainingLog>& cache;
        } pins(cache);
        // The logs already cached are taken first: a miss before them would
        // evict them (nobody holds them between two windows) and read them
        // again from their files.
        for (int id : ids)
            if (cache.contains(id))
                cache.pin(id);
        UnreadLogs unread;
        for (int id : ids) {
            std::shared_ptr<TrainingLog> log = cache.get(id);
            if (log && log->isLoaded()) {
                cache.pin(id);
                logs.push_back(std::move(log));
            } else if (log && !log->loadError().empty()) {
                DebugTrace() << "Log not read: " << log->fileName().c_str() << ": "
                             << log->loadError().c_str() << "\n";
                ++unread.count;
                // The next pass tries the file again.
                log.reset();
                cache.removeUnused(id);
            }
        }
        LogsEvent published(logs);
        UnreadLogsEvent reported(unread);
    }

    SwToolkit::TResourceMap<int, TrainingLog> cache;
    std::recursive_mutex m_lock;
    int m_guard = 0;
};

LogManager::LogManager() : m_pimpl(std::make_unique<LogManagerImp>()) {}
LogManager::~LogManager() = default;

std::shared_ptr<TrainingLog> LogManager::getLog(int logId) {
    std::lock_guard<std::recursive_mutex> lock(m_pimpl->m_lock);
    return m_pimpl->cache.get(logId);
}

bool LogManager::remove(int logId) {
    std::lock_guard<std::recursive_mutex> lock(m_pimpl->m_lock);
    return m_pimpl->cache.remove(logId);
}

void LogManager::clear() {
    std::lock_guard<std::recursive_mutex> lock(m_pimpl->m_lock);
    m_pimpl->cache.clear();
}

void LogManager::setLogFactory(Factory* factory) {
    std::lock_guard<std::recursive_mutex> lock(m_pimpl->m_lock);
    m_pimpl->cache.setFactory(factory);
}

bool LogManager::releaseLogFactory(Factory* factory) {
    std::lock_guard<std::recursive_mutex> lock(m_pimpl->m_lock);
    if (m_pimpl->cache.getFactory() != factory)
        return false;
    m_pimpl->cache.setFactory(nullptr);
    return true;
}

std::size_t LogManager::size() const {
    std::lock_guard<std::recursive_mutex> lock(m_pimpl->m_lock);
    return m_pimpl->cache.size();
}

} // namespace Norvak::Training
