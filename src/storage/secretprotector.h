#pragma once
#include <string>

namespace Norvak::Storage {

// Protects a stored secret (the web-service password) with a per-user random
// key kept in a file of mode 0600 in the user's configuration folder. The
// protected text starts with a marker that tells it from a plain value and
// holds neither NUL nor 0x1E.
namespace SecretProtector {

inline constexpr const char* MARKER = "{kzp1}";
inline constexpr const char* KEY_FILE_NAME = "secret.key";

// The folder of the key file: $XDG_CONFIG_HOME/kelvadozolt, else
// $HOME/.config/kelvadozolt, unless set (tests set their own). Empty when
// neither variable names an absolute folder: then there is no key. The key
// is used only from a folder and a file that are not links, belong to the
// user and cannot be written by group or others; the config folder itself
// must belong to the user.
void setKeyFolder(const std::string& folder);
std::string keyFolder();

bool isProtected(const std::string& stored);

// The protected form, or false when no key can be had: the key folder or file
// is refused, the file is damaged, or a new key cannot be written.
bool protect(const std::string& plain, std::string& stored);

// The plain text of a protected value; false when it cannot be decrypted.
bool unprotect(const std::string& stored, std::string& plain);

} // namespace SecretProtector
} // namespace Norvak::Storage
