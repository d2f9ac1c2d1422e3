#pragma once
// The two XML messages the program writes: one log for the web service, and
// the totals of the reports view.
#include <string>

namespace Norvak::Training {

class ReportManager;
class TrainingLog;

// What the header of an upload message carries besides the message name.
struct MessageHeader {
    std::string messageName;
    bool sendCredentials = false;
    std::string userName;
    std::string password;
};

namespace XmlMessages {

// The bytes of the upload message of one log, its stored values unconverted.
std::string logMessage(TrainingLog& log, const MessageHeader& header);

// The bytes of the report message of the report manager's current totals.
std::string reportMessage(ReportManager& reports);

} // namespace XmlMessages
} // namespace Norvak::Training
