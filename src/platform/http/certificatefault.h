#pragma once
#include "exchange/httpclient.h"

#include <curl/curl.h>
#include <openssl/types.h>

#include <string_view>

namespace Norvak::Platform {

// What curl's check found wrong with a certificate that it refused, a
// server's or an HTTPS proxy's: verifyResult is what
// CURLINFO_SSL_VERIFYRESULT (CURLINFO_PROXY_SSL_VERIFYRESULT for the
// proxy's) gives for that transfer, or OpenSSL's verdict where curl told a
// failed handshake; curlError is curl's message of it.
Training::HttpPostResult::CertificateFault certificateFault(long verifyResult, std::string_view curlError);

// OpenSSL's verdict on the chains of a transfer: an HTTPS proxy's, then
// the server's, taken in each handshake. curl tells a refusal as a failed
// handshake (CURLE_SSL_CONNECT_ERROR) without the verdict when OpenSSL's
// check left an error of its own first, as a certificate whose signature
// does not match does.
class ChainVerdict {
public:
    // Sets the transfer up to take the verdict; false when curl refused.
    // Nothing is taken where curl checks through another TLS library.
    bool watch(CURL* easy);
    // The first fault OpenSSL found (an X509_V_ERR_* number), or 0 (X509_V_OK)
    // when it found none or was not asked. A refused chain ends the
    // transfer: the fault is that of the last chain checked.
    long fault() const { return m_fault; }
    // How many peers' chains were checked, passed or not: one for the
    // proxy's alone, two once the server's came through an HTTPS proxy.
    int chains() const { return m_chains; }

private:
    static CURLcode onContext(CURL*, void* context, void* self);
    static int onVerify(int passed, X509_STORE_CTX* store);
    long m_fault = 0;
    int m_chains = 0;
    // The context of the last chain checked: each handshake has its own.
    const void* m_context = nullptr;
};

} // namespace Norvak::Platform
