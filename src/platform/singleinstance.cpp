/*
 * Lets one copy of the program run per user and data folder, and lets a later copy reach the
 * first. A lock file decides who is first, and a Unix socket beside it carries the request.
 * acquire() takes the lock and, while holding it, sets up the listening server; a copy told
 * OtherRunning can call sendRaise() instead. The server gives each accepted connection its own
 * client object, read from the event loop, and an exact request ends in the raise handler. Without
 * the event loop nothing is accepted.
 */
#include "platform/singleinstance.h"

#include "toolkit/debugtrace.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace Norvak::Platform {
namespace {

// Leaves out the terminating zero: sizeof counts seven for the six bytes that go over the socket.
constexpr std::size_t REQUEST_LENGTH = sizeof(SingleInstance::RAISE_REQUEST) - 1;

// False for an empty path, which is what a missing runtime folder leaves, and for one that does
// not fit with its terminating zero. With a sun_path of 108 bytes, 107 fit and 108 are refused.
bool fillAddress(const QString& path, sockaddr_un& address) {
    const QByteArray native = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || static_cast<std::size_t>(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    return true;
}

// Reads errno, so call it before any other system call can overwrite it.
QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Only a process of the same user may ask; the folder's mode says so too,
// this holds even when someone loosened it.
bool sameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // A failed query counts as a stranger.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

} // namespace

// One connection: it has REQUEST_TIMEOUT_MS to deliver at most
// MAX_REQUEST_BYTES, and only the exact raise request counts.
class SingleInstanceClient final : public QObject {
public:
    SingleInstanceClient(int fd, QObject* parent, std::function<void(SingleInstanceClient*, bool)> done)
        : QObject(parent), m_fd(fd), m_notifier(fd, QSocketNotifier::Read, this), m_done(std::move(done)) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readSome(); });
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { finish(false); });
        // Started once and not restarted by readSome(), so the limit covers the whole connection:
        // sending byte by byte does not extend it.
        m_timer.start(SingleInstance::REQUEST_TIMEOUT_MS);
    }
    ~SingleInstanceClient() override {
        m_notifier.setEnabled(false);
        // Does nothing after finish(). When the server goes first and deletes its children, m_done
        // is not called, so no callback reaches a server half destroyed.
        closeSocket();
    }
    SingleInstanceClient(const SingleInstanceClient&) = delete;
    SingleInstanceClient& operator=(const SingleInstanceClient&) = delete;

private:
    void readSome() {
        char chunk[SingleInstance::MAX_REQUEST_BYTES + 1];
        // One byte more than allowed can be read, which is how an overlong request shows. The data
        // kept between calls is at most MAX_REQUEST_BYTES, so room is at least 1 and a read of 0
        // means the sender closed.
        const std::size_t room = sizeof chunk - static_cast<std::size_t>(m_data.size());
        const ssize_t n = ::read(m_fd, chunk, room);
        if (n < 0) {
            // Nothing to read yet is no failure: the notifier calls again, or the timer ends it.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                finish(false);
            return;
        }
        // A request may come in pieces: three bytes without a line end are kept, and the next call
        // adds the rest before comparing.
        m_data.append(chunk, n);
        if (m_data.size() > SingleInstance::MAX_REQUEST_BYTES) {
            finish(false);
            return;
        }
        // The request ends with its line end; the sender closes right after,
        // so whatever else arrives with it spoils it.
        if (n == 0 || m_data.contains('\n'))
            finish(m_data == QByteArray(SingleInstance::RAISE_REQUEST, REQUEST_LENGTH));
    }

    // Reached from a read, an error or the timer; m_finished lets the first one through, so m_done
    // runs once and the server's count drops once per client.
    void finish(bool raise) {
        if (m_finished)
            return;
        m_finished = true;
        m_timer.stop();
        m_notifier.setEnabled(false);
        closeSocket();
        // Called from this object's own notifier: it goes later, not here.
        deleteLater();
        m_done(this, raise);
    }

    void closeSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
        // Marks the descriptor as closed, so the destructor cannot close a number the system has
        // since given to something else.
        m_fd = -1;
    }

    int m_fd;
    QSocketNotifier m_notifier;
    QTimer m_timer;
    QByteArray m_data;
    bool m_finished = false;
    std::function<void(SingleInstanceClient*, bool)> m_done;
};

// The listening end, on the GUI thread.
class SingleInstanceServer final : public QObject {
public:
    // Takes over fd, already listening, and the socket file at path: the destructor closes the one
    // and removes the other.
    SingleInstanceServer(int fd, QString path, std::function<void()> raise)
        : m_fd(fd), m_path(std::move(path)), m_notifier(fd, QSocketNotifier::Read),
          m_raise(std::move(raise)) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] { acceptAll(); });
    }
    ~SingleInstanceServer() override {
        m_notifier.setEnabled(false);
        ::close(m_fd);
        ::unlink(QFile::encodeName(m_path).constData());
    }
    SingleInstanceServer(const SingleInstanceServer&) = delete;
    SingleInstanceServer& operator=(const SingleInstanceServer&) = delete;

    void setRaise(std::function<void()> raise) { m_raise = std::move(raise); }

private:
    void acceptAll() {
        for (;;) {
            // The listening socket does not block, so an empty queue ends the loop with an error.
            // The accepted socket needs its own flags, since Linux does not pass them on.
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0)
                return;
            // Turned away connections are closed without an answer, and the loop goes on to the
            // next one waiting.
            if (!sameUser(client) || m_clients >= SingleInstance::MAX_CLIENTS) {
                ::close(client);
                continue;
            }
            ++m_clients;
            new SingleInstanceClient(client, this, [this](SingleInstanceClient*, bool raise) {
                --m_clients;
                onRequest(raise);
            });
        }
    }

    void onRequest(bool raise) {
        if (!raise) {
            DebugTrace() << "Single instance: request ignored\n";
            return;
        }
        DebugTrace() << "Raise requested\n";
        if (m_raise)
            m_raise();
    }

    int m_fd;
    QString m_path;
    QSocketNotifier m_notifier;
    // Connections still being read; finish() brings it down through the callback, which frees the
    // place for another.
    int m_clients = 0;
    std::function<void()> m_raise;
};

SingleInstance::SingleInstance(const QString& dataFolder, const QString& runtimeFolder) {
    QString folder = runtimeFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QFileInfo data(dataFolder);
    // Resolves links, so two spellings of one folder give the same lock. The canonical path is
    // empty for a folder that does not exist, hence the absolute one.
    const QString canonical =
        data.canonicalFilePath().isEmpty() ? data.absoluteFilePath() : data.canonicalFilePath();
    // Sixteen hex digits keep the name at a fixed length however long the data path is, which
    // matters for the limit in fillAddress().
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString base = QStringLiteral("%1/kelvadozolt-%2-%3")
                             .arg(folder)
                             .arg(static_cast<qulonglong>(::geteuid()))
                             .arg(QString::fromLatin1(hash));
    if (!folder.isEmpty()) {
        m_lockPath = base + QStringLiteral(".lock");
        m_socketPath = base + QStringLiteral(".sock");
    }
}

SingleInstance::~SingleInstance() {
    // The socket goes first: a later copy that still finds the lock must not
    // find a listener that will never answer.
    m_server.reset();
    if (m_lock)
        m_lock->unlock();
}

// First means the lock is held, even if the socket could not be set up; m_error then says why.
// Calling again keeps the lock and tries only the socket.
SingleInstance::State SingleInstance::acquire() {
    m_error.clear();
    if (m_lockPath.isEmpty()) {
        m_error = QStringLiteral("no runtime folder for the lock");
        return State::NoGuard;
    }
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(m_lockPath);
        // A running copy keeps its lock however long it runs; only a lock
        // whose process is gone is stale.
        m_lock->setStaleLockTime(0);
    }
    if (!m_lock->isLocked() && !m_lock->tryLock(0)) {
        // Only this error means another copy holds the lock; others, such as a folder that cannot
        // be written, leave the question open.
        if (m_lock->error() == QLockFile::LockFailedError)
            return State::OtherRunning;
        m_error = QStringLiteral("lock file %1 not made").arg(m_lockPath);
        return State::NoGuard;
    }
    if (m_server)
        return State::First;

    sockaddr_un address;
    if (!fillAddress(m_socketPath, address)) {
        m_error = QStringLiteral("socket path too long: %1").arg(m_socketPath);
        return State::First;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = errnoText("socket");
        return State::First;
    }
    // Holding the lock, a socket file found here is a dead copy's.
    ::unlink(address.sun_path);
    // The mode is set between bind and listen because connections are refused until listen: nobody
    // gets in under the default mode.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, MAX_CLIENTS) != 0) {
        // Taken before close and unlink, which may change errno.
        m_error = errnoText("socket not listening");
        ::close(fd);
        ::unlink(address.sun_path);
        return State::First;
    }
    m_server = std::make_unique<SingleInstanceServer>(fd, m_socketPath, m_raiseHandler);
    return State::First;
}

// Blocks the caller and tries at least once, even with a timeout of 0. True means the bytes were
// handed to the system, not that the other copy acted on them.
bool SingleInstance::sendRaise(int timeoutMs) const {
    sockaddr_un address;
    if (!fillAddress(m_socketPath, address))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        bool sent = false;
        // A refused connection or a full queue falls through to the next try, on a new socket.
        // MSG_NOSIGNAL turns a peer that has already closed into a failed send instead of a signal
        // that ends the process.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // Six bytes fit any socket buffer: the write never blocks.
            sent = ::send(fd, RAISE_REQUEST, REQUEST_LENGTH, MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(REQUEST_LENGTH);
        }
        ::close(fd);
        if (sent)
            return true;
        // The first copy may hold the lock and not be listening yet.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The deadline is checked before the pause, so the wait can run over by about one pause:
        // with 120 ms, tries fall near 0, 50, 100 and 150.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Works before or after acquire(): the handler is kept for a server made later and passed on to
// one already running.
void SingleInstance::setRaiseHandler(std::function<void()> handler) {
    m_raiseHandler = std::move(handler);
    if (m_server)
        m_server->setRaise(m_raiseHandler);
}

// Tells a full First from one that holds the lock but cannot be reached by sendRaise().
bool SingleInstance::listening() const {
    return m_server != nullptr;
}

} // namespace Norvak::Platform
