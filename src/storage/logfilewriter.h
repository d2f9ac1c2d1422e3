#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace Norvak::Storage {

// Writes a tagged log file of `text` and `binary` beside `path` and renames
// it over, keeping the mode of the file it replaces; the folder entry is
// synced. False when it could not be written, `lastError` then the errno of
// the step that failed; the old file stays as it was.
bool writeLogFile(const std::string& path, std::string_view text, const std::vector<unsigned char>& binary,
                  int& lastError);

} // namespace Norvak::Storage
