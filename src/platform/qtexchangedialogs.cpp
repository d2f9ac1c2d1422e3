#include "platform/qtexchangedialogs.h"

#include "exchange/backupmanager.h"
#include "exchange/ndffilemanager.h"
#include "platform/dialogowner.h"
#include "platform/filedialogfit.h"
#include "platform/languagechoice.h"
#include "platform/messageboxpresenter.h"
#include "platform/programtitle.h"
#include "platform/windowframe.h"
#include "toolkit/singleton.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <optional>

namespace Norvak::Platform {

using SwToolkit::StringManager;

namespace {

const QString EXPORT_FOLDER_KEY = QStringLiteral("Settings/LastExportFolder");

QString text(int id) {
    return QString::fromStdString(StringManager::getString(id));
}

// One file dialog of our own (not the desktop's) over the window that asked.
std::string ask(QFileDialog::AcceptMode mode, const QString& title, const QString& filter,
                const QString& folder, const QString& file, const QString& suffix = {}) {
    OwnedDialog<QFileDialog> dialog(dialogOwner(), title, folder, filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!suffix.isEmpty())
        dialog->setDefaultSuffix(suffix);
    if (!file.isEmpty())
        dialog->selectFile(file);
    fitFileDialogColumns(*dialog);
    if (dialog.exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst().toStdString();
}

} // namespace

QtExchangeDialogs::QtExchangeDialogs(QString dataFolder, QString settingsFile)
    : m_dataFolder(std::move(dataFolder)), m_settingsFile(std::move(settingsFile)) {}

QString QtExchangeDialogs::exportFolder() const {
    const QSettings settings(m_settingsFile, QSettings::IniFormat);
    const QString stored = settings.value(EXPORT_FOLDER_KEY).toString();
    return !stored.isEmpty() && QFileInfo(stored).isDir() ? stored : m_dataFolder;
}

std::string QtExchangeDialogs::askExportFile(const std::string& proposedName, bool zipped) {
    const QString filter =
        zipped ? QStringLiteral("Norvak Zipped Files (*.nzf)") : QStringLiteral("Norvak Data Files (*.ndf)");
    const std::string chosen = ask(QFileDialog::AcceptSave, QStringLiteral("Save file as..."), filter,
                                   exportFolder(), QString::fromStdString(proposedName));
    if (!chosen.empty()) {
        QSettings settings(m_settingsFile, QSettings::IniFormat);
        settings.setValue(EXPORT_FOLDER_KEY, QFileInfo(QString::fromStdString(chosen)).absolutePath());
    }
    return chosen;
}

std::string QtExchangeDialogs::askImportFile() {
    // The name field starts with the pattern, as a hint of what to pick.
    return ask(QFileDialog::AcceptOpen, text(TEXT_SELECT_IMPORT), QStringLiteral("Norvak Data Files (*.ndf)"),
               exportFolder(), QStringLiteral("*.ndf"));
}

std::string QtExchangeDialogs::askBackupFile(const std::string& proposedName) {
    return ask(QFileDialog::AcceptSave, text(TEXT_CREATE_BACKUP), text(TEXT_BACKUP_FILES) + " (*.zip)",
               QDir::homePath(), QString::fromStdString(proposedName), QStringLiteral("zip"));
}

std::string QtExchangeDialogs::askRestoreFile() {
    return ask(QFileDialog::AcceptOpen, text(TEXT_IMPORT_BACKUP), text(TEXT_BACKUP_FILES) + " (*.zip)",
               QDir::homePath(), {});
}

bool QtExchangeDialogs::askYesNo(const std::string& question) {
    // A box without a caption would read "kelvadozolt" in its title bar.
    return showFittedBox(QMessageBox::NoIcon, PROGRAM_TITLE, QString::fromStdString(question),
                         QMessageBox::Yes | QMessageBox::No, dialogOwner()) == QMessageBox::Yes;
}

void QtExchangeDialogs::showProgress(const std::string& title, Training::ExchangeProgress& progress,
                                     const std::function<void()>& start) {
    OwnedDialog<QProgressDialog> dialog(QString::fromStdString(title), text(TEXT_CANCEL), 0, 1000,
                                        dialogOwner());
    QProgressDialog* shown = dialog.get();
    shown->setWindowTitle(QString::fromStdString(title));
    // Only as wide as its bar and button, a window manager cuts its title.
    shown->setMinimumWidth(titleBarWidth(*shown));
    shown->setWindowModality(Qt::ApplicationModal);
    shown->setMinimumDuration(0);
    shown->setAutoClose(false);
    shown->setAutoReset(false);
    QObject::connect(shown, &QProgressDialog::canceled, shown, [&progress] { progress.cancel(); });
    // The job's state is looked at on a timer, never once per callback of the job.
    QTimer poll;
    poll.setInterval(PROGRESS_INTERVAL_MS);
    QObject::connect(&poll, &QTimer::timeout, shown, [shown, &progress] {
        if (progress.finished()) {
            shown->accept();
            return;
        }
        if (!progress.cancelled())
            shown->setValue(static_cast<int>(progress.fraction() * 1000));
    });
    bool started = false;
    QTimer::singleShot(0, shown, [&poll, &start, &started] {
        poll.start();
        started = true;
        start();
    });
    shown->exec();
    // After Cancel, or once the window it stood over took it along, the
    // dialog is gone but a job it started still ends on its own.
    while (started && !progress.finished())
        QThread::msleep(5);
}

void installExchangeDialogs(const QString& dataFolder) {
    // One object in one place, so a second wiring never leaves a manager
    // with a dialog that is gone.
    static std::optional<QtExchangeDialogs> dialogs;
    dialogs.emplace(dataFolder, programSettingsFile());
    if (auto* files = SwToolkit::TSingleton<Training::NDFFileManager>::instance())
        files->setDialogs(&*dialogs);
    if (auto* backups = SwToolkit::TSingleton<Training::BackupManager>::instance())
        backups->setDialogs(&*dialogs);
}

} // namespace Norvak::Platform
