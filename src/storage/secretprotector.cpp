#include "storage/secretprotector.h"

#include "toolkit/verify.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Norvak::Storage::SecretProtector {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

std::string& folderOverride() {
    static std::string folder;
    return folder;
}

// The user's configuration folder, empty when the environment names none.
std::string configFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::string(home) + "/.config";
    return {};
}

bool makeFolders(const std::string& path) {
    std::string partial;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

// Only the user may have put it there or change it.
bool ownAndClosed(const struct stat& st) {
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The key folder, opened without following a link and checked through the
// open descriptor; -1 when there is none or it is refused.
int openKeyFolder(bool create) {
    std::string folder = folderOverride();
    if (folder.empty()) {
        const std::string config = configFolder();
        if (config.empty()) {
            if (create)
                VERIFY(!config.empty()); // no home and no config folder: no key
            return -1;
        }
        if (create && !VERIFY(makeFolders(config)))
            return -1;
        struct stat st {};
        if (::stat(config.c_str(), &st) != 0)
            return -1;
        // It may be a link (to a folder of dotfiles), but it must be the user's own.
        if (!VERIFY(S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()))
            return -1;
        folder = config + "/kelvadozolt";
        if (create && !VERIFY(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST))
            return -1;
    } else if (create && !VERIFY(makeFolders(folder))) {
        return -1;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT || create)
            VERIFY(fd >= 0);
        return -1;
    }
    struct stat st {};
    if (!VERIFY(::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && ownAndClosed(st))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

enum class KeyState { Read, Missing, Refused };

KeyState readKey(int folder, Key& key) {
    // Non-blocking: a pipe in place of the file must not hang the caller.
    const Descriptor fd(::openat(folder, KEY_FILE_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT ? KeyState::Missing : KeyState::Refused;
    struct stat st {};
    const bool ok = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ownAndClosed(st) &&
                    static_cast<std::size_t>(st.st_size) == key.size() &&
                    ::read(fd.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size());
    return ok ? KeyState::Read : KeyState::Refused;
}

// A new key is written to a private temporary file and linked into place, so
// two copies of the program starting at once end up with the same key.
bool createKey(int folder) {
    unsigned char tag[8];
    randombytes_buf(tag, sizeof tag);
    char temp[64];
    int at = std::snprintf(temp, sizeof temp, ".%s-", KEY_FILE_NAME);
    for (unsigned char b : tag)
        at += std::snprintf(temp + at, sizeof temp - static_cast<std::size_t>(at), "%02x", b);
    const int fd = ::openat(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    Key key;
    randombytes_buf(key.data(), key.size());
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    sodium_memzero(key.data(), key.size());
    ok = ok && (::linkat(folder, temp, folder, KEY_FILE_NAME, 0) == 0 || errno == EEXIST);
    ::unlinkat(folder, temp, 0);
    return ok && ::fsync(folder) == 0;
}

bool loadKey(Key& key, bool create) {
    if (!VERIFY(sodium_init() >= 0))
        return false;
    const Descriptor folder(openKeyFolder(create));
    if (folder.get() < 0)
        return false;
    KeyState state = readKey(folder.get(), key);
    if (state == KeyState::Missing && create && VERIFY(createKey(folder.get())))
        state = readKey(folder.get(), key);
    // A damaged or foreign key is never replaced: what it protects would be
    // lost for good, and the next value would go to whoever planted it.
    VERIFY(state != KeyState::Refused);
    if (state != KeyState::Read)
        sodium_memzero(key.data(), key.size()); // a partial read leaves nothing behind
    return state == KeyState::Read;
}

} // namespace

void setKeyFolder(const std::string& folder) {
    folderOverride() = folder;
}

std::string keyFolder() {
    if (!folderOverride().empty())
        return folderOverride();
    const std::string config = configFolder();
    return config.empty() ? std::string() : config + "/kelvadozolt";
}

bool isProtected(const std::string& stored) {
    return stored.rfind(MARKER, 0) == 0;
}

bool protect(const std::string& plain, std::string& stored) {
    Key key;
    if (!loadKey(key, true))
        return false;
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), box.data(),
                          key.data());
    sodium_memzero(key.data(), key.size());
    std::string b64(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    b64.resize(std::strlen(b64.c_str()));
    stored = MARKER + b64;
    return true;
}

bool unprotect(const std::string& stored, std::string& plain) {
    if (!isProtected(stored))
        return false;
    const std::string b64 = stored.substr(std::strlen(MARKER));
    std::vector<unsigned char> box(b64.size());
    std::size_t len = 0;
    if (sodium_base642bin(box.data(), box.size(), b64.c_str(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return false;
    Key key;
    if (!loadKey(key, false))
        return false;
    std::string out(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                              box.data() + crypto_secretbox_NONCEBYTES,
                                              len - crypto_secretbox_NONCEBYTES, box.data(), key.data());
    sodium_memzero(key.data(), key.size());
    if (rc != 0)
        return false;
    plain = std::move(out);
    return true;
}

} // namespace Norvak::Storage::SecretProtector
