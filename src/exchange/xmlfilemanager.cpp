/*
 * Answers three kinds of events: it writes a log message, writes the report message, and reads a
 * service reply. Each request runs to its end inside the observer method, with XmlMessages making
 * the bytes, WebvoContainer packing or unpacking them and writeWholeFile putting them on disk. A
 * log goes either into the requester's memory or to files, while a reply goes through WebvoReply
 * and comes out as a new WebvoErrMsg event. The container password is the one state shared by the
 * packing and reading paths. Buffers made from a log message are wiped here after use, since they
 * may hold the credentials.
 */
#include "exchange/xmlfilemanager.h"

#include "exchange/webvocontainer.h"
#include "exchange/webvoreply.h"
#include "exchange/webvosecret.h"
#include "exchange/webvosettings.h"
#include "exchange/xmlmessages.h"
#include "managers/exchangeevents.h"
#include "managers/reportmanager.h"
#include "managers/viewevents.h"
#include "storage/temporaryfile.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "toolkit/verify.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace Norvak::Training {

using SwToolkit::TValueEvent;
using SwToolkit::TValueEventObserverProxy;

namespace {

// Writes beside the file and renames over it, so a reader finds the old
// file or the whole new one, never a part. 0, or the errno of the failure.
int writeWholeFile(const std::string& path, const std::string& bytes) {
    // The error is traced here, so callers need only pass the errno on or stop.
    const int error = Storage::TemporaryFile::replaceWhole(path, bytes, false);
    if (error != 0)
        DebugTrace() << "XML file not written: " << path.c_str() << ": " << std::strerror(error) << "\n";
    return error;
}

} // namespace

class XMLFileManagerImp {
public:
    using LogEvent = TValueEvent<CreateXMLLogFileData>;
    using ReplyEvent = TValueEvent<CheckErrorsData>;
    using ReportEvent = TValueEvent<CreateReportXMLData>;

    explicit XMLFileManagerImp(ReportManager* reports)
        : m_reports(reports), m_logObserver(this, &XMLFileManagerImp::onCreateXMLLogFile),
          m_replyObserver(this, &XMLFileManagerImp::onCheckErrors),
          m_reportObserver(this, &XMLFileManagerImp::onCreateReportXML) {}

    // Takes effect from the next container packed or read; files already written keep the password
    // they were packed with.
    void setContainerPassword(const std::string& password) { m_password = password; }

    void onCreateXMLLogFile(const LogEvent& event);
    void onCreateReportXML(const ReportEvent& event);
    void onCheckErrors(const ReplyEvent& event);

    bool writeLogXML(TrainingLog& log, bool zip, const std::string& path, const MessageHeader& header);
    void packLogXML(TrainingLog& log, const std::string& path, const MessageHeader& header,
                    std::string& container);
    bool zipFile(const std::string& path, const std::string& bytes);
    // 0, or the errno of the failed write.
    int writeReportXML(const std::string& path);
    bool unzipReply(const std::string& path, std::string& text);

private:
    // Not owned. Null means the process-wide manager, looked up at each report and not at
    // construction.
    ReportManager* m_reports;
    // The same default as the settings, so containers can be packed and read before
    // setContainerPassword is called.
    std::string m_password = WebvoSettings{}.containerPassword;
    // Declared last: they subscribe once everything above exists, and go
    // first, in the reverse order.
    TValueEventObserverProxy<XMLFileManagerImp, LogEvent> m_logObserver;
    TValueEventObserverProxy<XMLFileManagerImp, ReplyEvent> m_replyObserver;
    TValueEventObserverProxy<XMLFileManagerImp, ReportEvent> m_reportObserver;
};

void XMLFileManagerImp::onCreateXMLLogFile(const LogEvent& event) {
    const CreateXMLLogFileData& request = event.value;
    if (!VERIFY(request.log != nullptr))
        return;
    // The header only views the user name and password, so the request's credentials must stay in
    // place until the message is built. That holds because all the work is done within this call.
    const MessageHeader header{request.messageName, request.sendCredentials, request.userName,
                               request.password};
    // With a container given, the message is packed in memory and no file is written here; the zip
    // flag is then not looked at.
    if (request.container) {
        packLogXML(*request.log, request.path, header, *request.container);
        return;
    }
    writeLogXML(*request.log, request.zip, request.path, header);
}

void XMLFileManagerImp::packLogXML(TrainingLog& log, const std::string& path, const MessageHeader& header,
                                   std::string& container) {
    std::string bytes = XmlMessages::logMessage(log, header);
    // The path serves only to name the entry inside the container: "/tmp/a/log.xml" gives
    // "log.xml".
    const std::string entry = std::filesystem::path(path).filename().string();
    if (!WebvoContainer::pack(entry, bytes, m_password, container)) {
        DebugTrace() << "Upload message not packed\n";
        // A failed pack may leave part of the data behind. The requester gets an empty container,
        // which is how it can tell the failure.
        wipeString(container);
    }
    // The message holds the credentials in the clear.
    wipeString(bytes);
}

bool XMLFileManagerImp::writeLogXML(TrainingLog& log, bool zip, const std::string& path,
                                    const MessageHeader& header) {
    std::string bytes = XmlMessages::logMessage(log, header);
    // The order matters: the container is made only once the plain file is in place, and from the
    // same bytes. If the container then fails, the result is false but the plain file stays.
    const bool written = writeWholeFile(path, bytes) == 0 && (!zip || zipFile(path, bytes));
    wipeString(bytes);
    return written;
}

// Leaves the plain file alone and writes a second one at containerPath(path). Packing comes first,
// so a failed pack writes nothing.
bool XMLFileManagerImp::zipFile(const std::string& path, const std::string& bytes) {
    std::string container;
    const std::string entry = std::filesystem::path(path).filename().string();
    const bool written = WebvoContainer::pack(entry, bytes, m_password, container) &&
                         writeWholeFile(WebvoContainer::containerPath(path), container) == 0;
    wipeString(container);
    return written;
}

void XMLFileManagerImp::onCreateReportXML(const ReportEvent& event) {
    const int error = writeReportXML(event.value.path);
    // The requester may pass no place for the result; when it does, success is stored too, as 0.
    if (event.value.error)
        *event.value.error = error;
}

int XMLFileManagerImp::writeReportXML(const std::string& path) {
    ReportManager* reports = m_reports ? m_reports : SwToolkit::TSingleton<ReportManager>::instance();
    // EINVAL stands in for an errno here, as no write was tried.
    if (!VERIFY(reports != nullptr))
        return EINVAL;
    return writeWholeFile(path, XmlMessages::reportMessage(*reports));
}

void XMLFileManagerImp::onCheckErrors(const ReplyEvent& event) {
    // Stays empty when the reply is not zipped or cannot be read. WebvoReply::read turns that into
    // code -100, so the requester gets an answer in every case.
    std::string text;
    // Only containers come back from the service.
    if (event.value.zipped)
        unzipReply(event.value.replyPath, text);
    // Making the event publishes it, so observers of WebvoErrMsg run before the CheckErrorsData
    // publish returns.
    TValueEvent<WebvoErrMsg> reply(WebvoReply::read(text));
}

bool XMLFileManagerImp::unzipReply(const std::string& path, std::string& text) {
    if (WebvoContainer::readLastEntry(path, m_password, text))
        return true;
    DebugTrace() << "Reply not read: " << path.c_str() << "\n";
    // Drops whatever a failed read left, so that part of a reply is never parsed as a whole one.
    text.clear();
    return false;
}

XMLFileManager::XMLFileManager(ReportManager* reports)
    : m_pimpl(std::make_unique<XMLFileManagerImp>(reports)) {}

XMLFileManager::~XMLFileManager() = default;

void XMLFileManager::setContainerPassword(const std::string& password) {
    m_pimpl->setContainerPassword(password);
}

} // namespace Norvak::Training
