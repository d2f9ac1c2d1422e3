/*
 * Turns a user name into the path of that user's folder. folderPath first checks the bytes and
 * characters of the name, then joins it to the data folder and lets isDirectChild compare the
 * resolved locations. Nothing is created on the disk.
 */
#include "managers/userfolder.h"

#include "toolkit/textencoding.h"
#include "toolkit/textmodel.h"

#include <filesystem>
#include <system_error>

namespace Norvak::Training::UserFolder {

bool isValidName(const std::string& name) {
    if (name.empty() || name.size() > MAX_NAME_BYTES || name == "." || name == ".." || name.front() == ' ' ||
        name.back() == ' ' || !SwToolkit::isValidUtf8(name))
        return false;
    for (char c : name) {
        // Where char is signed, a UTF-8 byte of 0x80 or more is negative and would count as below
        // 0x20 without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\')
            return false;
    }
    ModelToolkit::TTextAcceptor<char> forbidden(ModelToolkit::USER_NAME_FORBIDDEN_CHARS, false);
    return forbidden(name.c_str());
}

bool isDirectChild(const std::string& dataFolder, const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(fs::path(dataFolder), ec);
    if (ec || base.empty())
        return false;
    fs::path child = fs::path(path);
    // "data/anna/" has an empty last part; cut to "data/anna", its parent is the data folder.
    if (child.has_filename() == false)
        child = child.parent_path();
    const fs::path resolved = fs::weakly_canonical(child, ec);
    if (ec)
        return false;
    return resolved.parent_path() == base && resolved.filename() != "." && resolved.filename() != "..";
}

bool folderPath(const std::string& dataFolder, const std::string& name, std::string& path) {
    if (!isValidName(name) || dataFolder.empty())
        return false;
    std::string candidate = dataFolder;
    if (candidate.back() != '/')
        candidate.push_back('/');
    candidate += name;
    if (!isDirectChild(dataFolder, candidate))
        return false;
    // Written only after both checks, so a refused name leaves the caller's string as it was.
    path = candidate + "/";
    return true;
}

} // namespace Norvak::Training::UserFolder
