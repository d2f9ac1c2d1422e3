#pragma once
#include <memory>
#include <string>

namespace Norvak::Training {

class ReportManager;
class XMLFileManagerImp;

// Writes the XML messages (a log for the web service, the report totals)
// and reads the web service's replies. It has no operations of its own: it
// answers CreateXMLLogFileData, CreateReportXMLData and CheckErrorsData
// within their publish, the last with WebvoErrMsg. Reach it through
// TSingleton<XMLFileManager>; GUI thread only.
class XMLFileManager {
public:
    // The report message reads this report manager; null: the process-wide one.
    explicit XMLFileManager(ReportManager* reports = nullptr);
    ~XMLFileManager();
    XMLFileManager(const XMLFileManager&) = delete;
    XMLFileManager& operator=(const XMLFileManager&) = delete;

    // The password of the containers both ways ("bromtasi" until set).
    void setContainerPassword(const std::string& password);

private:
    std::unique_ptr<XMLFileManagerImp> m_pimpl;
};

} // namespace Norvak::Training
