// The elements of the vector records of a LogFile: read from the file when
// first asked for, or unpacked from what came with the text part.
#include "storage/logfile.h"
#include "storage/logfilesource.h"
#include "storage/zeroruns.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "stored arrays are little-endian raw bytes");

namespace Norvak::Storage {

template <class T> bool TLogVector<T>::load() {
    if (count == 0)
        loaded = true;
    if (loaded)
        return true;
    if (isPacked) {
        std::vector<T> elements(count);
        if (!unpackZeroRuns(packed, reinterpret_cast<unsigned char*>(elements.data()),
                            static_cast<std::size_t>(count) * sizeof(T)))
            return false;
        data = std::move(elements);
        packed = std::string();
        isPacked = false;
        loaded = true;
        return true;
    }
    if (!source)
        return false;
    const std::uint64_t size = source->size();
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(T);
    // A damaged count must not make us allocate or read beyond the file.
    if (offset > size || bytes > size - offset)
        return false;
    std::vector<T> elements(count);
    if (!source->read(offset, elements.data(), bytes))
        return false;
    data = std::move(elements);
    loaded = true;
    return true;
}

template <class T> bool TLogVector<T>::read(std::vector<T>& out) {
    // Into the caller's buffer: a caller reading log after log reuses it.
    if (isPacked && !loaded) {
        out.resize(count);
        if (unpackZeroRuns(packed, reinterpret_cast<unsigned char*>(out.data()),
                           static_cast<std::size_t>(count) * sizeof(T)))
            return true;
        out.clear();
        return false;
    }
    if (!load())
        return false;
    out.assign(data.begin(), data.end());
    return true;
}

template struct TLogVector<std::int32_t>;
template struct TLogVector<std::uint32_t>;
template struct TLogVector<char>;
template struct TLogVector<unsigned char>;
template struct TLogVector<std::int16_t>;
template struct TLogVector<std::uint16_t>;
template struct TLogVector<float>;
template struct TLogVector<double>;

} // namespace Norvak::Storage
