#include "storage/secretprotector.h"

#include "toolkit/verify.h"

#include <array>
#include <cerrno>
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

bool makeFolders(const std::string& path) {
    std::string partial;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readKey(const std::string& path, Key& key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              static_cast<std::size_t>(st.st_size) == key.size();
    ok = ok && ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(fd);
    return ok;
}

// A new key is written to a private temporary file and linked into place, so
// two copies of the program starting at once end up with the same key.
bool createKey(const std::string& folder, const std::string& path) {
    Key key;
    randombytes_buf(key.data(), key.size());
    std::string temp = folder + "/.secret.key-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    sodium_memzero(key.data(), key.size());
    ok = ok && (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temp.c_str());
    return ok;
}

bool loadKey(Key& key, bool create) {
    if (!VERIFY(sodium_init() >= 0))
        return false;
    const std::string folder = keyFolder();
    const std::string path = folder + "/" + KEY_FILE_NAME;
    if (readKey(path, key))
        return true;
    if (!create)
        return false;
    if (!VERIFY(makeFolders(folder)) || !VERIFY(createKey(folder, path)))
        return false;
    return VERIFY(readKey(path, key));
}

} // namespace

void setKeyFolder(const std::string& folder) {
    folderOverride() = folder;
}

std::string keyFolder() {
    if (!folderOverride().empty())
        return folderOverride();
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/kelvadozolt";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/kelvadozolt";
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
