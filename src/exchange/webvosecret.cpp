#include "exchange/webvosecret.h"

#include <sodium.h>

namespace Norvak::Training {

void wipeBytes(void* data, std::size_t size) {
    if (data && size > 0)
        sodium_memzero(data, size);
}

void wipeString(std::string& secret) {
    // Grown to its capacity first: the bytes past the size are its own too,
    // and this never moves the buffer.
    secret.resize(secret.capacity());
    wipeBytes(secret.data(), secret.size());
    secret.clear();
}

} // namespace Norvak::Training
