#pragma once
#include <cstddef>
#include <string>

namespace Norvak::Storage {

// Bytes kept small where they hold long runs of zeros, as the notes of laps
// do: pieces of a varint count of literal bytes, those bytes, and a varint
// count of zeros, until all bytes are told. Unpacking gives the same bytes.
std::string packZeroRuns(const unsigned char* bytes, std::size_t size);

// Writes exactly `size` bytes to `out`; false when `packed` does not hold
// exactly that many.
bool unpackZeroRuns(const std::string& packed, unsigned char* out, std::size_t size);

} // namespace Norvak::Storage
