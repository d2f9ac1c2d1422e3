#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace Norvak::SwToolkit {

// Holder of one C stream, closed when the holder goes. A read mode on a path
// where no file exists holds no stream and does not try to open.
class CFile {
public:
    CFile(const std::string& path, const char* mode);
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    // True only when all count elements of size bytes were read.
    bool read(void* buffer, std::size_t size, std::size_t count);
    // The number of bytes actually read (fewer at the end of the file).
    std::size_t readSome(void* buffer, std::size_t bytes);
    bool seek(std::uint64_t offset);
    // The size of the open file, or -1.
    std::int64_t size() const;

private:
    std::FILE* m_file = nullptr;
};

} // namespace Norvak::SwToolkit
