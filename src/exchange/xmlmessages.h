#pragma once
// The two XML messages the program writes: one log for the web service, and
// the totals of the reports view.
#include <string>
#include <string_view>

namespace Norvak::Training {

class ReportManager;
class TrainingLog;

// What the header of an upload message carries besides the message name.
// The credentials are looked at where they lie, never copied.
struct MessageHeader {
    std::string messageName;
    bool sendCredentials = false;
    std::string_view userName;
    std::string_view password;
};

namespace XmlMessages {

// The bytes of the upload message of one log, its stored values unconverted.
// With the credentials in it, the caller wipes it (wipeString) when done.
std::string logMessage(TrainingLog& log, const MessageHeader& header);

// The bytes of the report message of the report manager's current totals.
std::string reportMessage(ReportManager& reports);

} // namespace XmlMessages
} // namespace Norvak::Training
