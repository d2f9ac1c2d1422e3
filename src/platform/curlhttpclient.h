#pragma once
#include "exchange/httpclient.h"
#include "platform/http/httpmodule.h"

#include <memory>
#include <string>
#include <vector>

namespace Norvak::Platform {

// The upload's HTTP client over libcurl (CurlPostClient, which says what a
// post does). libcurl and the client over it stand in a module of their own
// beside the program or where it is installed (ProgramFiles), loaded when a
// post first needs it, as Qt loads its TLS back end: a start maps no HTTP
// library. The module is found by the program's own place on the disk,
// never by the working folder or a variable of the environment, and loaded
// only when ProgramFiles::refusal finds nothing against it. A module that
// is not there (naming each place looked at), is refused or cannot be
// loaded fails each post as Unavailable, with the reason.
class CurlHttpClient final : public Training::IHttpClient {
public:
    // caBundle: a file of the CA certificates to trust instead of the
    // system's; empty for the system's.
    explicit CurlHttpClient(std::string caBundle = {});
    // With other options, and the module from another file.
    CurlHttpClient(HttpModuleOptions options, std::string moduleFile);
    // The module from the first of `modulePlaces` that is there.
    CurlHttpClient(HttpModuleOptions options, std::vector<std::string> modulePlaces);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    Training::HttpPostResult post(const Training::HttpPost& request,
                                  Training::IHttpPostProgress& progress) override;
    bool busy() const override;
    void abort() override;

    // Where the running program looks for its module, in order; none when
    // the program's folder cannot be told.
    static std::vector<std::string> modulePlacesOfProgram();

private:
    // The client in the module, loaded on the first call; empty with the
    // reason when the module cannot be loaded.
    Training::IHttpClient* loaded(std::string& reason);

    HttpModuleOptions m_options;
    std::vector<std::string> m_modulePlaces;
    std::unique_ptr<Training::IHttpClient> m_client;
};

} // namespace Norvak::Platform
