#pragma once
#include <curl/curl.h>

#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace Norvak::Platform {

// Runs one curl transfer on the calling thread's event loop: socket
// notifiers watch curl's sockets and a timer stands for curl's, so the
// windows keep working while it runs. curl is called from here only, never
// from inside one of its own callbacks. Once finished, nothing of the
// transfer is left: no handle, no connection, no notifier.
class CurlMultiDriver {
public:
    // afterStep runs after each step of curl's, outside curl.
    explicit CurlMultiDriver(std::function<void()> afterStep);
    // Finishes what is still under way.
    ~CurlMultiDriver();
    CurlMultiDriver(const CurlMultiDriver&) = delete;
    CurlMultiDriver& operator=(const CurlMultiDriver&) = delete;

    // Starts the transfer of this easy handle, which the caller keeps and
    // frees after finish(); false when curl refuses it.
    bool start(CURL* easy);
    // True once curl has ended the transfer; result() is then its outcome.
    bool done() const { return m_done; }
    CURLcode result() const { return m_result; }
    // Ends the transfer, done or not: the handle leaves the multi handle,
    // which closes its connection, the multi handle is freed and every
    // notifier goes.
    void finish();

private:
    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    static int onSocket(CURL* easy, curl_socket_t fd, int what, void* driver, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* driver);
    void watch(curl_socket_t fd, int what);
    void retire(std::unique_ptr<QSocketNotifier>& notifier);
    void step(curl_socket_t fd, int events);

    std::function<void()> m_afterStep;
    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    std::map<curl_socket_t, Watch> m_watches;
    // Notifiers curl no longer wants, disabled; one may be the sender whose
    // signal is being handled, so they go only when the transfer is finished.
    std::vector<std::unique_ptr<QSocketNotifier>> m_retired;
    QTimer m_timer;
    bool m_inCurl = false;
    bool m_done = false;
    CURLcode m_result = CURLE_OK;
};

} // namespace Norvak::Platform
