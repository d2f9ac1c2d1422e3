// The upload of a log against the work it cannot avoid: a 10 MiB container
// posted by the web-service upload (work folder, statuses, HTTP client) to
// the local stand-in service, against the same request written raw to a
// socket of that service.
#include "exchange/webvomanager.h"
#include "managers/exchangeevents.h"
#include "platform/qthttpclient.h"
#include "sim/webvoserver.h"
#include "toolkit/errorlog.h"
#include "toolkit/observer.h"
#include "toolkit/valueevent.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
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

// A folder of its own, with a container of incompressible bytes in it.
struct Folder {
    Folder() : path(fs::temp_directory_path() / ("zolt-webvo-bench-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
        std::string bytes(CONTAINER_BYTES, '\0');
        std::uint32_t state = 2463534242u;
        for (char& c : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            c = static_cast<char>(state);
        }
        container = (path / "prepared.zip").string();
        std::ofstream(container, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ErrorLog::setFolder(path.string());
    }
    ~Folder() {
        ErrorLog::setFolder("");
        fs::remove_all(path);
    }
    fs::path path;
    std::string container;
};

// Stands in for the XML messages: the prepared container becomes this
// request's container, and every reply reads as transferred.
class Messages : public SwToolkit::IObserver<const TValueEvent<CreateXMLLogFileData>&>,
                 public SwToolkit::IObserver<const TValueEvent<CheckErrorsData>&> {
public:
    explicit Messages(std::string container) : m_container(std::move(container)) {
        SwToolkit::subscribeEvent<CreateXMLLogFileData>(this);
        SwToolkit::subscribeEvent<CheckErrorsData>(this);
    }
    ~Messages() {
        SwToolkit::unsubscribeEvent<CheckErrorsData>(this);
        SwToolkit::unsubscribeEvent<CreateXMLLogFileData>(this);
    }
    void notify(const TValueEvent<CreateXMLLogFileData>& e) override {
        fs::create_hard_link(m_container, fs::path(e.value.path).replace_extension(".zip"));
    }
    void notify(const TValueEvent<CheckErrorsData>&) override {
        TValueEvent<WebvoErrMsg> ok(WebvoErrMsg{0, "ok"});
    }

private:
    std::string m_container;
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
    Sim::WebvoServer server;
    if (!server.listen()) {
        state.SkipWithError("no server");
        return;
    }
    server.setReply(200, "reply");
    Messages messages(folder.container);
    Statuses statuses;
    WebvoManager manager;
    WebvoSettings settings;
    settings.host = server.baseUrl().toStdString();
    manager.setUp(std::make_unique<Platform::QtHttpClient>(), settings, folder.path.string() + "/");
    for (auto _ : state) {
        TValueEvent<SendLogToWebvoData> send(SendLogToWebvoData{nullptr, "anna", "secret"});
        if (statuses.last != "Log Transferred!") {
            state.SkipWithError("upload failed");
            break;
        }
        server.clearRequests();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CONTAINER_BYTES));
}
BENCHMARK(BM_UploadContainer)->Unit(benchmark::kMillisecond);

void BM_RawSocketSend(benchmark::State& state) {
    app();
    Folder folder;
    Sim::WebvoServer server;
    if (!server.listen()) {
        state.SkipWithError("no server");
        return;
    }
    server.setReply(200, "reply");
    std::ifstream in(folder.container, std::ios::binary);
    const QByteArray body = QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
    const QByteArray head =
        "POST /msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP HTTP/1.1\r\nHost: "
        "127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n";
    for (auto _ : state) {
        QTcpSocket socket;
        QEventLoop loop;
        QByteArray reply;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QTcpSocket::connected, [&] {
            socket.write(head);
            socket.write(body);
        });
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        loop.exec();
        if (!reply.startsWith("HTTP/1.1 200")) {
            state.SkipWithError("no reply");
            break;
        }
        server.clearRequests();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CONTAINER_BYTES));
}
BENCHMARK(BM_RawSocketSend)->Unit(benchmark::kMillisecond);

} // namespace
