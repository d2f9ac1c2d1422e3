#pragma once
// What the upload tests share: the fixture certificates of the stand-in web
// service, trusted by this process only, as a person would install a CA.
#include "qttestapp.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <string>
#include <zip.h>

#include "common/tempfolder.h"

namespace Norvak::Test {

inline QString webvoFixture(const char* name) {
    return QStringLiteral(ZOLT_FIXTURES "/webvo/") + QString::fromLatin1(name);
}

// The test CA joins the default TLS configuration once; certificates signed
// by anything else stay untrusted.
inline void trustWebvoTestCa() {
    static const bool done = [] {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromPath(webvoFixture("ca.pem")));
        QSslConfiguration::setDefaultConfiguration(configuration);
        return true;
    }();
    (void)done;
}

inline constexpr const char* CONTAINER_PASSWORD = "bromtasi";

// A container of one encrypted entry, made with libzip directly; its bytes.
inline std::string makeContainer(const std::string& file, const std::string& entryName,
                                 const std::string& content) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entryName.c_str(), source, ZIP_FL_OVERWRITE);
    zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                            CONTAINER_PASSWORD);
    zip_close(archive);
    return readFile(file);
}

} // namespace Norvak::Test
