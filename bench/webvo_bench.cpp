// The upload of a log against the work it cannot avoid: a 10 MiB container
// posted by the upload's HTTP client, or by the web-service upload around it
// (work folder, statuses, the client), against the same request sent raw
// through a blocking socket. Both go to a sink on a thread of its own that
// reads what comes and throws it away, so that what is measured is the
// sender's own cost.
#include "exchange/httpclient.h"
#include "exchange/webvomanager.h"
#include "managers/exchangeevents.h"
#include "platform/curlhttpclient.h"
#include "toolkit/errorlog.h"
#include "toolkit/observer.h"
#include "toolkit/valueevent.h"

#include <QCoreApplication>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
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

// A web server on 127.0.0.1 that costs next to nothing: one connection at a
// time, it reads the request's head, reads and drops as many bytes as the
// head's Content-Length says, answers 200 with a short body and closes.
class Sink {
public:
    Sink() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listen < 0 || m_stop < 0 ||
            ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_listen, 4) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~Sink() {
        if (m_thread.joinable()) {
            ::eventfd_write(m_stop, 1);
            m_thread.join();
        }
        ::close(m_listen);
        ::close(m_stop);
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // 0 when it could not listen.
    int port() const { return m_port; }

private:
    void serve() {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents)
                return;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // The head, then whatever the head says is left of the body.
            std::string head;
            std::size_t bodyLeft = 0;
            bool ok = true;
            while (ok && head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                ok = n > 0;
                if (ok)
                    head.append(buffer.data(), static_cast<std::size_t>(n));
            }
            if (ok) {
                const std::size_t bodyAt = head.find("\r\n\r\n") + 4;
                const std::size_t length = head.find("Content-Length: ");
                const std::size_t total =
                    length == std::string::npos ? 0 : std::strtoull(head.c_str() + length + 16, nullptr, 10);
                const std::size_t got = head.size() - bodyAt;
                bodyLeft = total > got ? total - got : 0;
            }
            while (ok && bodyLeft > 0) {
                const ssize_t n = ::recv(fd, buffer.data(), std::min(buffer.size(), bodyLeft), 0);
                ok = n > 0;
                if (ok)
                    bodyLeft -= static_cast<std::size_t>(n);
            }
            if (ok) {
                static constexpr char REPLY[] =
                    "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nreply";
                ::send(fd, REPLY, sizeof REPLY - 1, MSG_NOSIGNAL);
            }
            ::close(fd);
        }
    }

    const int m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int m_stop = ::eventfd(0, EFD_CLOEXEC);
    int m_port = 0;
    std::thread m_thread;
};

// What each benchmark stands on: the application, a folder with the
// container, and the sink on its thread.
struct Stage {
    // False, with the benchmark skipped, when the sink cannot listen.
    bool ready(benchmark::State& state) const {
        if (sink.port() > 0)
            return true;
        state.SkipWithError("no sink");
        return false;
    }
    QCoreApplication& application = app();
    Folder folder;
    Sink sink;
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

// The post of the container by the upload's HTTP client alone, as the
// upload asks it.
class ClientPoster : private Training::IHttpPostProgress {
public:
    ClientPoster(const std::string& container, const std::string& folder, int port) {
        m_request.url = "http://127.0.0.1:" + std::to_string(port) +
                        "/msgcenter/default.asp?RequestData=KZL001A&DataType=ZIP";
        m_request.contentType = "application/x-www-form-urlencoded";
        m_request.body = container;
        m_request.replyFile = folder + "/body.dat";
    }
    // True when the sink's 200 came.
    bool post() {
        const HttpPostResult result = m_client.post(m_request, *this);
        return result.outcome == HttpPostResult::Outcome::Answered && result.httpStatus == 200;
    }

private:
    void connected() override {}
    void bodySent(std::uint64_t) override {}

    Platform::CurlHttpClient m_client;
    HttpPost m_request;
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
    Uploader uploader(stage.folder.container, stage.folder.path.string(), stage.sink.port());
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
    const RawPoster raw(stage.folder.container, stage.sink.port());
    for (auto _ : state) {
        if (!raw.post()) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CONTAINER_BYTES));
}
BENCHMARK(BM_RawSocketSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

// The client's post and the raw send side by side: each iteration posts once
// and sends raw once, the order changing every time, so that a machine whose
// load changes weighs on both alike. "ratio" is the median of the post's
// time over the raw send's; "post_ms" and "raw_ms" are the medians of each.
void BM_UploadOverRawSend(benchmark::State& state) {
    const Stage stage;
    if (!stage.ready(state))
        return;
    ClientPoster client(stage.folder.container, stage.folder.path.string(), stage.sink.port());
    const RawPoster raw(stage.folder.container, stage.sink.port());
    // The client's module is loaded by its first post, which is not timed.
    if (!client.post()) {
        state.SkipWithError("the first post failed");
        return;
    }
    std::vector<double> ratios;
    std::vector<double> posts;
    std::vector<double> raws;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        Clock::duration took[2] = {};
        bool ok = true;
        for (int turn = 0; turn < 2; ++turn) {
            const bool uploading = (turn + ratios.size()) % 2 == 0;
            const auto start = Clock::now();
            ok = ok && (uploading ? client.post() : raw.post());
            took[uploading ? 0 : 1] = Clock::now() - start;
        }
        if (!ok) {
            state.SkipWithError("a post failed");
            break;
        }
        const double post = std::chrono::duration<double, std::milli>(took[0]).count();
        const double rawSend = std::chrono::duration<double, std::milli>(took[1]).count();
        ratios.push_back(post / rawSend);
        posts.push_back(post);
        raws.push_back(rawSend);
    }
    if (!ratios.empty()) {
        state.counters["ratio"] = median(ratios);
        state.counters["post_ms"] = median(posts);
        state.counters["raw_ms"] = median(raws);
    }
}
// Enough pairs that the median stands still on a busy machine.
BENCHMARK(BM_UploadOverRawSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(101);

} // namespace
