#include "platform/http/proxyvariables.h"

#include "platform/http/noproxy.h"

#include <QString>
#include <QUrl>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>

namespace Norvak::Platform {

namespace {

// A variable's value; nothing where it is not set or empty, as curl takes it.
std::optional<std::string> variable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::string(value);
    }
    return std::nullopt;
}

// The forms in which a variable names a proxy auto-configuration for libproxy.
bool namesConfiguration(const std::string& value) {
    const QString lower = QString::fromStdString(value).toLower();
    return lower.startsWith(QLatin1String("pac+")) || lower.startsWith(QLatin1String("wpad:"));
}

} // namespace

ProxyVariable proxyVariableFor(const std::string& url, const std::string& host) {
    const QString scheme = QUrl(QString::fromStdString(url)).scheme().toLower();
    std::optional<std::string> proxy;
    if (scheme == QLatin1String("http"))
        proxy = variable({"http_proxy", "HTTP_PROXY"});
    else if (scheme == QLatin1String("https"))
        proxy = variable({"https_proxy", "HTTPS_PROXY"});
    else
        return {};
    bool own = proxy.has_value();
    if (!own)
        proxy = variable({"all_proxy", "ALL_PROXY"});
    // An https address has always gone through the proxy that http_proxy
    // alone names, as libproxy reads it: kept, now with its value read as
    // the others are, where curl would go direct.
    if (!proxy && scheme == QLatin1String("https")) {
        proxy = variable({"http_proxy", "HTTP_PROXY"});
        own = proxy.has_value();
    }
    if (!proxy)
        return {};
    const std::optional<std::string> exempt = variable({"no_proxy", "NO_PROXY"});
    if (exempt && exemptFromProxy(host, *exempt))
        return {std::string(), {}};
    if (own && namesConfiguration(*proxy))
        return {std::nullopt, *proxy};
    return {proxy, {}};
}

} // namespace Norvak::Platform
