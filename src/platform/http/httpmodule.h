#pragma once
// What the program and its HTTP module agree on. The module holds the
// upload's client over libcurl and is loaded only when an upload first needs
// it, so that a start maps no HTTP library; both are built together, and a
// module of another build is refused by the name of its entry.
#include "exchange/httpclient.h"

#include <functional>
#include <string>

namespace Norvak::Platform {

struct HttpModuleOptions {
    // A file of the CA certificates to trust instead of the system's; empty
    // for the system's.
    std::string caBundle;
    // Runs first on each thread on which a post asks the system's proxy
    // configuration and name lookup, when it is set: the tests point that
    // thread's resolver at a name server of their own.
    std::function<void()> lookupThreadSetUp;
};

// The module's file name (ProgramFiles says in which folder).
inline constexpr const char* HTTP_MODULE_FILE = "kelvadozolt-http.so";
// Its entry: makes a client with these options; the caller owns it. The
// number goes up whenever what the two sides share changes.
inline constexpr const char* HTTP_MODULE_ENTRY = "zolt_http_client_5";
using HttpModuleEntry = Training::IHttpClient* (*)(const HttpModuleOptions& options);

} // namespace Norvak::Platform
