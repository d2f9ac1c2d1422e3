#include "platform/watchedprograms.h"

#include "toolkit/debugtrace.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <string>

namespace Norvak::Platform {

namespace {

std::chrono::milliseconds& busyCursorLimit() {
    static std::chrono::milliseconds limit = WatchedPrograms::BUSY_CURSOR_LIMIT;
    return limit;
}

// The busy cursor over the program from its making to its end: a hand-over
// may take seconds before anything shows, and the person should see that
// something is under way. It ends after a while at the latest: the opener
// may wait for the browser it started until that closes.
class BusyCursor final : public QObject {
public:
    explicit BusyCursor(QObject* parent) : QObject(parent) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        QTimer::singleShot(busyCursorLimit(), this, [this] { deleteLater(); });
    }
    ~BusyCursor() override {
        if (qGuiApp)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Null without a GUI application.
    static QPointer<BusyCursor> show(QObject* parent) {
        if (!qGuiApp)
            return nullptr;
        return new BusyCursor(parent);
    }
};

// The end of a program's error output as one line of the error log, and the
// file gone. Nothing when the file is empty or was never made.
std::string takeErrorOutput(const QString& path) {
    if (path.isEmpty())
        return {};
    QFile file(path);
    QByteArray tail;
    if (file.open(QIODevice::ReadOnly)) {
        const qint64 from = std::max<qint64>(0, file.size() - WatchedPrograms::ERROR_OUTPUT_KEPT);
        file.seek(from);
        tail = file.read(WatchedPrograms::ERROR_OUTPUT_KEPT);
        file.close();
        // Whole lines only: a line cut at the front is dropped.
        if (const qsizetype end = tail.indexOf('\n'); from > 0 && end >= 0)
            tail.remove(0, end + 1);
    }
    QFile::remove(path);
    std::string line;
    for (const char c : tail.trimmed())
        line +=
            c == '\n' ? std::string(" / ") : std::string(1, static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    return line;
}

} // namespace

WatchedPrograms::WatchedPrograms() = default;

QString WatchedPrograms::errorOutputFile() {
    if (!m_errorFolder) {
        // Mode 0700 under a name nobody can guess.
        auto folder = std::make_unique<QTemporaryDir>();
        if (!folder->isValid()) {
            DebugTrace() << "No folder for the error output of hand-over programs: "
                         << folder->errorString().toStdString() << "\n";
            return {};
        }
        m_errorFolder = std::move(folder);
    }
    return m_errorFolder->filePath(QStringLiteral("%1.txt").arg(++m_started));
}

void WatchedPrograms::setBusyCursorLimit(std::chrono::milliseconds limit) {
    busyCursorLimit() = limit.count() > 0 ? limit : BUSY_CURSOR_LIMIT;
}

WatchedPrograms::~WatchedPrograms() {
    const QList<QProcess*> running = m_processes.findChildren<QProcess*>();
    for (QProcess* process : running) {
        // No more calls to whoever started it.
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            DebugTrace() << process->program().toStdString().c_str()
                         << " is still running at exit; it is ended\n";
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

bool WatchedPrograms::busy() const {
    const QList<QProcess*> started = m_processes.findChildren<QProcess*>();
    return std::any_of(started.begin(), started.end(),
                       [](const QProcess* process) { return process->state() != QProcess::NotRunning; });
}

bool WatchedPrograms::start(const char* program, const QStringList& arguments, int lastRefusal,
                            Refused refused) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    if (path.isEmpty()) {
        DebugTrace() << program << " is not on the path\n";
        return false;
    }
    const std::string name = program;
    auto* process = new QProcess(&m_processes);
    // Goes with the process at the latest; the cursor is back before a refusal is shown.
    const QPointer<BusyCursor> busy = BusyCursor::show(process);
    process->setProgram(path);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // A file, not a pipe: a browser the opener starts may write long after
    // the opener ended, and after this program ended too.
    const QString errors = errorOutputFile();
    process->setStandardErrorFile(errors.isEmpty() ? QProcess::nullDevice() : errors);
    QObject::connect(
        process, &QProcess::finished, &m_processes,
        [process, busy, name, lastRefusal, refused, errors](int code, QProcess::ExitStatus status) {
            delete busy.data();
            process->deleteLater();
            const std::string said = takeErrorOutput(errors);
            if (status == QProcess::NormalExit && code >= 1 && code <= lastRefusal) {
                DebugTrace() << name.c_str() << " ended with " << code << (said.empty() ? "" : ": ")
                             << said.c_str() << "\n";
                refused(code);
            }
        });
    QObject::connect(process, &QProcess::errorOccurred, &m_processes,
                     [process, busy, name, refused, errors](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         delete busy.data();
                         process->deleteLater();
                         takeErrorOutput(errors);
                         DebugTrace() << name.c_str() << " could not be started\n";
                         refused(NOT_STARTED);
                     });
    process->start();
    return true;
}

} // namespace Norvak::Platform
