#pragma once
#include "storage/traininglog.h"
#include "toolkit/function.h"

#include <memory>
#include <vector>

namespace Norvak::Training {

class LogManagerImp;

// How many logs of the last time window could not be read (their files exist
// but cannot be opened or are damaged); published after the window's logs,
// 0 included, so a view can tell the user and clear the notice again.
struct UnreadLogs {
    std::size_t count = 0;
};

// The one place that hands out training logs by id. Logs are cached, so all
// views share one object per log; a log that only the cache holds may be
// dropped (and so written back) by any later miss, so callers keep the shared
// pointer for as long as they use the log.
//
// It also turns the ids of the current time window (TValueEvent<vector<int>>)
// into loaded logs, published as TValueEvent<vector<shared_ptr<TrainingLog>>>,
// then TValueEvent<UnreadLogs>.
class LogManager {
public:
    using Factory = SwToolkit::IFunction1<TrainingLog*, const int&>;

    LogManager();
    ~LogManager();
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    // Empty only when no factory is installed.
    std::shared_ptr<TrainingLog> getLog(int logId);
    bool remove(int logId);
    void clear();
    // Not owned; replaces any earlier factory.
    void setLogFactory(Factory* factory);
    // Takes the factory away only when it is the one installed, so a part
    // that goes never unhooks the factory of another; answers whether it was.
    bool releaseLogFactory(Factory* factory);
    std::size_t size() const;

private:
    std::unique_ptr<LogManagerImp> m_pimpl;
};

} // namespace Norvak::Training
