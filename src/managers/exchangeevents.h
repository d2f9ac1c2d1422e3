#pragma once
// Payloads of the events of the web-service upload and its XML messages.
// Each is published as SwToolkit::TValueEvent<Payload> on the GUI thread
// only, and handled within the publish, so none needs a lock.
#include <memory>
#include <string>
#include <vector>

namespace Norvak::Training {
class TrainingLog;
}

namespace Norvak {
// Callers that name the log outside the Training namespace mean the same class.
using Training::TrainingLog;
} // namespace Norvak

namespace Norvak::Training {

// Write one log as an upload message to path, and with zip the password-
// protected container beside it ("<path without extension>.ZIP" on a disk
// that ignores case; here the caller names it). The log is held for the
// request, so the cache cannot free it underneath.
struct CreateXMLLogFileData {
    std::shared_ptr<TrainingLog> log;
    std::string path;
    std::string messageName;
    std::vector<std::string> extra;
    bool sendCredentials = true;
    bool zip = true;
    std::string userName;
    std::string password;
};

// Read the web service's reply from a file; zipped: it is a container.
// Answered within the publish by WebvoErrMsg.
struct CheckErrorsData {
    std::string replyPath;
    bool zipped = true;
};

// The reply's code (-100 when it has none) and its description.
struct WebvoErrMsg {
    int code = -100;
    std::string text;
};

// Send one log to the web service with these credentials.
struct SendLogToWebvoData {
    std::shared_ptr<TrainingLog> log;
    std::string userName;
    std::string password;
};

// One status line of an upload, and whether Send is to be enabled after it.
struct ConnectionStatusData {
    std::string text;
    bool enableSend = false;
};

// The send dialog closes while an upload runs: the post under way stops.
struct AbortWebvoUploadData {};

} // namespace Norvak::Training
