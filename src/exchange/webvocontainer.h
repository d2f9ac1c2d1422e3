#pragma once
// The password-protected zip container in which the upload message goes to
// the web service and its reply comes back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Norvak::Training::WebvoContainer {

// A reply is outside input: more entries, or a larger entry, and it is not read.
inline constexpr std::size_t MAX_ENTRIES = 16;
inline constexpr std::uint64_t MAX_ENTRY_SIZE = 1024 * 1024;

// The container of an XML file: beside it, its extension replaced by ".zip".
std::string containerPath(const std::string& xmlPath);

// A container of one entry (deflate level 6, traditional PKWARE encryption
// with the password) into out. False when it cannot be made.
bool pack(const std::string& entryName, std::string_view data, const std::string& password, std::string& out);

// The inflated data of the container's last entry, every entry read in
// index order; the password serves encrypted entries only. False when the
// file is no readable container, has no entry or more than MAX_ENTRIES, or
// an entry cannot be read or inflates to more than MAX_ENTRY_SIZE.
bool readLastEntry(const std::string& path, const std::string& password, std::string& data);

} // namespace Norvak::Training::WebvoContainer
