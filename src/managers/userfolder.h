#pragma once
#include <cstddef>
#include <string>

namespace Norvak::Training::UserFolder {

// The longest user name in bytes of UTF-8: the folder name it becomes.
inline constexpr std::size_t MAX_NAME_BYTES = 30;

// A restored user's folder holds this file from before it takes its place
// until its user is registered; a start that finds it registers the user.
inline constexpr const char* RESTORE_MARK = ".restored-unregistered";

// The one way a user name becomes a folder name: at most 30 bytes, not empty,
// not "." or "..", no path separator, no control character, none of the
// characters user names may not hold, no leading or trailing blank.
bool isValidName(const std::string& name);

// The user's folder inside the data folder, ending with '/'. False when the
// name is not valid or the result would not be a direct child of the data
// folder (a link planted there, for instance).
bool folderPath(const std::string& dataFolder, const std::string& name, std::string& path);

// True when `path` (a folder, with or without a trailing '/') is a direct
// child of `dataFolder`; links are resolved for what exists.
bool isDirectChild(const std::string& dataFolder, const std::string& path);

} // namespace Norvak::Training::UserFolder
