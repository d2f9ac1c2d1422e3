/*
 * Wraps one C stream: the constructor either opens it or leaves the pointer null, and the other
 * methods test that pointer first, so a failed open shows up later as a failed read, seek or size.
 */
#include "toolkit/cfile.h"

#include <sys/stat.h>

namespace Norvak::SwToolkit {

CFile::CFile(const std::string& path, const char* mode) {
    if (path.empty() || !mode)
        return;
    // The check also turns away directories, which fopen can open for reading on POSIX systems.
    if (mode[0] == 'r') {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
    }
    m_file = std::fopen(path.c_str(), mode);
}

CFile::~CFile() {
    if (m_file)
        std::fclose(m_file);
}

bool CFile::read(void* buffer, std::size_t size, std::size_t count) {
    if (!m_file)
        return false;
    // fread returns 0 for elements of size 0, which would not equal count.
    if (size == 0 || count == 0)
        return true;
    return std::fread(buffer, size, count, m_file) == count;
}

std::size_t CFile::readSome(void* buffer, std::size_t bytes) {
    return (m_file && bytes) ? std::fread(buffer, 1, bytes, m_file) : 0;
}

bool CFile::seek(std::uint64_t offset) {
    if (!m_file || offset > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    return ::fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t CFile::size() const {
    struct stat st {};
    if (!m_file || ::fstat(::fileno(m_file), &st) != 0)
        return -1;
    return st.st_size;
}

} // namespace Norvak::SwToolkit
