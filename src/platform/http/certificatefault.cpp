#include "platform/http/certificatefault.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <string_view>

namespace Norvak::Platform {

using Fault = Training::HttpPostResult::CertificateFault;

Fault certificateFault(long verifyResult, std::string_view curlError) {
    // The number is OpenSSL's verdict only where curl checks through OpenSSL.
    static const bool openSsl = [] {
        const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
        return version && version->ssl_version &&
               std::string_view(version->ssl_version).starts_with("OpenSSL");
    }();
    if (!openSsl)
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

} // namespace Norvak::Platform
