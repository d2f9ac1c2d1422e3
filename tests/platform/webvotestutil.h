#pragma once
// What the upload tests share: the fixture certificates of the stand-in web
// service, trusted by this process only, as a person would install a CA.
#include "qttestapp.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <string>

#include "common/replycontainer.h"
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

} // namespace Norvak::Test
