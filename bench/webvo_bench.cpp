// The upload of a log against the work it cannot avoid: a 10 MiB container
// posted by the web-service upload (work folder, statuses, HTTP client) to
// the local stand-in service, against the same request sent raw through a
// blocking socket to that service. The service runs on a thread of its own.
#include "exchange/webvomanager.h"
#include "managers/exchangeevents.h"
#include "platform/curlhttpclient.h"
#include "sim/webvoserver.h"
#include "toolkit/errorlog.h"
#include "toolkit/observer.h"
#include "toolkit/valueevent.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::Training;
using SwToolkit::TValueEvent;

constexpr std::size_t CONTAINER_BYTES = 10 * 1024 * 1024;

QCoreApplication& app() {
    static QCoreApplication* instance = [] {
        static int argc = 1;
        static char name[] = "bench_webvo";
        static char* argv[] = {name, nullptr};
        return new QCoreApplication(argc, argv);
    }();
    return *instance;
}

// A folder of its own, and a container of incompressible bytes.
struct Folder {
    Folder() : path(fs::temp_directory_path() / ("zolt-webvo-bench-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
        container.resize(CONTAINER_BYTES);
        std::uint32_t state = 2463534242u;
        for (char& c : container) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            c = static_cast<char>(state);
        }
        ErrorLog::setFolder(path.string());
    }
    ~Folder() {
        ErrorLog::setFolder("");
        fs::remove_all(path);
    }
    fs::path path;
    std::string container;
};

// The stand-in service with its own event loop on its own thread; the
// requests it records are let go of as they come.
class ServiceThread {
public:
    ServiceThread() {
        m_thread.reset(QThread::create([this] {
            Sim::WebvoServer server;
            QEventLoop loop;
            QTimer forget;
            QObject::connect(&forget, &QTimer::timeout, [&] { server.clearRequests(); });
            forget.start(20);
            m_loop = &loop;
            if (server.listen()) {
                server.setReply(200, "reply");
                m_port.store(server.port());
                loop.exec();
            } else {
                m_port.store(-1);
            }
        }));
        m_thread->start();
        while (m_port.load() == 0)
            QThread::msleep(1);
    }
    ~ServiceThread() {
        if (m_port.load() > 0)
            QMetaObject::invokeMethod(
                m_loop, [loop = m_loop] { loop->quit(); }, Qt::QueuedConnection);
        m_thread->wait();
    }
    int port() const { return m_port.load(); }

private:
    std::unique_ptr<QThread> m_thread;
    QEventLoop* m_loop = nullptr;
    std::atomic<int> m_port{0};
};

// Stands in for the XML messages: the prepared container becomes this
// request's container, made in memory as the upload asks, and every reply
// reads as transferred.
class Messages : public SwToolkit::IObserver<const TValueEvent<CreateXMLLogFileData>&>,
                 public SwToolkit::IObserver<const TValueEvent<CheckErrorsData>&> {
public:
    explicit Messages(const std::string& container) : m_container(container) {
        SwToolkit::subscribeEvent<CreateXMLLogFileData>(this);
        SwToolkit::subscribeEvent<CheckErrorsData>(this);
    }
    ~Messages() {
        SwToolkit::unsubscribeEvent<CheckErrorsData>(this);
        SwToolkit::unsubscribeEvent<CreateXMLLogFileData>(this);
    }
    void notify(const TValueEvent<CreateXMLLogFileData>& e) override {
        if (e.value.container)
            *e.value.container = m_container;
    }
    void notify(const TValueEvent<CheckErrorsData>&) override {
        TValueEvent<WebvoErrMsg> ok(WebvoErrMsg{0, "ok"});
    }

private:
    const std::string& m_container;
};

class Statuses : public SwToolkit::IObserver<const TValueEvent<ConnectionStatusData>&> {
public:
    Statuses() { SwToolkit::subscribeEvent<ConnectionStatusData>(this); }
    ~Statuses() { SwToolkit::unsubscribeEvent<ConnectionStatusData>(this); }
    void notify(const TValueEvent<ConnectionStatusData>& e) override { last = e.value.text; }
    std::string last;
};

void BM_UploadContainer(benchmark::State& state) {
    app();
    Folder folder;
    ServiceThread service;
    if (service.port() < 0) {
        state.SkipWithError("no server");
        return;
    }
    Messages messages(folder.container);
    Statuses statuses;
    WebvoManager manager;
    WebvoSettings settings;
    settings.host = "http://127.0.0.1:" + std::to_string(service.port());
    manager.setUp(std::make_unique<Platform::CurlHttpClient>(), settings, folder.path.string() + "/");
    for (auto _ : state) {
        TValueEvent<SendLogToWebvoData> send(SendLogToWebvoData{nullptr, "anna", "secret"});
        if (statuses.last != "Log Transferred!") {
            // The report reads the text after this function has returned.
            static std::string failure;
            failure = "upload failed: " + statuses.last;
            state.SkipWithError(failure.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CONTAINER_BYTES));
}
BENCHMARK(BM_UploadContainer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_RawSocketSend(benchmark::State& state) {
    app();
    Folder folder;
    ServiceThread service;
    if (service.port() < 0) {
        state.SkipWithError("no server");
        return;
    }
    const std::string& body = folder.container;
    const std::string head =
        "POST /msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP HTTP/1.1\r\nHost: "
        "127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(service.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto sendAll = [](int fd, const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        std::string reply;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            sendAll(fd, head) && sendAll(fd, body)) {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        if (reply.rfind("HTTP/1.1 200", 0) != 0) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CONTAINER_BYTES));
}
BENCHMARK(BM_RawSocketSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
