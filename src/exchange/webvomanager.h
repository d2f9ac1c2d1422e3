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
    // A post fails after the time-out setting of silence, and the whole
    // upload ends within this many of them, however the bytes trickle:
    // connecting, sending, the service's work and the reply, one each.
    static constexpr int TOTAL_TIMEOUTS = 4;

    // Observes its events at once; posts nothing until set up.
    WebvoManager();
    ~WebvoManager();
    WebvoManager(const WebvoManager&) = delete;
    WebvoManager& operator=(const WebvoManager&) = delete;

    // The client that posts (owned), the service's settings (the time-out
    // brought within its bounds) and the data folder that holds each
    // request's private work folder.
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
