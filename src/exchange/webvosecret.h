#pragma once
// Overwriting the web-service password, and what was made of it, before the
// memory that holds it is let go of.
#include <cstddef>
#include <string>

namespace Norvak::Training {

// Zeros the bytes with a store the compiler keeps, even just before the
// memory is freed.
void wipeBytes(void* data, std::size_t size);

// Zeros the string's whole buffer, past its size too (a shorter value may
// have followed a longer one), and leaves it empty.
void wipeString(std::string& secret);

} // namespace Norvak::Training
