#pragma once
// What the tests of the program's own files share: trees with entries of
// root's and of another user's (which only root can make: the tests that
// need them skip elsewhere), and the driver that runs the upload's client
// and the help from a copy of the program's files and says what they used.
#include "common/eventloop.h"
#include "common/testaccounts.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>

namespace Norvak::Test {

// The user "nobody", who stands for another user of the computer.
struct OtherUser {
    uid_t uid;
    gid_t gid;
};
inline std::optional<OtherUser> otherUser() {
    const passwd* entry = ::getpwnam("nobody");
    if (!entry || entry->pw_uid == ::geteuid())
        return std::nullopt;
    return OtherUser{entry->pw_uid, entry->pw_gid};
}

// Makes a folder, a file or a link with this mode and owner (-1: the
// running user's). False, with a failure recorded, when it cannot.
inline bool giveTo(const std::filesystem::path& path, uid_t owner, gid_t group) {
    if (owner == static_cast<uid_t>(-1))
        return true;
    if (::lchown(path.c_str(), owner, group) == 0)
        return true;
    ADD_FAILURE() << "cannot give " << path << " to " << owner;
    return false;
}
inline bool makeFolder(const std::filesystem::path& path, mode_t mode, uid_t owner = -1, gid_t group = -1) {
    std::filesystem::create_directories(path);
    if (::chmod(path.c_str(), mode) != 0) {
        ADD_FAILURE() << "cannot set the mode of " << path;
        return false;
    }
    return giveTo(path, owner, group);
}
inline bool makeFile(const std::filesystem::path& path, const std::string& bytes, mode_t mode,
                     uid_t owner = -1, gid_t group = -1) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    if (::chmod(path.c_str(), mode) != 0) {
        ADD_FAILURE() << "cannot make " << path;
        return false;
    }
    return giveTo(path, owner, group);
}
inline bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to, mode_t mode,
                     uid_t owner = -1, gid_t group = -1) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error || ::chmod(to.c_str(), mode) != 0) {
        ADD_FAILURE() << "cannot copy " << from << " to " << to << ": " << error.message();
        return false;
    }
    return giveTo(to, owner, group);
}
inline bool makeLink(const std::filesystem::path& path, const std::string& target, uid_t owner = -1,
                     gid_t group = -1) {
    std::error_code error;
    std::filesystem::create_symlink(target, path, error);
    if (error) {
        ADD_FAILURE() << "cannot link " << path << ": " << error.message();
        return false;
    }
    return giveTo(path, owner, group);
}

// What the driver printed, by key ("module", "upload", "page", "help"); a
// line break of a value stands as "\n". "exit" holds how it ended and
// "output" all it printed.
using DriverReport = std::map<std::string, std::string>;

// A value of the report; "(none)" when the driver did not print it.
inline std::string field(const DriverReport& report, const std::string& key) {
    const auto it = report.find(key);
    return it == report.end() ? std::string("(none)") : it->second;
}

// Runs `driver` (a copy of the test driver, where the test laid it out) so
// that it posts to `address`, its reply going to `replyFile`; as `user`
// when one is given (root only), and where the test's accounts (written
// into `accounts`, testaccounts.h) are the system's when that is given. The
// event loop runs meanwhile, for a server of the test's that it drives.
inline DriverReport runDriver(const QString& driver, const QString& address, const QString& replyFile,
                              std::optional<OtherUser> user = std::nullopt,
                              const std::optional<std::filesystem::path>& accounts = std::nullopt) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The post goes to a server on this computer, never through a proxy.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList command{driver, address, replyFile};
    if (user)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(user->uid),
                              QStringLiteral("--regid=%1").arg(user->gid), QStringLiteral("--clear-groups")} +
                  command;
    if (accounts)
        command = TestAccounts::commandWithAccounts(*accounts, command.front(), command.mid(1));
    process.start(command.front(), command.mid(1));
    DriverReport report;
    if (!process.waitForStarted(10000)) {
        report["exit"] = "not started: " + process.errorString().toStdString();
        return report;
    }
    if (!processUntil([&process] { return process.state() == QProcess::NotRunning; })) {
        process.kill();
        process.waitForFinished();
    }
    const std::string out = process.readAllStandardOutput().toStdString();
    report["output"] = out + process.readAllStandardError().toStdString();
    report["exit"] =
        process.exitStatus() == QProcess::NormalExit ? std::to_string(process.exitCode()) : "crashed";
    std::string::size_type start = 0;
    while (start < out.size()) {
        const std::string::size_type end = std::min(out.find('\n', start), out.size());
        const std::string line = out.substr(start, end - start);
        if (const std::string::size_type tab = line.find('\t'); tab != std::string::npos)
            report[line.substr(0, tab)] = line.substr(tab + 1);
        start = end + 1;
    }
    return report;
}

} // namespace Norvak::Test
