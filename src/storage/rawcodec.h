#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Norvak::Storage {

// How a value without a text form of its own is kept in a byte vector: its
// fixed number of bytes, encoded field by field, little-endian. Records are
// never copied as host structs. Each stored type specialises this next to its
// declaration with SIZE, encode and decode.
template <class T> struct RawCodec;

namespace Raw {

inline void putU16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline std::uint16_t getU16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void putI16(unsigned char* p, std::int16_t v) {
    putU16(p, static_cast<std::uint16_t>(v));
}
inline std::int16_t getI16(const unsigned char* p) {
    return static_cast<std::int16_t>(getU16(p));
}

inline void putU32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline std::uint32_t getU32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}
inline void putI32(unsigned char* p, std::int32_t v) {
    putU32(p, static_cast<std::uint32_t>(v));
}
inline std::int32_t getI32(const unsigned char* p) {
    return static_cast<std::int32_t>(getU32(p));
}

inline void putF64(unsigned char* p, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(bits >> (8 * i));
}
inline double getF64(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

} // namespace Raw
} // namespace Norvak::Storage
