#pragma once
#include <cstring>
#include <string_view>

namespace Norvak::ModelToolkit {

// Copies a text into a caller's buffer of `size` bytes: at most size - 1
// characters and a terminating zero; a null buffer or a size below 1 gets
// nothing.
inline void copyToBuffer(std::string_view text, char* buffer, int size) {
    if (!buffer || size < 1)
        return;
    const std::size_t n = text.size() < static_cast<std::size_t>(size - 1) ? text.size() : size - 1;
    if (n > 0)
        std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace Norvak::ModelToolkit
