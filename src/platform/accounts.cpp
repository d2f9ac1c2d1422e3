/*
 * Finds the names of accounts and groups and judges whether a group belongs to one owner alone. A
 * judgement checks the group's member list first, then the primary groups gathered by a walk
 * through all accounts. Look keeps both the verdicts and the walk, so later questions reuse them.
 * Whatever cannot be read takes the cautious way out: a name becomes the number, a verdict becomes
 * false.
 */
#include "platform/accounts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <utility>

namespace Norvak::Platform::Accounts {
namespace {

// An account or group entry larger than this is taken as unreadable.
constexpr std::size_t MAX_ENTRY_BYTES = 1 << 20;

std::atomic<std::size_t> walksMade{0};

// What a lookup of an account or a group came to.
enum class Found { Entry, None, Unreadable };

// An account or group entry through a *_r lookup, its buffer grown while
// the entry does not fit; None where the system has no (further) entry.
template <class Entry, class Lookup> Found lookUp(Entry& entry, std::vector<char>& buffer, Lookup lookup) {
    if (buffer.size() < 1024)
        buffer.resize(1024);
    for (;;) {
        Entry* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. Doubling from 1024 bytes reaches the limit of
        // 1048576 after ten steps; an ERANGE at that size falls through and comes back as
        // Unreadable.
        if (error == ERANGE && buffer.size() < MAX_ENTRY_BYTES) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == 0)
            return found ? Found::Entry : Found::None;
        // getpwent_r reports the end of the accounts as ENOENT, while the lookups by name or
        // number normally report a missing entry as 0 with a null result. Both become None.
        return error == ENOENT ? Found::None : Found::Unreadable;
    }
}

bool groupEntry(gid_t group, struct group& entry, std::vector<char>& buffer) {
    return lookUp(entry, buffer, [group](struct group* e, char* b, std::size_t n, struct group** f) {
               return ::getgrgid_r(group, e, b, n, f);
           }) == Found::Entry;
}

} // namespace

std::string userName(uid_t user) {
    passwd entry{};
    std::vector<char> buffer;
    if (lookUp(entry, buffer,
               [user](passwd* e, char* b, std::size_t n, passwd** f) {
                   return ::getpwuid_r(user, e, b, n, f);
               }) == Found::Entry &&
        entry.pw_name)
        return entry.pw_name;
    return std::to_string(user);
}

std::string groupName(gid_t group) {
    struct group entry {};
    std::vector<char> buffer;
    if (groupEntry(group, entry, buffer) && entry.gr_name)
        return entry.gr_name;
    return std::to_string(group);
}

std::size_t walks() {
    return walksMade.load();
}

bool Look::groupOfOwnerAlone(gid_t group, uid_t owner) {
    for (const Judged& judged : m_judged) {
        if (judged.group == group && judged.owner == owner)
            return judged.alone;
    }
    const bool alone = judge(group, owner);
    m_judged.push_back({group, owner, alone});
    return alone;
}

bool Look::judge(gid_t group, uid_t owner) {
    struct group entry {};
    std::vector<char> groupBuffer;
    if (!groupEntry(group, entry, groupBuffer))
        return false;
    bool ownerIn = false;
    std::vector<char> buffer;
    passwd account{};
    for (char** member = entry.gr_mem; member && *member; ++member) {
        const char* name = *member;
        // Members are compared by uid, not by name, so a second name for the owner's uid passes. A
        // name that cannot be resolved counts as somebody else, and the answer is false without
        // the costlier walk.
        if (lookUp(account, buffer,
                   [name](passwd* e, char* b, std::size_t n, passwd** f) {
                       return ::getpwnam_r(name, e, b, n, f);
                   }) != Found::Entry ||
            account.pw_uid != owner)
            return false;
        ownerIn = true;
    }
    // A walk that broke off may have missed another account in the group.
    const Walk& walk = walked();
    if (!walk.whole)
        return false;
    // The comparison looks at the group only, so the uid 0 in the key is a filler. With the pairs
    // (100,5), (200,7), (200,9), group 200 yields the last two, and owner 7 then fails on the 9.
    const auto [first, last] =
        std::equal_range(walk.primary.begin(), walk.primary.end(), std::pair{group, uid_t{0}},
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto primary = first; primary != last; ++primary) {
        if (primary->second != owner)
            return false;
        ownerIn = true;
    }
    // Still false when neither loop met an account, so an empty group is nobody's own.
    return ownerIn;
}

const Look::Walk& Look::walked() {
    if (m_walk)
        return *m_walk;
    Walk walk;
    {
        // The accounts are walked through one cursor the whole process shares.
        static std::mutex walking;
        const std::lock_guard lock(walking);
        ++walksMade;
        ::setpwent();
        passwd account{};
        std::vector<char> buffer;
        Found next = Found::Entry;
        while ((next = lookUp(account, buffer, ::getpwent_r)) == Found::Entry)
            walk.primary.emplace_back(account.pw_gid, account.pw_uid);
        ::endpwent();
        // The loop ends with None after the last account and with Unreadable at an entry that
        // failed; only the first makes the walk complete.
        walk.whole = next == Found::None;
    }
    // Sorting by group first is what equal_range in judge relies on.
    std::sort(walk.primary.begin(), walk.primary.end());
    m_walk = std::move(walk);
    return *m_walk;
}

} // namespace Norvak::Platform::Accounts
