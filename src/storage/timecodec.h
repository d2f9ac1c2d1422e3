/*
 * Turns single values into a fixed number of bytes and back, one RawCodec specialization for each
 * kind of value. SIZE tells a caller how much room a value takes; encode() fills exactly that many
 * bytes at p, and decode() is its mirror. Neither checks a length, so p must point to at least
 * SIZE bytes.
 */
#pragma once
#include "storage/rawcodec.h"
#include "toolkit/datetime.h"
#include "toolkit/units.h"

namespace Norvak::Storage {

// A date and time: seven signed 16-bit numbers, year first.
template <> struct RawCodec<SwToolkit::time_type> {
    // Seven parts of two bytes: part i lies at byte 2 * i, so the hour, part 3, takes bytes 6 and
    // 7.
    static constexpr std::size_t SIZE = 14;
    static void encode(const SwToolkit::time_type& t, unsigned char* p) {
        const std::int16_t parts[7] = {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
        for (int i = 0; i < 7; ++i)
            Raw::putI16(p + 2 * i, parts[i]);
    }
    static SwToolkit::time_type decode(const unsigned char* p) {
        // The braces fill the parts in the order encode() wrote them; the two lists must change
        // together.
        return {Raw::getI16(p),     Raw::getI16(p + 2),  Raw::getI16(p + 4), Raw::getI16(p + 6),
                Raw::getI16(p + 8), Raw::getI16(p + 10), Raw::getI16(p + 12)};
    }
};

template <> struct RawCodec<unsigned char> {
    static constexpr std::size_t SIZE = 1;
    static void encode(unsigned char v, unsigned char* p) { *p = v; }
    static unsigned char decode(const unsigned char* p) { return *p; }
};

template <> struct RawCodec<unsigned short> {
    static constexpr std::size_t SIZE = 2;
    static void encode(unsigned short v, unsigned char* p) { Raw::putU16(p, v); }
    static unsigned short decode(const unsigned char* p) { return Raw::getU16(p); }
};

// The unit codes are one byte each.
template <class U>
requires std::is_enum_v<U>
struct RawCodec<U> {
    static constexpr std::size_t SIZE = 1;
    // One byte holds codes 0 to 255; an enumerator of 256 would be stored as 0.
    static void encode(U v, unsigned char* p) { *p = static_cast<unsigned char>(v); }
    static U decode(const unsigned char* p) { return static_cast<U>(*p); }
};

// The distance-unit class holds no state: its 8 stored bytes carry nothing and
// any 8 bytes are taken.
template <> struct RawCodec<Units::TDistanceUnit<char, SwToolkit::NullType>> {
    static constexpr std::size_t SIZE = 8;
    static void encode(const Units::TDistanceUnit<char, SwToolkit::NullType>&, unsigned char* p) {
        for (std::size_t i = 0; i < SIZE; ++i)
            p[i] = 0;
    }
    static Units::TDistanceUnit<char, SwToolkit::NullType> decode(const unsigned char*) { return {}; }
};

} // namespace Norvak::Storage
