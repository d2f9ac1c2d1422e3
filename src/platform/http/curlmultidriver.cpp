/*
 * Drives one curl transfer by letting curl name the sockets and the time-out it waits for, and
 * entering it again when one of them is due. The callbacks start() registers only set notifiers
 * and the timer; these call step() from the event loop. step() lets curl work, takes the outcome
 * into m_done and m_result, then calls afterStep. m_inCurl is set while step() or finish() is
 * inside curl, so a nested step() turns back.
 */
#include "platform/http/curlmultidriver.h"

#include <QObject>
#include <QSocketDescriptor>
#include <QSocketNotifier>

#include <algorithm>
#include <climits>
#include <utility>

namespace Norvak::Platform {

CurlMultiDriver::CurlMultiDriver(std::function<void()> afterStep) : m_afterStep(std::move(afterStep)) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { step(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMultiDriver::~CurlMultiDriver() {
    finish();
}

bool CurlMultiDriver::start(CURL* easy) {
    m_multi = curl_multi_init();
    if (!m_multi)
        return false;
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMultiDriver::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMultiDriver::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    // curl asks for its first step through the timer.
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK)
        return false;
    // Set only once curl has taken the handle: after a refusal finish() finds it null and frees
    // the multi handle alone.
    m_easy = easy;
    return true;
}

void CurlMultiDriver::finish() {
    m_timer.stop();
    if (m_multi) {
        m_inCurl = true;
        if (m_easy)
            curl_multi_remove_handle(m_multi, m_easy);
        curl_multi_cleanup(m_multi);
        m_inCurl = false;
        m_multi = nullptr;
        m_easy = nullptr;
    }
    // Emptied after curl's cleanup, which may still call watch(). The notifiers are destroyed here
    // at once, so finish() must not run inside a notifier's signal.
    m_watches.clear();
    m_retired.clear();
}

int CurlMultiDriver::onSocket(CURL*, curl_socket_t fd, int what, void* driver, void*) {
    static_cast<CurlMultiDriver*>(driver)->watch(fd, what);
    return 0;
}

int CurlMultiDriver::onTimer(CURLM*, long timeoutMs, void* driver) {
    auto& self = *static_cast<CurlMultiDriver*>(driver);
    // A negative time-out means curl wants no timer. Zero still goes through the event loop, so
    // curl is not entered from its own callback.
    if (timeoutMs < 0)
        self.m_timer.stop();
    else
        self.m_timer.start(static_cast<int>(std::min<long>(timeoutMs, INT_MAX)));
    return 0;
}

void CurlMultiDriver::retire(std::unique_ptr<QSocketNotifier>& notifier) {
    if (!notifier)
        return;
    notifier->setEnabled(false);
    m_retired.push_back(std::move(notifier));
}

void CurlMultiDriver::watch(curl_socket_t fd, int what) {
    if (what == CURL_POLL_REMOVE) {
        // curl may close the socket and open another under the same number
        // before it returns: the old notifiers stop watching at once.
        const auto found = m_watches.find(fd);
        if (found != m_watches.end()) {
            retire(found->second.read);
            retire(found->second.write);
            m_watches.erase(found);
        }
        return;
    }
    // A first call for a socket makes an empty entry. CURL_POLL_INOUT turns both notifiers on; a
    // later CURL_POLL_IN only disables the write one, which stays for reuse.
    Watch& watch = m_watches[fd];
    const auto want = [&](std::unique_ptr<QSocketNotifier>& notifier, QSocketNotifier::Type type, bool on) {
        if (!notifier && on) {
            notifier = std::make_unique<QSocketNotifier>(fd, type);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this, fd, type] {
                step(fd, type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT);
            });
        }
        if (notifier)
            notifier->setEnabled(on);
    };
    want(watch.read, QSocketNotifier::Read, (what & CURL_POLL_IN) != 0);
    want(watch.write, QSocketNotifier::Write, (what & CURL_POLL_OUT) != 0);
}

void CurlMultiDriver::step(curl_socket_t fd, int events) {
    // Only a callback that ran the event loop could bring this here while
    // curl runs; curl is not entered twice.
    if (!m_multi || m_done || m_inCurl)
        return;
    int running = 0;
    m_inCurl = true;
    const CURLMcode stepped = curl_multi_socket_action(m_multi, fd, events, &running);
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            m_done = true;
            m_result = message->data.result;
        }
    }
    m_inCurl = false;
    // An error of the multi handle itself brings no message for the transfer, so it is made the
    // outcome; otherwise done() would stay false.
    if (stepped != CURLM_OK && !m_done) {
        m_done = true;
        m_result = CURLE_FAILED_INIT;
    }
    if (m_done)
        m_timer.stop();
    m_afterStep();
}

} // namespace Norvak::Platform
