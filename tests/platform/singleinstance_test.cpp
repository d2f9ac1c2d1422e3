/*
 * Checks that one copy of a program holds the guard for a data folder while later copies find it
 * held and can ask the first to raise itself. The guards of a test live in one process and meet
 * through the lock and socket files in a shared temporary runtime folder. Requests come either
 * from a second guard's sendRaise or from a raw socket that can send malformed, split or no data.
 * Their effect is read from the raise counter, the error log and the closing of the connection,
 * mostly after processUntil or processFor has let the first guard work.
 */
#include "common/tempfolder.h"
#include "platform/singleinstance.h"
#include "qttestapp.h"
#include "toolkit/errorlog.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using Norvak::Platform::SingleInstance;
using State = Norvak::Platform::SingleInstance::State;
using Norvak::Test::ensureApplication;
using Norvak::Test::processFor;
using Norvak::Test::processUntil;

namespace {

// A raw connection to the guard's socket, as any local program could make.
class RawClient {
public:
    // A Unix stream connect succeeds once the connection is queued at the listening socket,
    // without waiting for an accept. So connected() may be true before the guard has seen the
    // client, and even for one it then turns away.
    explicit RawClient(const QString& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_connected; }
    // True only when all the bytes were taken in one call. MSG_NOSIGNAL turns a write to a closed
    // connection into a plain failure; otherwise SIGPIPE would end the whole test program.
    bool send(const std::string& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Ends the sending side alone: the guard sees the end of the request, while closedByServer can
    // still read from the socket.
    void finishSending() { ::shutdown(m_fd, SHUT_WR); }
    // True once the other end has closed the connection.
    bool closedByServer() {
        // A zero timeout makes this a mere look, so it can be the condition of processUntil
        // without holding it up.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char byte;
        // Zero is an orderly close and a negative result an error such as a reset; both count as
        // closed. A byte received means the connection still lives, and that byte is consumed.
        return ::recv(m_fd, &byte, 1, MSG_DONTWAIT) <= 0;
    }

private:
    int m_fd;
    bool m_connected = false;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(m_logDir.isValid());
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_TRUE(m_data.isValid());
        Norvak::ErrorLog::setFolder(m_logDir.path().toStdString());
    }
    void TearDown() override { Norvak::ErrorLog::setFolder(m_logDir.path().toStdString()); }

    // With no argument the guards share both folders and so compete for the same lock; passing
    // another data folder changes that half alone.
    std::unique_ptr<SingleInstance> makeGuard(const QString& data = {}) {
        return std::make_unique<SingleInstance>(data.isEmpty() ? m_data.path() : data, m_runtime.path());
    }

    // The first copy: holds the lock, listens and counts the raises.
    std::unique_ptr<SingleInstance> makeFirst() {
        // EXPECT is used here since gtest's ASSERT macros return without a value and can't stand
        // in a function that returns one.
        auto first = makeGuard();
        EXPECT_EQ(first->acquire(), State::First);
        EXPECT_TRUE(first->listening()) << first->errorText().toStdString();
        first->setRaiseHandler([this] { ++m_raises; });
        return first;
    }

    std::string logText() const {
        return Norvak::Test::readFile(m_logDir.filePath(Norvak::ErrorLog::FILE_NAME).toStdString());
    }

    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    QTemporaryDir m_logDir;
    QTemporaryDir m_runtime;
    QTemporaryDir m_data;
    int m_raises = 0;
};

TEST_F(SingleInstanceTest, SecondCopyFindsTheLockAndRaisesTheFirst) {
    auto first = makeFirst();
    auto second = makeGuard();
    EXPECT_EQ(second->acquire(), State::OtherRunning);
    EXPECT_FALSE(second->listening());
    EXPECT_TRUE(second->sendRaise());
    ASSERT_TRUE(processUntil([this] { return m_raises == 1; }));
    EXPECT_EQ(count(logText(), "Raise requested"), 1);

    // The first copy keeps answering.
    EXPECT_TRUE(second->sendRaise());
    EXPECT_TRUE(processUntil([this] { return m_raises == 2; }));
}

TEST_F(SingleInstanceTest, GuardIsPerDataFolderAndNamesHoldTheUser) {
    auto first = makeFirst();
    QTemporaryDir otherData;
    ASSERT_TRUE(otherData.isValid());
    auto other = makeGuard(otherData.path());
    EXPECT_EQ(other->acquire(), State::First);
    EXPECT_NE(other->lockPath(), first->lockPath());
    EXPECT_NE(other->socketPath(), first->socketPath());

    // Another spelling of the same folder is the same guard.
    auto sameFolder = makeGuard(m_data.path() + QStringLiteral("/./"));
    EXPECT_EQ(sameFolder->acquire(), State::OtherRunning);
    // The effective user id stands between dashes, as in "-1000-" for user 1000.
    EXPECT_TRUE(first->lockPath().contains(QStringLiteral("-%1-").arg(::geteuid())));
}

TEST_F(SingleInstanceTest, AnythingButTheExactRequestIsIgnored) {
    auto first = makeFirst();
    // Near misses of "raise\n": wrong case, missing newline, extra bytes, too long. The last needs
    // its explicit length of 7, or the string would end at the zero byte and be just "rai".
    const std::vector<std::string> requests = {
        "hello\n",
        "raise",
        "RAISE\n",
        "raise \n",
        "raisee\n",
        "raise\nraise\n",
        "\n",
        std::string(SingleInstance::MAX_REQUEST_BYTES + 10, 'r'),
        std::string("rai\0se\n", 7),
    };
    for (const std::string& request : requests) {
        RawClient client(first->socketPath());
        ASSERT_TRUE(client.connected());
        client.send(request);
        client.finishSending();
        // Waiting for the close before the next request means all nine have been dealt with when
        // the counter and the log are checked below.
        EXPECT_TRUE(processUntil([&client] { return client.closedByServer(); })) << request;
    }
    EXPECT_EQ(m_raises, 0);
    EXPECT_EQ(count(logText(), "request ignored"), static_cast<int>(requests.size()));

    // Still listening: the real request works.
    RawClient good(first->socketPath());
    good.send(SingleInstance::RAISE_REQUEST);
    good.finishSending();
    EXPECT_TRUE(processUntil([this] { return m_raises == 1; }));
}

TEST_F(SingleInstanceTest, RequestMayArriveInPieces) {
    auto first = makeFirst();
    RawClient client(first->socketPath());
    ASSERT_TRUE(client.send("ra"));
    // Gives the guard time to read "ra" by itself; sent back to back, both pieces could arrive in
    // a single read. The sending side is never shut down, so the newline alone must complete the
    // request.
    processFor(std::chrono::milliseconds(100));
    EXPECT_EQ(m_raises, 0);
    ASSERT_TRUE(client.send("ise\n"));
    EXPECT_TRUE(processUntil([this] { return m_raises == 1; }));
}

TEST_F(SingleInstanceTest, SilentConnectionTimesOutWithoutBlockingOthers) {
    auto first = makeFirst();
    RawClient silent(first->socketPath());
    ASSERT_TRUE(silent.connected());
    processFor(std::chrono::milliseconds(50));

    auto second = makeGuard();
    EXPECT_TRUE(second->sendRaise());
    EXPECT_TRUE(processUntil([this] { return m_raises == 1; }));

    EXPECT_TRUE(processUntil([&silent] { return silent.closedByServer(); }));
    EXPECT_EQ(m_raises, 1);
    // The one line belongs to the silent connection; the good raise must add none.
    EXPECT_EQ(count(logText(), "request ignored"), 1);
}

TEST_F(SingleInstanceTest, ConnectionsBeyondTheLimitAreClosedAtOnce) {
    auto first = makeFirst();
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < SingleInstance::MAX_CLIENTS; ++i)
        waiting.push_back(std::make_unique<RawClient>(first->socketPath()));
    // Taken before events are processed, so that the elapsed time measured below covers the wait
    // of the queued connections. On a slow machine the last check is left out, as they may rightly
    // have timed out by then.
    const auto start = std::chrono::steady_clock::now();
    processFor(std::chrono::milliseconds(100));
    RawClient extra(first->socketPath());
    ASSERT_TRUE(extra.connected());
    EXPECT_TRUE(processUntil([&extra] { return extra.closedByServer(); }));
    // The waiting ones are closed only by their own time-out.
    const auto halfTimeout = std::chrono::milliseconds(SingleInstance::REQUEST_TIMEOUT_MS / 2);
    if (std::chrono::steady_clock::now() - start < halfTimeout) {
        for (auto& client : waiting)
            EXPECT_FALSE(client->closedByServer());
    }
    EXPECT_EQ(m_raises, 0);
}

TEST_F(SingleInstanceTest, LockOfADeadCopyIsTakenOver) {
    const QString lockPath = makeGuard()->lockPath();
    const QString socketPath = makeGuard()->socketPath();
    // What a copy that crashed leaves: its lock file, as Qt writes it but
    // naming a process that is gone, and its socket file.
    QByteArray content;
    {
        // QLockFile deletes its file when it is destroyed, so the content has to be read inside
        // this block.
        QLockFile model(m_runtime.filePath(QStringLiteral("model.lock")));
        ASSERT_TRUE(model.tryLock(0));
        QFile written(m_runtime.filePath(QStringLiteral("model.lock")));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        content = written.readAll();
    }
    const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
    // The replacement below relies on the id being the first line: "4242\n..." becomes
    // "99999999\n...", with the rest kept as Qt wrote it.
    ASSERT_TRUE(content.startsWith(ownPid + '\n'));
    // A process id above any the kernel hands out.
    content.replace(0, ownPid.size(), "99999999");
    {
        // The block closes both files before the guard starts, which flushes the buffered lock
        // content. The plain file at the socket's path would make a bind there fail, so the guard
        // has to clear it to listen.
        QFile lock(lockPath);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        ASSERT_EQ(lock.write(content), content.size());
        QFile socketFile(socketPath);
        ASSERT_TRUE(socketFile.open(QIODevice::WriteOnly));
    }
    auto first = makeFirst();
    EXPECT_TRUE(first->errorText().isEmpty()) << first->errorText().toStdString();
    EXPECT_TRUE(makeGuard()->sendRaise());
    EXPECT_TRUE(processUntil([this] { return m_raises == 1; }));
}

TEST_F(SingleInstanceTest, EndOfTheFirstCopyFreesTheGuard) {
    auto first = makeFirst();
    const QString socketPath = first->socketPath();
    first.reset();
    EXPECT_FALSE(QFile::exists(socketPath));

    auto later = makeGuard();
    EXPECT_EQ(later->acquire(), State::First);
    EXPECT_TRUE(later->listening());
}

TEST_F(SingleInstanceTest, RaiseWithNobodyListeningGivesUp) {
    auto lone = makeGuard();
    EXPECT_FALSE(lone->sendRaise(100));
}

TEST_F(SingleInstanceTest, SocketPathTooLongStillHoldsTheLock) {
    QString deep = m_runtime.path();
    // A Unix socket address holds 108 bytes on Linux; the slash and 100 letters take 101 before
    // the runtime folder and the socket's name are added. As a folder name, 100 letters are still
    // allowed, so the lock file can be made.
    deep += QLatin1Char('/') + QString(100, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    SingleInstance first(m_data.path(), deep);
    EXPECT_EQ(first.acquire(), State::First);
    EXPECT_FALSE(first.listening());
    EXPECT_FALSE(first.errorText().isEmpty());
    SingleInstance second(m_data.path(), deep);
    EXPECT_EQ(second.acquire(), State::OtherRunning);
    EXPECT_FALSE(second.sendRaise(50));
}

} // namespace
