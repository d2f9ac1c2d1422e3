#pragma once
#include "exchange/httpclient.h"

#include <string_view>

namespace Norvak::Platform {

// What curl's check found wrong with a server's certificate that it refused
// (CURLE_PEER_FAILED_VERIFICATION): verifyResult is what
// CURLINFO_SSL_VERIFYRESULT gives for that transfer, curlError curl's
// message of it.
Training::HttpPostResult::CertificateFault certificateFault(long verifyResult, std::string_view curlError);

} // namespace Norvak::Platform
