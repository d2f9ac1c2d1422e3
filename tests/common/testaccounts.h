#pragma once
// The accounts and groups of a computer as a test needs them: a passwd and a
// group file of the test's own stand over the system's in mounts of a
// child's own, so that users and groups can be judged without touching the
// system's. Who is in which group:
//
//   alice   her own group "alice" (her primary group, nobody else in it),
//           and listed in "solo" (nobody else in it either), "team" (with
//           bob), "family" (which is erin's primary group) and "haunted"
//           (with "ghost", a name no account has)
//   bob     his own group "bob", and "team"
//   erin    primary group "family"
//   nobody  primary group "nogroup", shared with _apt, as Debian has it
//   root    primary group "root", nobody else in it
//   "empty" has no member at all; NO_SUCH_GROUP is no group at all
#include "common/ownmounts.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/types.h>

namespace Norvak::Test::TestAccounts {

inline constexpr uid_t ALICE = 60001;
inline constexpr uid_t BOB = 60002;
inline constexpr uid_t ERIN = 60003;
inline constexpr gid_t ALICE_GROUP = 60001;
inline constexpr gid_t BOB_GROUP = 60002;
inline constexpr gid_t TEAM = 60005;
inline constexpr gid_t SOLO = 60006;
inline constexpr gid_t HAUNTED = 60007;
inline constexpr gid_t FAMILY = 60008;
inline constexpr gid_t EMPTY = 60009;
inline constexpr gid_t NO_SUCH_GROUP = 60099;
inline constexpr uid_t NOBODY = 65534;
inline constexpr gid_t NOGROUP = 65534;

inline const char* passwdText() {
    return "root:x:0:0:root:/root:/bin/sh\n"
           "_apt:x:42:65534::/nonexistent:/usr/sbin/nologin\n"
           "alice:x:60001:60001::/nonexistent:/bin/sh\n"
           "bob:x:60002:60002::/nonexistent:/bin/sh\n"
           "erin:x:60003:60008::/nonexistent:/bin/sh\n"
           "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n";
}

inline const char* groupText() {
    return "root:x:0:\n"
           "alice:x:60001:\n"
           "bob:x:60002:\n"
           "team:x:60005:alice,bob\n"
           "solo:x:60006:alice\n"
           "haunted:x:60007:alice,ghost\n"
           "family:x:60008:alice\n"
           "empty:x:60009:\n"
           "nogroup:x:65534:\n";
}

// Writes the two files into `folder`, with `morePasswd` (whole lines) after
// the accounts above; false when they cannot be written.
inline bool writeFiles(const std::filesystem::path& folder, const std::string& morePasswd = {}) {
    std::ofstream passwd(folder / "passwd");
    std::ofstream group(folder / "group");
    passwd << passwdText() << morePasswd;
    group << groupText();
    return passwd.good() && group.good();
}

// Runs `work` in a child process that knows the accounts above, and
// `morePasswd` after them, as the system's, their files written into
// `folder` (see inOwnMounts).
inline std::optional<std::string> withAccounts(const std::filesystem::path& folder,
                                               const std::function<std::string()>& work,
                                               const std::string& morePasswd = {}) {
    if (!writeFiles(folder, morePasswd)) {
        ADD_FAILURE() << "the accounts' files cannot be written into " << folder;
        return std::nullopt;
    }
    const std::string passwd = (folder / "passwd").string();
    const std::string group = (folder / "group").string();
    const OwnMountsKind kind{
        "the test's accounts", "no file can be mounted over /etc/passwd here", [passwd, group] {
            return ::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) == 0;
        }};
    return inOwnMounts(kind, work);
}

// The command line that runs `program` with `arguments` in mounts of its
// own where the accounts above, written into `folder`, are the system's.
// The command ends with status 97, having run nothing, where the accounts
// cannot be put in place. `program` then starts with no rights beyond those
// of the user it is run as.
inline constexpr int NOT_IN_PLACE = 97;
inline QStringList commandWithAccounts(const std::filesystem::path& folder, const QString& program,
                                       const QStringList& arguments) {
    const QString script = QStringLiteral("mount --bind \"$1\" /etc/passwd && mount --bind \"$2\" /etc/group "
                                          "|| exit %1; shift 2; exec \"$@\"")
                               .arg(NOT_IN_PLACE);
    return QStringList{QStringLiteral("unshare"),
                       QStringLiteral("--mount"),
                       QStringLiteral("--propagation"),
                       QStringLiteral("private"),
                       QStringLiteral("sh"),
                       QStringLiteral("-c"),
                       script,
                       QStringLiteral("accounts"),
                       QString::fromStdString((folder / "passwd").string()),
                       QString::fromStdString((folder / "group").string()),
                       program} +
           arguments;
}

} // namespace Norvak::Test::TestAccounts
