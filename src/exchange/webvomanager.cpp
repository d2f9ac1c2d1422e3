#include "exchange/webvomanager.h"

#include "exchange/httpclient.h"
#include "exchange/webvosecret.h"
#include "managers/exchangeevents.h"
#include "storage/temporaryfile.h"
#include "toolkit/debugtrace.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"
#include "toolkit/valueevent.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace Norvak::Training {

namespace fs = std::filesystem;
using SwToolkit::StringManager;
using SwToolkit::TValueEvent;
using SwToolkit::TValueEventObserverProxy;

namespace {

constexpr const char* MESSAGE_NAME = "KZL001A";
constexpr const char* SERVICE_PATH = "/msgcenter/default.asp";
constexpr const char* CONTENT_TYPE = "application/x-www-form-urlencoded";
constexpr const char* REQUEST_FILE = "RequestData.xml";
constexpr const char* REPLY_BODY_FILE = "body.dat";
// One "Sending" line per part of the body this large.
constexpr std::uint64_t PART_BYTES = 64 * 1024;
constexpr std::uint64_t MAX_REPLY_BYTES = 1024 * 1024;

enum ReplyCode { CODE_TRANSFERRED = 0, CODE_LOGIN_INVALID = 4, CODE_NO_CODE = -100 };

void status(const std::string& text, bool enableSend) {
    TValueEvent<ConnectionStatusData> event(ConnectionStatusData{text, enableSend});
}

template <class... A> void failure(int reasonId, const A&... args) {
    status(StringManager::getString(TEXT_SEND_FAILED) + "\n" + StringManager::getString(reasonId, args...),
           true);
}

// A folder of mode 0700 of this request's own inside the data folder,
// removed with everything in it when the request ends, whichever way; after
// a kill, by the next start.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& dataFolder) {
        std::string path;
        if (!dataFolder.empty() &&
            Storage::TemporaryFile::createFolder((fs::path(dataFolder) / "webvo").string(), path, 0700))
            m_path = path;
    }
    ~WorkFolder() {
        if (m_path.empty())
            return;
        std::error_code error;
        fs::remove_all(m_path, error);
        if (error)
            DebugTrace() << "Upload work folder not removed: " << m_path.c_str() << "\n";
        Storage::TemporaryFile::release(m_path.string());
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool made() const { return !m_path.empty(); }
    std::string file(const char* name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

} // namespace

class WebvoManagerImp final : private IHttpPostProgress {
public:
    WebvoManagerImp()
        : m_sendLogObserver(this, &WebvoManagerImp::onSendLog),
          m_errMsgObserver(this, &WebvoManagerImp::onErrMsg),
          m_abortObserver(this, &WebvoManagerImp::onAbort) {}

    void setUp(std::unique_ptr<IHttpClient> client, const WebvoSettings& settings,
               const std::string& dataFolder) {
        m_http = std::move(client);
        m_baseUrl = WebvoManager::buildBaseUrl(settings.host);
        m_timeout = std::chrono::seconds(boundedTimeoutSeconds(settings.timeoutSeconds));
        m_dataFolder = dataFolder;
    }

    bool holdsCredentials() const { return !m_userName.empty() || !m_password.empty(); }

private:
    void onSendLog(const TValueEvent<SendLogToWebvoData>& e) {
        // One upload at a time; the dialog keeps Send disabled meanwhile.
        if (m_http && m_http->busy())
            return;
        m_userName = e.value.userName;
        m_password = e.value.password;
        sendLog(e.value.log);
        wipeString(m_userName);
        wipeString(m_password);
    }

    void sendLog(const std::shared_ptr<TrainingLog>& log) {
        if (!m_http || m_baseUrl.empty()) {
            failure(TEXT_NO_ADDRESS);
            return;
        }
        const WorkFolder work(m_dataFolder);
        if (!work.made()) {
            failure(TEXT_WORK_FILES);
            return;
        }
        // The message and its container are made in memory: the credentials
        // never reach a file, whatever becomes of the program meanwhile.
        HttpPost post;
        post.body = makeContainer(log, work.file(REQUEST_FILE));
        if (post.body.empty()) {
            failure(TEXT_MESSAGE_NOT_WRITTEN);
            return;
        }
        post.replyFile = work.file(REPLY_BODY_FILE);
        postRequest(post);
        // The container opens to the message with the shared password.
        wipeString(post.body);
    }

    // The request's container; empty when it cannot be made. Each copy of the
    // credentials made for the request is wiped before it goes.
    std::string makeContainer(const std::shared_ptr<TrainingLog>& log, const std::string& requestFile) {
        std::string container;
        CreateXMLLogFileData request{log,  requestFile, MESSAGE_NAME, {},        true,
                                     true, m_userName,  m_password,   &container};
        {
            TValueEvent<CreateXMLLogFileData> create(request);
            wipeString(create.value.userName);
            wipeString(create.value.password);
        }
        wipeString(request.userName);
        wipeString(request.password);
        return container;
    }

    void postRequest(HttpPost& post) {
        post.url = m_baseUrl + "?RequestData=" + MESSAGE_NAME + "&DataType=ZIP";
        post.contentType = CONTENT_TYPE;
        post.timeout = m_timeout;
        // However the bytes trickle, the whole exchange ends within a few
        // time-outs of the user's setting.
        post.totalTimeout = m_timeout * WebvoManager::TOTAL_TIMEOUTS;
        post.maxReplyBytes = MAX_REPLY_BYTES;
        m_partsShown = 0;
        status(StringManager::getString(TEXT_CONNECTING), false);
        showOutcome(m_http->post(post, *this), post.replyFile);
    }

    void showOutcome(const HttpPostResult& result, const std::string& replyFile) {
        switch (result.outcome) {
        case HttpPostResult::Outcome::Answered:
            showAnswer(result.httpStatus, replyFile);
            return;
        case HttpPostResult::Outcome::NetworkFailed:
            DebugTrace() << "Upload failed: " << result.networkError << " " << result.networkErrorText.c_str()
                         << "\n";
            status(std::to_string(result.networkError) + ": " +
                       StringManager::getString(TEXT_CONNECTION_FAILED),
                   true);
            return;
        case HttpPostResult::Outcome::Failed:
            break;
        }
        // What the network side said, the status of a proxy's refusal among
        // it, is for the trace; the line says what happened and who did it.
        DebugTrace() << "Upload failed: " << static_cast<int>(result.failure) << " " << result.httpStatus
                     << " " << result.networkErrorText.c_str() << "\n";
        // The user may have several proxies: the line names the one taken.
        if (result.failure == HttpPostResult::Failure::ProxyUntrusted) {
            failure(certificateReason(result.certificateFault),
                    StringManager::getString(TEXT_THE_PROXY, result.proxy));
            return;
        }
        if (result.failure == HttpPostResult::Failure::ProxyUnreadable) {
            failure(unreadableReason(result.proxyAddressFault), result.proxy);
            return;
        }
        if (HttpPostResult::isProxyFailure(result.failure)) {
            failure(reasonOf(result.failure), result.proxy);
            return;
        }
        switch (result.failure) {
        case HttpPostResult::Failure::UntrustedServer:
            failure(certificateReason(result.certificateFault), result.host);
            return;
        // A proxy on the way may be what is silent, or whoever was asked
        // for the way.
        case HttpPostResult::Failure::TimedOut:
            if (result.silent == HttpPostResult::Silent::ProxyConfiguration) {
                if (result.proxyConfiguration.empty())
                    failure(TEXT_PROXY_CONFIGURATION_SILENT);
                else
                    failure(TEXT_PROXY_CONFIGURATION_AT_SILENT, result.proxyConfiguration);
                return;
            }
            if (result.silent == HttpPostResult::Silent::ProxyName) {
                failure(TEXT_PROXY_NAME_SILENT, result.proxy);
                return;
            }
            if (!result.proxy.empty()) {
                failure(TEXT_TIMED_OUT_THROUGH_PROXY, result.proxy);
                return;
            }
            failure(reasonOf(result.failure));
            return;
        case HttpPostResult::Failure::Unavailable:
            failure(TEXT_CLIENT_UNAVAILABLE, result.networkErrorText);
            return;
        default:
            failure(reasonOf(result.failure));
            return;
        }
    }

    static int certificateReason(HttpPostResult::CertificateFault fault) {
        switch (fault) {
        case HttpPostResult::CertificateFault::Expired:
            return TEXT_CERTIFICATE_EXPIRED;
        case HttpPostResult::CertificateFault::NotYetValid:
            return TEXT_CERTIFICATE_NOT_YET_VALID;
        case HttpPostResult::CertificateFault::SelfSigned:
            return TEXT_CERTIFICATE_SELF_SIGNED;
        case HttpPostResult::CertificateFault::UnknownIssuer:
            return TEXT_CERTIFICATE_UNKNOWN_ISSUER;
        case HttpPostResult::CertificateFault::OtherName:
            return TEXT_CERTIFICATE_OTHER_NAME;
        case HttpPostResult::CertificateFault::None:
        case HttpPostResult::CertificateFault::Other:
            break;
        }
        return TEXT_CERTIFICATE_UNTRUSTED;
    }

    // The hint on how a user name or password is written goes only where
    // it is what keeps the address from being read.
    static int unreadableReason(HttpPostResult::ProxyAddressFault fault) {
        switch (fault) {
        case HttpPostResult::ProxyAddressFault::UserOrPassword:
            return TEXT_PROXY_UNREADABLE;
        case HttpPostResult::ProxyAddressFault::Port:
            return TEXT_PROXY_PORT_UNREADABLE;
        case HttpPostResult::ProxyAddressFault::Blank:
            return TEXT_PROXY_BLANK;
        case HttpPostResult::ProxyAddressFault::BlankInSignIn:
            return TEXT_PROXY_SIGN_IN_BLANK;
        case HttpPostResult::ProxyAddressFault::None:
        case HttpPostResult::ProxyAddressFault::Other:
            break;
        }
        return TEXT_PROXY_ADDRESS_UNREADABLE;
    }

    static int reasonOf(HttpPostResult::Failure failure) {
        switch (failure) {
        case HttpPostResult::Failure::BadAddress:
            return TEXT_BAD_ADDRESS;
        case HttpPostResult::Failure::TimedOut:
            return TEXT_TIMED_OUT;
        case HttpPostResult::Failure::ProxySignIn:
            return TEXT_PROXY_SIGN_IN;
        case HttpPostResult::Failure::ProxySignInRefused:
            return TEXT_PROXY_SIGN_IN_REFUSED;
        case HttpPostResult::Failure::ProxyFailed:
            return TEXT_PROXY_FAILED;
        case HttpPostResult::Failure::ProxyUnknown:
            return TEXT_PROXY_UNKNOWN;
        case HttpPostResult::Failure::ProxiesUnreached:
            return TEXT_PROXIES_UNREACHED;
        case HttpPostResult::Failure::WaysUnreached:
            return TEXT_WAYS_UNREACHED;
        case HttpPostResult::Failure::ProxyRefused:
            return TEXT_PROXY_REFUSED;
        case HttpPostResult::Failure::ProxyUnusable:
            return TEXT_PROXY_UNUSABLE;
        case HttpPostResult::Failure::ReplyTooLarge:
            return TEXT_REPLY_TOO_LARGE;
        case HttpPostResult::Failure::ReplyMalformed:
            return TEXT_REPLY_MALFORMED;
        case HttpPostResult::Failure::NoReply:
            return TEXT_NO_HTTP_REPLY;
        case HttpPostResult::Failure::NotHttp:
            return TEXT_NOT_HTTP;
        case HttpPostResult::Failure::ReplyCutShort:
            return TEXT_REPLY_CUT_SHORT;
        case HttpPostResult::Failure::Aborted:
            return TEXT_UPLOAD_STOPPED;
        // Told with what they name, before.
        case HttpPostResult::Failure::UntrustedServer:
        case HttpPostResult::Failure::ProxyUntrusted:
        case HttpPostResult::Failure::ProxyUnreadable:
        case HttpPostResult::Failure::Unavailable:
        case HttpPostResult::Failure::Busy:
        case HttpPostResult::Failure::ReplyUnwritable:
        case HttpPostResult::Failure::None:
            break;
        }
        return TEXT_WORK_FILES;
    }

    void showAnswer(int httpStatus, const std::string& replyFile) {
        // No redirect is followed and no sign-in of the server's own is
        // given; an interim or "not modified" status answers no upload.
        switch (httpStatus) {
        case 301:
        case 302:
        case 303:
        case 307:
        case 308:
            failure(TEXT_REDIRECTED, httpStatus);
            return;
        case 401:
        case 407:
            failure(TEXT_SIGN_IN_ASKED, httpStatus);
            return;
        default:
            break;
        }
        if (httpStatus < 200 || (httpStatus >= 300 && httpStatus <= 399)) {
            failure(TEXT_NOT_A_REPLY, httpStatus);
            return;
        }
        std::error_code error;
        m_answerStatus = httpStatus;
        m_answerEmpty = fs::file_size(replyFile, error) == 0 && !error;
        m_awaitingReply = true;
        { TValueEvent<CheckErrorsData> check(CheckErrorsData{replyFile, true}); }
        // Nobody read the reply: it counts as one without a code.
        if (m_awaitingReply)
            onErrMsgCode(CODE_NO_CODE, " ");
        m_awaitingReply = false;
    }

    // Why an answer without a code failed, when the reply gave no text.
    int noReplyReason() const {
        if (m_answerEmpty)
            return TEXT_NO_REPLY;
        return m_answerStatus >= 200 && m_answerStatus <= 299 ? TEXT_REPLY_UNREADABLE : TEXT_ERROR_ANSWER;
    }

    void connected() override { status(StringManager::getString(TEXT_CONNECTED), false); }

    void bodySent(std::uint64_t bytesSent) override {
        const std::uint64_t parts = (bytesSent + PART_BYTES - 1) / PART_BYTES;
        if (parts <= m_partsShown)
            return;
        // The text is fetched once however many parts went out at a time.
        const std::string text = StringManager::getString(TEXT_SENDING);
        for (; m_partsShown < parts; ++m_partsShown)
            status(text, false);
    }

    void onErrMsg(const TValueEvent<WebvoErrMsg>& e) {
        // Only the reply of the post under way ends it.
        if (m_awaitingReply)
            onErrMsgCode(e.value.code, e.value.text);
    }

    void onErrMsgCode(int code, const std::string& text) {
        m_awaitingReply = false;
        switch (code) {
        case CODE_TRANSFERRED:
            // A log once transferred is not sent again from the same dialog.
            status(StringManager::getString(TEXT_TRANSFERRED), false);
            break;
        case CODE_LOGIN_INVALID:
            status(StringManager::getString(TEXT_LOGIN_INVALID), true);
            break;
        case CODE_NO_CODE:
            // A reply without texts (an empty body, an error page) says
            // what came instead of leaving a blank line.
            if (text.find_first_not_of(" \t\r\n") == std::string::npos)
                failure(noReplyReason(), m_answerStatus);
            else
                status(StringManager::getString(TEXT_SEND_FAILED) + "\n" + text, true);
            break;
        default:
            status({}, true);
            break;
        }
    }

    void onAbort(const TValueEvent<AbortWebvoUploadData>&) {
        if (m_http)
            m_http->abort();
    }

    // Subscribed in this order, unsubscribed in the reverse one.
    TValueEventObserverProxy<WebvoManagerImp, TValueEvent<SendLogToWebvoData>> m_sendLogObserver;
    TValueEventObserverProxy<WebvoManagerImp, TValueEvent<WebvoErrMsg>> m_errMsgObserver;
    TValueEventObserverProxy<WebvoManagerImp, TValueEvent<AbortWebvoUploadData>> m_abortObserver;
    std::unique_ptr<IHttpClient> m_http;
    std::string m_baseUrl;
    std::string m_dataFolder;
    std::chrono::milliseconds m_timeout{60000};
    // Of the request under way only; wiped when it ends.
    std::string m_userName;
    std::string m_password;
    std::uint64_t m_partsShown = 0;
    bool m_awaitingReply = false;
    // The HTTP status of the answer being read, and whether its body was empty.
    int m_answerStatus = 0;
    bool m_answerEmpty = false;
};

WebvoManager::WebvoManager() : m_pimpl(std::make_unique<WebvoManagerImp>()) {}

WebvoManager::~WebvoManager() = default;

void WebvoManager::setUp(std::unique_ptr<IHttpClient> client, const WebvoSettings& settings,
                         const std::string& dataFolder) {
    m_pimpl->setUp(std::move(client), settings, dataFolder);
}

bool WebvoManager::holdsCredentials() const {
    return m_pimpl->holdsCredentials();
}

namespace {

// Whether the setting starts with a scheme: a name and a colon that no port
// follows. "http:/host" names one too, and is then no address the client
// takes, rather than a host named "http".
bool namesScheme(const std::string& host) {
    const std::size_t colon = host.find(':');
    const auto schemeChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    };
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(host[0])) ||
        !std::all_of(host.begin(), host.begin() + static_cast<std::ptrdiff_t>(colon), schemeChar))
        return false;
    return colon + 1 < host.size() && !std::isdigit(static_cast<unsigned char>(host[colon + 1]));
}

} // namespace

std::string WebvoManager::buildBaseUrl(const std::string& host) {
    const std::size_t begin = host.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    std::string base = host.substr(begin, host.find_last_not_of(" \t") - begin + 1);
    // Trailing slashes go, but not those of a scheme's "//".
    while (!base.empty() && base.back() == '/' && !base.ends_with("://"))
        base.pop_back();
    if (base.empty())
        return {};
    // Plain http only when the setting says so.
    if (!namesScheme(base))
        base = "https://" + base;
    return base + SERVICE_PATH;
}

} // namespace Norvak::Training
