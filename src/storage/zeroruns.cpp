#include "storage/zeroruns.h"

#include <cstdint>
#include <cstring>

namespace Norvak::Storage {

namespace {

// Runs shorter than this cost more as a piece of their own than as literals.
constexpr std::size_t MIN_RUN = 4;

std::size_t countSize(std::size_t n) {
    std::size_t bytes = 1;
    for (; n >= 0x80; n >>= 7)
        ++bytes;
    return bytes;
}

char* putCount(char* out, std::size_t n) {
    for (; n >= 0x80; n >>= 7)
        *out++ = static_cast<char>((n & 0x7F) | 0x80);
    *out++ = static_cast<char>(n);
    return out;
}

bool getCount(const std::string& in, std::size_t& at, std::size_t& n) {
    n = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
        if (at >= in.size())
            return false;
        const auto b = static_cast<unsigned char>(in[at++]);
        n |= static_cast<std::size_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

// The end of the run of zeros that starts at `at`, eight bytes at a time.
std::size_t zerosEnd(const unsigned char* bytes, std::size_t size, std::size_t at) {
    std::uint64_t word = 0;
    while (size - at >= sizeof word && (std::memcpy(&word, bytes + at, sizeof word), word == 0))
        at += sizeof word;
    while (at < size && bytes[at] == 0)
        ++at;
    return at;
}

// Calls piece(first, literals, zeros) for each piece of `bytes` in order.
template <class Piece> void forEachPiece(const unsigned char* bytes, std::size_t size, Piece piece) {
    std::size_t at = 0;
    while (at < size) {
        // Literals up to the next run worth a piece of its own; shorter runs
        // of zeros stay among the literals.
        std::size_t from = at;
        std::size_t literalEnd = size;
        std::size_t runEnd = size;
        while (from < size) {
            const void* zero = std::memchr(bytes + from, 0, size - from);
            if (!zero)
                break;
            const auto z = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - bytes);
            const std::size_t end = zerosEnd(bytes, size, z);
            if (end - z >= MIN_RUN || end == size) {
                literalEnd = z;
                runEnd = end;
                break;
            }
            from = end;
        }
        piece(at, literalEnd - at, runEnd - literalEnd);
        at = runEnd;
    }
}

} // namespace

std::string packZeroRuns(const unsigned char* bytes, std::size_t size) {
    // Measured first, so the result takes no more memory than it needs.
    std::size_t packedSize = 0;
    forEachPiece(bytes, size, [&packedSize](std::size_t, std::size_t literals, std::size_t zeros) {
        packedSize += countSize(literals) + literals + countSize(zeros);
    });
    std::string out(packedSize, '\0');
    char* p = out.data();
    forEachPiece(bytes, size, [&p, bytes](std::size_t first, std::size_t literals, std::size_t zeros) {
        p = putCount(p, literals);
        if (literals > 0)
            std::memcpy(p, bytes + first, literals);
        p += literals;
        p = putCount(p, zeros);
    });
    return out;
}

bool unpackZeroRuns(const std::string& packed, unsigned char* out, std::size_t size) {
    std::size_t in = 0;
    std::size_t at = 0;
    while (in < packed.size()) {
        std::size_t literals = 0;
        std::size_t zeros = 0;
        if (!getCount(packed, in, literals) || literals > packed.size() - in || literals > size - at)
            return false;
        if (literals > 0)
            std::memcpy(out + at, packed.data() + in, literals);
        in += literals;
        at += literals;
        if (!getCount(packed, in, zeros) || zeros > size - at)
            return false;
        std::memset(out + at, 0, zeros);
        at += zeros;
    }
    return at == size;
}

} // namespace Norvak::Storage
