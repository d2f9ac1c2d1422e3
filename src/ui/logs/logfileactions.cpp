#include "ui/logs/logfileactions.h"

#include "exchange/ndffilemanager.h"
#include "managers/applicationpath.h"
#include "managers/viewevents.h"
#include "platform/dialogowner.h"
#include "storage/traininglog.h"
#include "toolkit/debugtrace.h"
#include "toolkit/singleton.h"
#include "toolkit/valueevent.h"
#include "toolkit/verify.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace Norvak::Training {

std::string mailFileName(const SwToolkit::time_type& start) {
    return std::to_string(start.year) + "_" + std::to_string(start.month) + "_" + std::to_string(start.day) +
           "_" + std::to_string(start.hour) + std::to_string(start.minute) + ".ndf";
}

void exportLogFile(int logId, QWidget* window) {
    NDFFileManager* files = SwToolkit::TSingleton<NDFFileManager>::instance();
    if (!VERIFY(files != nullptr))
        return;
    const Platform::DialogOwnerScope owner(window);
    // The Save-As dialog picks the folder; the data folder is only the fallback.
    files->exportLog(logId, Storage::ApplicationPath::get(), true, std::string());
}

void mailLogFile(TrainingLog& log, QWidget* window) {
    NDFFileManager* files = SwToolkit::TSingleton<NDFFileManager>::instance();
    if (!VERIFY(files != nullptr))
        return;
    const Platform::DialogOwnerScope owner(window);
    const std::string name = mailFileName(log.startTime()->get());
    // Made with mode 0700 under a name nobody can guess; removed with all it
    // holds when this function returns.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        DebugTrace() << "Mail: no temporary folder: " << folder.errorString().toStdString() << "\n";
        return;
    }
    const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
    files->exportLog(log.logId()->get(), folder.path().toStdString() + "/", false, name);
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        // The data-file manager has told the user why.
        DebugTrace() << "Mail: " << name << " was not written\n";
        return;
    }
    SendEmailData mail;
    mail.attachments = {path};
    mail.subject = name;
    // The mail program takes its copy before the publication returns.
    SwToolkit::TValueEvent<SendEmailData> send(mail);
}

} // namespace Norvak::Training
