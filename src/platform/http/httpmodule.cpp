// The entry of the HTTP module: the one symbol it shows.
#include "platform/http/httpmodule.h"

#include "platform/http/curlpostclient.h"

#include <new>
#include <string_view>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) Norvak::Training::IHttpClient*
zolt_http_client_5(const Norvak::Platform::HttpModuleOptions& options) {
    return new (std::nothrow) Norvak::Platform::CurlPostClient(options);
}

// The program looks for this entry by the name and type it knows.
static_assert(std::string_view(Norvak::Platform::HTTP_MODULE_ENTRY) == "zolt_http_client_5");
static_assert(std::is_same_v<decltype(&zolt_http_client_5), Norvak::Platform::HttpModuleEntry>);
