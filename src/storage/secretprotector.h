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

// The folder of the key file: $XDG_CONFIG_HOME/kelvadozolt or
// ~/.config/kelvadozolt unless set (tests set their own).
void setKeyFolder(const std::string& folder);
std::string keyFolder();

bool isProtected(const std::string& stored);

// The protected form, or false when no key can be had (nothing is then stored).
bool protect(const std::string& plain, std::string& stored);

// The plain text of a protected value; false when it cannot be decrypted.
bool unprotect(const std::string& stored, std::string& plain);

} // namespace SecretProtector
} // namespace Norvak::Storage
