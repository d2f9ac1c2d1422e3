/*
 * Passes posts on to a client that lives in a separately loaded module. The constructors only note
 * the options and the places to look; the first post finds, checks and opens the module, and later
 * posts use the client it made. A failed load leaves no client behind, so the next post tries
 * again from the start.
 */
#include "platform/curlhttpclient.h"

#include "platform/accounts.h"
#include "platform/programfiles.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <dlfcn.h>

#include <utility>
#include <vector>

namespace Norvak::Platform {

using Training::HttpPost;
using Training::HttpPostResult;

CurlHttpClient::CurlHttpClient(std::string caBundle)
    : CurlHttpClient(HttpModuleOptions{std::move(caBundle), {}}, modulePlacesOfProgram()) {}

// An empty moduleFile becomes an empty list, not a list with one empty path, so that a post fails
// with the reason for having no places.
CurlHttpClient::CurlHttpClient(HttpModuleOptions options, std::string moduleFile)
    : CurlHttpClient(std::move(options),
                     moduleFile.empty() ? std::vector<std::string>{} : std::vector{std::move(moduleFile)}) {}

CurlHttpClient::CurlHttpClient(HttpModuleOptions options, std::vector<std::string> modulePlaces)
    : m_options(std::move(options)), m_modulePlaces(std::move(modulePlaces)) {}

// The module stays loaded once it is: the client's code lives in it.
CurlHttpClient::~CurlHttpClient() = default;

// The places are kept as encoded bytes, the form dlopen takes; loaded() decodes them again for
// ProgramFiles.
std::vector<std::string> CurlHttpClient::modulePlacesOfProgram() {
    const QString folder = ProgramFiles::programFolder();
    std::vector<std::string> places;
    if (!folder.isEmpty()) {
        for (const QString& place : ProgramFiles::httpModulePlaces(folder))
            places.push_back(QFile::encodeName(place).toStdString());
    }
    return places;
}

Training::IHttpClient* CurlHttpClient::loaded(std::string& reason) {
    if (m_client)
        return m_client.get();
    if (m_modulePlaces.empty()) {
        reason = "the program's folder is not known";
        return nullptr;
    }
    QStringList places;
    for (const std::string& place : m_modulePlaces)
        places.push_back(QFile::decodeName(place.c_str()));
    // One that is there but may not be looked at is taken, for its refusal
    // to tell why.
    const QString there = ProgramFiles::firstThere(places);
    if (there.isEmpty()) {
        reason = ProgramFiles::notThere(places).toStdString();
        return nullptr;
    }
    const std::string moduleFile = QFile::encodeName(there).toStdString();
    // Code another user could have put in the module's way never runs.
    Accounts::Look look;
    // Must stay ahead of dlopen, which runs the module's initialisers before it returns.
    if (const QString why = ProgramFiles::refusal(there, look); !why.isEmpty()) {
        reason = SwToolkit::StringManager::getString(TEXT_NOT_USED, moduleFile, why.toStdString());
        return nullptr;
    }
    // A path with a slash is opened as it stands, never searched for.
    void* module = ::dlopen(moduleFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW has the module's functions resolved by now, so one that is missing shows up here
    // and not in the middle of a post.
    if (!module) {
        const char* why = ::dlerror();
        // dlerror may return null, from which no string can be made.
        reason = why ? why : moduleFile + ": not loaded";
        return nullptr;
    }
    const auto entry = reinterpret_cast<HttpModuleEntry>(::dlsym(module, HTTP_MODULE_ENTRY));
    // The module can be closed here because nothing made by its code exists yet.
    if (!entry) {
        ::dlclose(module);
        reason = moduleFile + ": not a module of this program's build";
        return nullptr;
    }
    // m_client owns what the entry returns; a null from it leaves m_client empty.
    m_client.reset(entry(m_options));
    if (!m_client)
        reason = moduleFile + ": no client could be made";
    return m_client.get();
}

HttpPostResult CurlHttpClient::post(const HttpPost& request, Training::IHttpPostProgress& progress) {
    std::string reason;
    Training::IHttpClient* client = loaded(reason);
    if (client)
        return client->post(request, progress);
    // Nothing was sent and progress was never called; the reason from loaded() travels as the
    // network error text.
    HttpPostResult result;
    result.outcome = HttpPostResult::Outcome::Failed;
    result.failure = HttpPostResult::Failure::Unavailable;
    result.networkErrorText = reason;
    return result;
}

// Before a module is loaded no post can be running in it, so asking does not load one.
bool CurlHttpClient::busy() const {
    return m_client && m_client->busy();
}

// Without a client this does nothing, and the call is not remembered for a later post.
void CurlHttpClient::abort() {
    if (m_client)
        m_client->abort();
}

} // namespace Norvak::Platform
