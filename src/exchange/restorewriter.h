#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace Norvak::Training {

// Creates the files of a restore in a folder on a thread of its own, never
// through a link and never over an existing file, and brings them to the
// disk together; holds at most about MAX_QUEUED bytes.
class RestoreWriter {
public:
    // How the files reach the disk: each synced by itself as it is written,
    // or each set on its way as it is written and all synced together by one
    // sync of their file system at the end.
    enum class Sync { EachFile, Together };
    // The way the folder's file system needs.
    static Sync syncFor(int folderFd);

    // `folderFd`: the folder, opened before anything is written in it, and
    // open while the writer lives.
    explicit RestoreWriter(int folderFd) : RestoreWriter(folderFd, syncFor(folderFd)) {}
    RestoreWriter(int folderFd, Sync sync);
    // Waits for the files queued; syncs nothing.
    ~RestoreWriter();
    RestoreWriter(const RestoreWriter&) = delete;
    RestoreWriter& operator=(const RestoreWriter&) = delete;

    // Queues one file, waiting while too much is queued; false once a write failed.
    bool push(std::string name, std::string data);

    // Waits until every queued file is written and on the disk; true when
    // all are.
    bool finish();

private:
    static constexpr std::size_t MAX_QUEUED = 32u * 1024 * 1024;
    struct Item {
        std::string name;
        std::string data;
    };

    // Waits until the queue is done; true when every file was written.
    bool stop();
    void run();
    bool write(const Item& item) const;

    int m_folderFd;
    // Each file synced as it is written, not all together at the end.
    bool m_syncEach;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_room;
    std::deque<Item> m_queue;
    std::size_t m_queuedBytes = 0;
    bool m_closed = false;
    bool m_failed = false;
    std::thread m_thread; // last: it starts once everything above exists
};

} // namespace Norvak::Training
