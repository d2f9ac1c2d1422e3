#pragma once
// Certificates for the stand-in web service, made by the test in its folder
// as a service may hold them: by a CA of the test's own that the client is
// told to trust, by a CA the client does not know, or by nobody (self-signed);
// valid now, expired or not valid yet; for 127.0.0.1 or for other names; or
// with a signature that does not match what it signs.
#include <QString>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace Norvak::Test {

class TestCertificates {
public:
    enum class Issuer { TrustedCa, UnknownCa, Self };

    // A certificate file (with the chain to send) and its key, PEM.
    struct Files {
        QString certificate;
        QString key;
    };

    // folder: made when it is not there.
    explicit TestCertificates(std::filesystem::path folder)
        : m_folder(std::move(folder)), m_trusted(makeCa("Zolt test CA")),
          m_unknown(makeCa("Zolt unknown CA")) {
        std::error_code error;
        std::filesystem::create_directories(m_folder, error);
        m_made = !error && m_trusted.certificate && m_unknown.certificate &&
                 writeCertificates(caBundle(), {m_trusted.certificate.get()});
    }

    // False when OpenSSL could not make or write the CAs.
    bool made() const { return m_made; }
    // The file of the one CA the client is to trust.
    std::string caBundle() const { return (m_folder / "trusted-ca.pem").string(); }

    // A server certificate named `file` in the folder, valid from `fromDays`
    // to `toDays` days from now, made out to `names` (subjectAltName form).
    // An unknown CA's certificate is sent along when sendIssuer is set.
    // Empty file names when it could not be made.
    Files issue(const std::string& file, Issuer issuer, long fromDays, long toDays,
                const char* names = "IP:127.0.0.1,DNS:localhost", bool sendIssuer = false) {
        return make(file, issuer, fromDays, toDays, names, sendIssuer, false);
    }

    // A certificate of the trusted CA for 127.0.0.1 and localhost, valid
    // now, but with the last byte of its signature changed.
    Files issueBadlySigned(const std::string& file) {
        return make(file, Issuer::TrustedCa, -1, 30, "IP:127.0.0.1,DNS:localhost", false, true);
    }

private:
    Files make(const std::string& file, Issuer issuer, long fromDays, long toDays, const char* names,
               bool sendIssuer, bool spoilSignature) {
        const Pair& signer = issuer == Issuer::TrustedCa ? m_trusted : m_unknown;
        Pair leaf;
        leaf.key = newKey();
        if (!leaf.key)
            return {};
        leaf.certificate = makeCertificate(
            "127.0.0.1", leaf.key.get(), issuer == Issuer::Self ? nullptr : &signer, fromDays, toDays,
            {{NID_basic_constraints, "critical,CA:FALSE"}, {NID_subject_alt_name, names}});
        if (leaf.certificate && spoilSignature)
            leaf.certificate = spoiled(leaf.certificate.get());
        if (!leaf.certificate)
            return {};
        const std::string certificate = (m_folder / (file + ".pem")).string();
        const std::string key = (m_folder / (file + ".key")).string();
        X509* sentAlong = sendIssuer ? signer.certificate.get() : nullptr;
        if (!writeCertificates(certificate, {leaf.certificate.get(), sentAlong}) ||
            !writeKey(key, leaf.key.get()))
            return {};
        return {QString::fromStdString(certificate), QString::fromStdString(key)};
    }

    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
    struct Pair {
        Key key{nullptr, &EVP_PKEY_free};
        Certificate certificate{nullptr, &X509_free};
    };
    struct Extension {
        int nid;
        const char* value;
    };

    static Key newKey() { return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

    Pair makeCa(const char* name) {
        Pair ca;
        ca.key = newKey();
        if (ca.key)
            ca.certificate = makeCertificate(name, ca.key.get(), nullptr, -1, 3650,
                                             {{NID_basic_constraints, "critical,CA:TRUE"},
                                              {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                              {NID_subject_key_identifier, "hash"}});
        return ca;
    }

    // Signed by the signer, or by its own key when there is none.
    Certificate makeCertificate(const char* commonName, EVP_PKEY* key, const Pair* signer, long fromDays,
                                long toDays, std::initializer_list<Extension> extensions) {
        constexpr long DAY = 24 * 60 * 60;
        Certificate made(X509_new(), &X509_free);
        X509_NAME* subject = made ? X509_get_subject_name(made.get()) : nullptr;
        bool ok = subject && X509_set_version(made.get(), 2) &&
                  ASN1_INTEGER_set(X509_get_serialNumber(made.get()), ++m_serial) &&
                  X509_gmtime_adj(X509_getm_notBefore(made.get()), fromDays * DAY) &&
                  X509_gmtime_adj(X509_getm_notAfter(made.get()), toDays * DAY) &&
                  X509_set_pubkey(made.get(), key) &&
                  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) &&
                  X509_set_issuer_name(made.get(),
                                       signer ? X509_get_subject_name(signer->certificate.get()) : subject);
        X509V3_CTX context;
        X509V3_set_ctx(&context, signer ? signer->certificate.get() : made.get(), made.get(), nullptr,
                       nullptr, 0);
        for (const Extension& e : extensions) {
            X509_EXTENSION* extension = ok ? X509V3_EXT_conf_nid(nullptr, &context, e.nid, e.value) : nullptr;
            ok = extension && X509_add_ext(made.get(), extension, -1);
            X509_EXTENSION_free(extension);
        }
        if (!ok || !X509_sign(made.get(), signer ? signer->key.get() : key, EVP_sha256()))
            made.reset();
        return made;
    }

    // A copy whose signature's last byte, the end of the DER form, differs.
    static Certificate spoiled(X509* certificate) {
        unsigned char* der = nullptr;
        const int size = i2d_X509(certificate, &der);
        Certificate copy(nullptr, &X509_free);
        if (size > 0) {
            der[size - 1] ^= 0x01;
            const unsigned char* in = der;
            copy.reset(d2i_X509(nullptr, &in, size));
        }
        OPENSSL_free(der);
        return copy;
    }

    using File = std::unique_ptr<BIO, decltype(&BIO_free)>;

    static bool writeCertificates(const std::string& file, std::initializer_list<X509*> certificates) {
        const File out(BIO_new_file(file.c_str(), "w"), &BIO_free);
        bool ok = out != nullptr;
        for (X509* certificate : certificates)
            ok = ok && (!certificate || PEM_write_bio_X509(out.get(), certificate));
        return ok && BIO_flush(out.get()) == 1;
    }

    // As the stand-in service reads a key: "EC PRIVATE KEY".
    static bool writeKey(const std::string& file, EVP_PKEY* key) {
        const File out(BIO_new_file(file.c_str(), "w"), &BIO_free);
        return out &&
               PEM_write_bio_PrivateKey_traditional(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) &&
               BIO_flush(out.get()) == 1;
    }

    std::filesystem::path m_folder;
    long m_serial = 0;
    Pair m_trusted;
    Pair m_unknown;
    bool m_made = false;
};

} // namespace Norvak::Test
