/*
 * Runs one post at a time: opens the reply file, hands it with the request to a CurlPostExchange
 * on the stack, and returns its result. m_exchange points at that exchange only while run() is
 * under way, which is how busy() and abort() reach it.
 */
#include "platform/http/curlpostclient.h"

#include "platform/http/curlpostexchange.h"

#include <curl/curl.h>

#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include <mutex>
#include <utility>

namespace Norvak::Platform {

using Training::HttpPost;
using Training::HttpPostResult;
using Outcome = HttpPostResult::Outcome;
using Failure = HttpPostResult::Failure;

namespace {

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlPostClient::CurlPostClient(HttpModuleOptions options) : m_options(std::move(options)) {
    initialiseCurl();
}

CurlPostClient::~CurlPostClient() = default;

bool CurlPostClient::busy() const {
    return m_exchange != nullptr;
}

void CurlPostClient::abort() {
    if (m_exchange)
        m_exchange->abort();
}

HttpPostResult CurlPostClient::post(const HttpPost& request, Training::IHttpPostProgress& progress) {
    // Checked before the file is opened, so a post made while another runs truncates nothing.
    if (m_exchange)
        return CurlPostExchange::failed(Failure::Busy);
    QFile replyFile(QString::fromStdString(request.replyFile));
    if (!replyFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return CurlPostExchange::failed(Failure::ReplyUnwritable);
    // curl copies the body into its upload buffer, which it frees but does
    // not wipe: that copy of the container is beyond the caller's reach.
    CurlPostExchange exchange(request, replyFile, progress, m_options);
    m_exchange = &exchange;
    HttpPostResult result = exchange.run();
    m_exchange = nullptr;
    // Closing flushes what is still buffered, so a failed write may show only now. It replaces an
    // answer alone; an exchange that failed keeps its own reason.
    replyFile.close();
    if (result.outcome == Outcome::Answered && replyFile.error() != QFileDevice::NoError)
        return CurlPostExchange::failed(Failure::ReplyUnwritable);
    return result;
}

} // namespace Norvak::Platform
