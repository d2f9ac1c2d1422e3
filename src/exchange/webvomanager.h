#pragma once
#include "exchange/webvosettings.h"

#include <memory>
#include <string>

namespace Norvak::Training {

class IHttpClient;
class WebvoManagerImp;

// Sends one training log to the maker's web service when the send dialog
// publishes SendLogToWebvoData, and tells how it goes, line by line, through
// ConnectionStatusData. The upload message and the reply are the XML
// messages' work (CreateXMLLogFileData, CheckErrorsData, WebvoErrMsg); the
// dialog's AbortWebvoUploadData stops a post under way. Reach it through
// TSingleton<WebvoManager>.
class WebvoManager {
public:
    // Observes its events at once; posts nothing until set up.
    WebvoManager();
    ~WebvoManager();
    WebvoManager(const WebvoManager&) = delete;
    WebvoManager& operator=(const WebvoManager&) = delete;

    // The client that posts (owned), the service's settings and the data
    // folder that holds each request's private work folder.
    void setUp(std::unique_ptr<IHttpClient> client, const WebvoSettings& settings,
               const std::string& dataFolder);

    // True only while a request runs: the typed credentials are let go of
    // (overwritten) when it ends.
    bool holdsCredentials() const;

    // The path every upload is posted to, for a host setting that may hold a
    // scheme and a port; a bare host means https. Empty for an empty host.
    static std::string buildBaseUrl(const std::string& host);

private:
    std::unique_ptr<WebvoManagerImp> m_pimpl;
};

} // namespace Norvak::Training
