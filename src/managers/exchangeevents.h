#pragma once
// Payloads of the events of the web-service upload and its XML messages.
// Each is published as SwToolkit::TValueEvent<Payload> on the GUI thread
// only, and handled within the publish, so none needs a lock.
#include <memory>
#include <string>
#include <vector>

namespace Norvak::Training {

class TrainingLog;

// Write one log as an upload message to path, and with zip the password-
// protected container beside it (the path with its extension replaced by
// ".zip"). With `container` set nothing is written to a file: the container
// (its entry named as the path's file) goes into that string, left empty
// when it cannot be made, so the credentials reach no disk. The log is held
// for the request, so the cache cannot free it underneath.
struct CreateXMLLogFileData {
    std::shared_ptr<TrainingLog> log;
    std::string path;
    std::string messageName;
    std::vector<std::string> extra;
    bool sendCredentials = true;
    bool zip = true;
    std::string userName;
    std::string password;
    std::string* container = nullptr;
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
