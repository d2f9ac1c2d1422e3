#pragma once
// What the upload tests share: the fixture certificates of the stand-in web
// service and the CA that signed them, which the clients of these tests trust
// instead of the system's; the proxy variables of a user behind a proxy.
#include "qttestapp.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/replycontainer.h"
#include "common/savedenvironment.h"
#include "common/tempfolder.h"

namespace Norvak::Test {

inline QString webvoFixture(const char* name) {
    return QStringLiteral(ZOLT_FIXTURES "/webvo/") + QString::fromLatin1(name);
}

// The bundle of the test CA alone: certificates signed by anything else,
// the system's CAs among them, stay untrusted.
inline std::string webvoCaBundle() {
    return webvoFixture("ca.pem").toStdString();
}

// The proxy variables as a user behind a proxy sets them, for as long as it
// lives: each variable of `names` (http_proxy and https_proxy unless told)
// names this proxy (none when it is empty), no address left out, and no
// desktop session whose own settings the system's proxy lookup would read
// first. What the process had before comes back afterwards.
class ProxyEnvironment : public SavedEnvironment {
public:
    explicit ProxyEnvironment(const QByteArray& proxyUrl,
                              const std::vector<const char*>& names = {"http_proxy", "https_proxy"})
        : SavedEnvironment({"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                            "ALL_PROXY", "no_proxy", "NO_PROXY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                            "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
        clear();
        if (proxyUrl.isEmpty())
            return;
        for (const char* name : names)
            qputenv(name, proxyUrl);
    }
};

} // namespace Norvak::Test
