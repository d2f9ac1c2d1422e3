#include "platform/http/certificatefault.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <string_view>

namespace Norvak::Platform {

using Fault = Training::HttpPostResult::CertificateFault;

namespace {

// The number is OpenSSL's verdict, and its context an OpenSSL one, only
// where curl checks through OpenSSL.
bool curlUsesOpenSsl() {
    static const bool openSsl = [] {
        const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
        return version && version->ssl_version &&
               std::string_view(version->ssl_version).starts_with("OpenSSL");
    }();
    return openSsl;
}

// Where a context keeps the verdict it is taken for.
int verdictIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

} // namespace

Fault certificateFault(long verifyResult, std::string_view curlError) {
    if (!curlUsesOpenSsl())
        return Fault::Other;
    switch (verifyResult) {
    case X509_V_ERR_UNSPECIFIED:
        // curl checks the name itself once OpenSSL has passed the chain, and
        // when the name fails it has not yet taken OpenSSL's verdict: the
        // result is still the 1 it starts from. OpenSSL's own 1 names
        // nothing, and curl's message tells the two apart.
        return curlError.find("host name") != std::string_view::npos ? Fault::OtherName : Fault::Other;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return Fault::OtherName;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return Fault::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return Fault::NotYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return Fault::SelfSigned;
    // No issuer the client trusts: none at all, or a chain that ends in a
    // CA of its own.
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return Fault::UnknownIssuer;
    default:
        return Fault::Other;
    }
}

bool ChainVerdict::watch(CURL* easy) {
    if (!curlUsesOpenSsl() || verdictIndex() < 0)
        return true;
    return curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &ChainVerdict::onContext) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
}

// curl calls it with each connection's own context, the proxy's among
// them, once its own settings are made and before the handshake: the check
// keeps the mode curl gave it.
CURLcode ChainVerdict::onContext(CURL*, void* context, void* self) {
    auto* ctx = static_cast<SSL_CTX*>(context);
    // A check of curl's own is left alone.
    if (SSL_CTX_get_verify_callback(ctx) || !SSL_CTX_set_ex_data(ctx, verdictIndex(), self))
        return CURLE_OK;
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), &ChainVerdict::onVerify);
    return CURLE_OK;
}

// Counts the chain and notes the first fault; leaves the check's own
// answer as it is.
int ChainVerdict::onVerify(int passed, X509_STORE_CTX* store) {
    const auto* ssl =
        static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const SSL_CTX* context = ssl ? SSL_get_SSL_CTX(ssl) : nullptr;
    auto* verdict =
        context ? static_cast<ChainVerdict*>(SSL_CTX_get_ex_data(context, verdictIndex())) : nullptr;
    if (!verdict)
        return passed;
    if (verdict->m_context != context) {
        verdict->m_context = context;
        ++verdict->m_chains;
    }
    if (!passed && verdict->m_fault == X509_V_OK)
        verdict->m_fault = X509_STORE_CTX_get_error(store);
    return passed;
}

} // namespace Norvak::Platform
