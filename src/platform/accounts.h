#pragma once
// The system's accounts and groups as the program's trust in its own files
// needs them (ProgramFiles::refusal): their names for a message, and whether
// a group is its owner's alone.
#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace Norvak::Platform::Accounts {

// The name of an account or a group; its number where the system knows
// none.
std::string userName(uid_t user);
std::string groupName(gid_t group);

// How many times this process has walked all accounts of the system; a walk
// reads every source of accounts the system has (for /etc/passwd, all of it).
std::size_t walks();

// One look at the accounts: the start's listing and loading of the language
// files, one upload's module, one help page. Each group is judged once for
// each owner in it, and the accounts are walked at most once, that walk
// answering for every group. A look is held no longer than that, so that a
// change of the accounts is seen by the next one.
class Look {
public:
    // Whether `group` is the group of `owner` alone, as a group of one's own
    // is (umask 002 then leaves every file and folder writable by it): the
    // owner is in it, its list of members names nobody else, and no other
    // account has it as its primary group. A group that nobody is in, that
    // the system does not know, or whose accounts cannot all be read, is no
    // one's own.
    bool groupOfOwnerAlone(gid_t group, uid_t owner);

private:
    // Each account's primary group and the account, in the order of the group.
    struct Walk {
        std::vector<std::pair<gid_t, uid_t>> primary;
        bool whole = false; // false where an account could not be read
    };
    struct Judged {
        gid_t group;
        uid_t owner;
        bool alone;
    };

    bool judge(gid_t group, uid_t owner);
    const Walk& walked();

    std::optional<Walk> m_walk;
    std::vector<Judged> m_judged;
};

} // namespace Norvak::Platform::Accounts
