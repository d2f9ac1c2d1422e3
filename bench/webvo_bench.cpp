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
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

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

// What each benchmark stands on: the application, a folder with the
// container, and the service on its thread.
struct Stage {
    // False, with the benchmark skipped, when the service cannot listen.
    bool ready(benchmark::State& state) const {
        if (service.port() >= 0)
            return true;
        state.SkipWithError("no server");
        return false;
    }
    QCoreApplication& application = app();
    Folder folder;
    ServiceThread service;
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

// The upload of one container through the upload's whole road.
class Uploader {
public:
    Uploader(const std::string& container, const std::string& folder, int port) : m_messages(container) {
        WebvoSettings settings;
        settings.host = "http://127.0.0.1:" + std::to_string(port);
        m_manager.setUp(std::make_unique<Platform::CurlHttpClient>(), settings, folder + "/");
    }
    // Empty when the upload was transferred, else what it said.
    std::string upload() {
        TValueEvent<SendLogToWebvoData> send(SendLogToWebvoData{nullptr, "anna", "secret"});
        return m_statuses.last == "Log Transferred!" ? std::string() : "upload failed: " + m_statuses.last;
    }

private:
    Messages m_messages;
    Statuses m_statuses;
    WebvoManager m_manager;
};

// The same request sent raw through a blocking socket, and its reply read
// up to the close; false when no 200 came.
class RawPoster {
public:
    RawPoster(const std::string& body, int port)
        : m_body(body),
          m_head("POST /msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP HTTP/1.1\r\nHost: "
                 "127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n") {
        m_address.sin_family = AF_INET;
        m_address.sin_port = htons(static_cast<std::uint16_t>(port));
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    bool post() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        std::string reply;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address) == 0 &&
            sendAll(fd, m_head) && sendAll(fd, m_body)) {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return reply.rfind("HTTP/1.1 200", 0) == 0;
    }

private:
    static bool sendAll(int fd, const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    const std::string& m_body;
    const std::string m_head;
    sockaddr_in m_address{};
};

void BM_UploadContainer(benchmark::State& state) {
    const Stage stage;
    if (!stage.ready(state))
        return;
    Uploader uploader(stage.folder.container, stage.folder.path.string(), stage.service.port());
    for (auto _ : state) {
        if (const std::string failure = uploader.upload(); !failure.empty()) {
            // The report reads the text after this function has returned.
            static std::string kept;
            kept = failure;
            state.SkipWithError(kept.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CONTAINER_BYTES));
}
BENCHMARK(BM_UploadContainer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_RawSocketSend(benchmark::State& state) {
    const Stage stage;
    if (!stage.ready(state))
        return;
    const RawPoster raw(stage.folder.container, stage.service.port());
    for (auto _ : state) {
        if (!raw.post()) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CONTAINER_BYTES));
}
BENCHMARK(BM_RawSocketSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The two side by side: each iteration uploads once and sends raw once, the
// order changing every time, so that a machine whose load changes weighs on
// both alike. "ratio" is the median of the upload's time over the raw send's.
void BM_UploadOverRawSend(benchmark::State& state) {
    const Stage stage;
    if (!stage.ready(state))
        return;
    Uploader uploader(stage.folder.container, stage.folder.path.string(), stage.service.port());
    const RawPoster raw(stage.folder.container, stage.service.port());
    std::vector<double> ratios;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        Clock::duration took[2] = {};
        bool ok = true;
        for (int turn = 0; turn < 2; ++turn) {
            const bool uploading = (turn + ratios.size()) % 2 == 0;
            const auto start = Clock::now();
            ok = ok && (uploading ? uploader.upload().empty() : raw.post());
            took[uploading ? 0 : 1] = Clock::now() - start;
        }
        if (!ok) {
            state.SkipWithError("a post failed");
            break;
        }
        ratios.push_back(std::chrono::duration<double>(took[0]) / std::chrono::duration<double>(took[1]));
    }
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2),
                         ratios.end());
        state.counters["ratio"] = ratios[ratios.size() / 2];
    }
}
BENCHMARK(BM_UploadOverRawSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(21);

} // namespace
