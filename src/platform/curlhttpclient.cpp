#include "platform/curlhttpclient.h"

#include "platform/programfiles.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

#include <utility>

namespace Norvak::Platform {

using Training::HttpPost;
using Training::HttpPostResult;

CurlHttpClient::CurlHttpClient(std::string caBundle)
    : CurlHttpClient(HttpModuleOptions{std::move(caBundle), {}}, moduleOfProgram()) {}

CurlHttpClient::CurlHttpClient(HttpModuleOptions options, std::string moduleFile)
    : m_options(std::move(options)), m_moduleFile(std::move(moduleFile)) {}

// The module stays loaded once it is: the client's code lives in it.
CurlHttpClient::~CurlHttpClient() = default;

std::string CurlHttpClient::moduleOfProgram() {
    const QString folder = ProgramFiles::programFolder();
    if (folder.isEmpty())
        return {};
    return QFile::encodeName(ProgramFiles::httpModuleFile(folder)).toStdString();
}

Training::IHttpClient* CurlHttpClient::loaded(std::string& reason) {
    if (m_client)
        return m_client.get();
    if (m_moduleFile.empty()) {
        reason = "the program's folder is not known";
        return nullptr;
    }
    const QString file = QFile::decodeName(m_moduleFile.c_str());
    if (!QFileInfo::exists(file)) {
        reason = SwToolkit::StringManager::getString(TEXT_NOT_THERE, m_moduleFile);
        return nullptr;
    }
    // Code another user could have put in the module's way never runs.
    if (const QString why = ProgramFiles::refusal(file); !why.isEmpty()) {
        reason = SwToolkit::StringManager::getString(TEXT_NOT_USED, m_moduleFile, why.toStdString());
        return nullptr;
    }
    // A path with a slash is opened as it stands, never searched for.
    void* module = ::dlopen(m_moduleFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        reason = why ? why : m_moduleFile + ": not loaded";
        return nullptr;
    }
    const auto entry = reinterpret_cast<HttpModuleEntry>(::dlsym(module, HTTP_MODULE_ENTRY));
    if (!entry) {
        ::dlclose(module);
        reason = m_moduleFile + ": not a module of this program's build";
        return nullptr;
    }
    m_client.reset(entry(m_options));
    if (!m_client)
        reason = m_moduleFile + ": no client could be made";
    return m_client.get();
}

HttpPostResult CurlHttpClient::post(const HttpPost& request, Training::IHttpPostProgress& progress) {
    std::string reason;
    Training::IHttpClient* client = loaded(reason);
    if (client)
        return client->post(request, progress);
    HttpPostResult result;
    result.outcome = HttpPostResult::Outcome::Failed;
    result.failure = HttpPostResult::Failure::Unavailable;
    result.networkErrorText = reason;
    return result;
}

bool CurlHttpClient::busy() const {
    return m_client && m_client->busy();
}

void CurlHttpClient::abort() {
    if (m_client)
        m_client->abort();
}

} // namespace Norvak::Platform
