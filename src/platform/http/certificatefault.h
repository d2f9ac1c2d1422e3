#pragma once
#include "exchange/httpclient.h"

#include <curl/curl.h>

#include <string_view>

namespace Norvak::Platform {

// What curl's check found wrong with a server's certificate that it refused
// (CURLE_PEER_FAILED_VERIFICATION): verifyResult is what
// CURLINFO_SSL_VERIFYRESULT gives for that transfer, curlError curl's
// message of it.
Training::HttpPostResult::CertificateFault certificateFault(long verifyResult, std::string_view curlError);

// OpenSSL's verdict on the server's chain, taken in the handshake. curl
// tells a refusal as a failed handshake (CURLE_SSL_CONNECT_ERROR) without
// the verdict when OpenSSL's check left an error of its own first, as a
// certificate whose signature does not match does.
class ChainVerdict {
public:
    // Sets the transfer up to take the verdict; false when curl refused.
    // Nothing is taken where curl checks through another TLS library.
    bool watch(CURL* easy);
    // The first fault OpenSSL found (an X509_V_ERR_* number), or 0 (X509_V_OK)
    // when it found none or was not asked.
    long fault() const { return m_fault; }

private:
    static CURLcode onContext(CURL*, void* context, void* self);
    long m_fault = 0;
};

} // namespace Norvak::Platform
