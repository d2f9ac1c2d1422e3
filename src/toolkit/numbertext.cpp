#include "toolkit/numbertext.h"

#include <algorithm>
#include <charconv>
#include <limits>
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

template <class T> T parse(const std::string& text) {
    std::istringstream in(text);
    in.imbue(streamLocale());
    T value = 0;
    in >> value; // no number: the stream stores 0; out of range: the nearest limit
    return value;
}

} // namespace

std::string formatInt(int value, int) {
    // An int has no decimals, and the stream's locale groups no digits.
    char buffer[16];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string formatDouble(double value, int precision) {
    // The digits a fixed stream writes are those of the classic "%.*f",
    // which to_chars gives without building a stream: views format tens of
    // thousands of numbers at a time. Only the decimal point is the locale's.
    const int decimals = precision == NO_PRECISION || precision < 0 ? 6 : precision;
    char small[128];
    std::string large;
    char* first = small;
    auto r = std::to_chars(small, small + sizeof small, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        large.resize(std::numeric_limits<double>::max_exponent10 + 8 + static_cast<std::size_t>(decimals));
        first = large.data();
        r = std::to_chars(first, first + large.size(), value, std::chars_format::fixed, decimals);
    }
    std::string text(first, r.ptr);
    const char point = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
    if (point != '.')
        std::replace(text.begin(), text.end(), '.', point);
    return text;
}

int stringToInt(const std::string& text) {
    return parse<int>(text);
}

double StreamToDouble(const std::string& text) {
    return parse<double>(text);
}

} // namespace Norvak::ModelToolkit
