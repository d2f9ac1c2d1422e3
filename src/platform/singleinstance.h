#pragma once
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

namespace Norvak::Platform {

class SingleInstanceServer;

// One running copy per user and data folder. The first copy holds a lock file
// and listens on a local socket, both in the user's private runtime folder; a
// later copy finds the lock taken, asks the first copy to come to the front
// and ends. The socket takes nothing but that one short request.
class SingleInstance {
public:
    enum class State {
        First,        // the lock is ours
        OtherRunning, // a live copy holds the lock
        NoGuard,      // the lock could not be made; run without a guard
    };

    // The one request the first copy answers, sent whole by the later copy.
    static constexpr char RAISE_REQUEST[] = "raise\n";
    // Bytes read from one connection at most; anything longer is dropped.
    static constexpr int MAX_REQUEST_BYTES = 64;
    // How long one connection may take to deliver its request.
    static constexpr int REQUEST_TIMEOUT_MS = 1000;
    // Connections served at the same time; more are closed at once.
    static constexpr int MAX_CLIENTS = 8;

    // runtimeFolder: where the lock and the socket live; empty for the user's
    // runtime folder ($XDG_RUNTIME_DIR). Both names hold the user id and a
    // hash of the data folder's canonical path.
    explicit SingleInstance(const QString& dataFolder, const QString& runtimeFolder = {});
    // Stops listening and releases the lock.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock; a lock left by a copy that died is taken over. Writes
    // nothing to the error log: a later copy must leave the first one's log
    // alone. With First the request socket is listening unless errorText()
    // says why not.
    State acquire();

    // From a later copy: hands the raise request to the copy holding the lock,
    // retrying until the timeout while that copy is still starting. False when
    // nobody took it.
    bool sendRaise(int timeoutMs = 1000) const;

    // Runs on the GUI thread for every raise request received.
    void setRaiseHandler(std::function<void()> handler);

    // Why the last acquire had no guard or no socket; empty when all went well.
    QString errorText() const { return m_error; }
    QString lockPath() const { return m_lockPath; }
    QString socketPath() const { return m_socketPath; }
    bool listening() const;

private:
    QString m_lockPath;
    QString m_socketPath;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<SingleInstanceServer> m_server;
    std::function<void()> m_raiseHandler;
};

} // namespace Norvak::Platform
