#pragma once
#include <string>

namespace Norvak::Storage {

// The data folder, which holds the application data file and one folder per
// user. Empty until the composition root sets it; otherwise it always ends
// with '/'.
class ApplicationPath {
public:
    ApplicationPath() = default;
    ~ApplicationPath();
    ApplicationPath(const ApplicationPath&) = delete;
    ApplicationPath& operator=(const ApplicationPath&) = delete;

    // Sets the singleton, adding the trailing '/' when it is missing; an empty
    // folder stays empty. Temporary files written elsewhere are noted there
    // (TemporaryFile::setRecordFolder) while it is set.
    static void set(const std::string& folder);
    // A copy of the singleton's value; empty when it is gone.
    static std::string get();

private:
    std::string m_path;
};

} // namespace Norvak::Storage
