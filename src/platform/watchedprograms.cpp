#include "platform/watchedprograms.h"

#include "toolkit/debugtrace.h"

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <string>

namespace Norvak::Platform {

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
                            std::function<void()> refused) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    if (path.isEmpty()) {
        DebugTrace() << program << " is not on the path\n";
        return false;
    }
    const std::string name = program;
    auto* process = new QProcess(&m_processes);
    process->setProgram(path);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::finished, &m_processes,
                     [process, name, lastRefusal, refused](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status == QProcess::NormalExit && code >= 1 && code <= lastRefusal) {
                             DebugTrace() << name.c_str() << " ended with " << code << "\n";
                             refused();
                         }
                     });
    QObject::connect(process, &QProcess::errorOccurred, &m_processes,
                     [process, name, refused](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         DebugTrace() << name.c_str() << " could not be started\n";
                         refused();
                     });
    process->start();
    return true;
}

} // namespace Norvak::Platform
