#include "toolkit/numbertext.h"

#include <locale>
#include <sstream>

namespace Norvak::ModelToolkit {
namespace {

// The punctuation of a locale with its thousands grouping switched off.
class UngroupedPunct final : public std::numpunct<char> {
public:
    explicit UngroupedPunct(const std::numpunct<char>& base)
        : m_decimal(base.decimal_point()), m_thousands(base.thousands_sep()), m_true(base.truename()),
          m_false(base.falsename()) {}

protected:
    char do_decimal_point() const override { return m_decimal; }
    char do_thousands_sep() const override { return m_thousands; }
    std::string do_grouping() const override { return std::string(); }
    std::string do_truename() const override { return m_true; }
    std::string do_falsename() const override { return m_false; }

private:
    char m_decimal;
    char m_thousands;
    std::string m_true;
    std::string m_false;
};

// The process-wide locale as it stands now, without grouping.
std::locale streamLocale() {
    std::locale global;
    const auto& punct = std::use_facet<std::numpunct<char>>(global);
    if (punct.grouping().empty())
        return global;
    return std::locale(global, new UngroupedPunct(punct));
}

template <class T> std::string format(T value, int precision) {
    std::ostringstream out;
    out.imbue(streamLocale());
    if (precision != NO_PRECISION)
        out.precision(precision);
    out << std::fixed << value;
    return out.str();
}

template <class T> T parse(const std::string& text) {
    std::istringstream in(text);
    in.imbue(streamLocale());
    T value = 0;
    in >> value; // no number: the stream stores 0; out of range: the nearest limit
    return value;
}

} // namespace

std::string formatInt(int value, int precision) {
    return format(value, precision);
}

std::string formatDouble(double value, int precision) {
    return format(value, precision);
}

int stringToInt(const std::string& text) {
    return parse<int>(text);
}

double StreamToDouble(const std::string& text) {
    return parse<double>(text);
}

} // namespace Norvak::ModelToolkit
