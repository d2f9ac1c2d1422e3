#pragma once
#include "toolkit/debugtrace.h"
#include "toolkit/function.h"

#include <algorithm>
#include <concepts>
#include <string>
#include <type_traits>
#include <utility>

namespace Norvak::ModelToolkit {

// Accepts a value between min and max, both inclusive, given in either order;
// each refusal leaves a trace line naming the acceptor. Enumerations are
// compared and written as the signed numbers they hold.
template <class T>
requires std::signed_integral<T> || std::is_enum_v<T>
class TValidRangeAcceptor : public SwToolkit::IFunction1<bool, T> {
public:
    TValidRangeAcceptor(const T& a, const T& b, std::string name)
        : m_name(std::move(name)), min(number(a) <= number(b) ? a : b), max(number(a) <= number(b) ? b : a) {}

    bool operator()(T v) override {
        const bool inside = number(min) <= number(v) && number(v) <= number(max);
        if (!inside) {
            DebugTrace trace;
            trace.stream() << m_name << ", out of range: " << number(v) << " ( " << number(min) << "-"
                           << number(max) << " )";
        }
        return inside;
    }

    const std::string& name() const { return m_name; }

private:
    // Widened so a one-byte value prints as a number, not as a character.
    static long long number(T v) {
        if constexpr (std::is_enum_v<T>)
            return static_cast<long long>(static_cast<std::underlying_type_t<T>>(v));
        else
            return static_cast<long long>(v);
    }

    std::string m_name;

public:
    T min;
    T max;
};

} // namespace Norvak::ModelToolkit
