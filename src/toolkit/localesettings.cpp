#include "toolkit/localesettings.h"

#include <iostream>
#include <optional>
#include <stdexcept>

namespace Norvak::SwToolkit {
namespace {

std::optional<NumberFormat>& cachedFormat() {
    static std::optional<NumberFormat> format;
    return format;
}

// A separator counts only when the narrow facet gives the same single
// character as the wide one; a multibyte one (U+202F, say) reads as a
// stray lead byte in the narrow facet.
bool singleByte(char narrow, wchar_t wide) {
    return static_cast<wchar_t>(static_cast<unsigned char>(narrow)) == wide && narrow != '\0';
}

NumberFormat readNumberFormat() {
    NumberFormat format{'.', ','};
    try {
        const std::locale system("");
        const auto& narrow = std::use_facet<std::numpunct<char>>(system);
        const auto& wide = std::use_facet<std::numpunct<wchar_t>>(system);
        if (singleByte(narrow.decimal_point(), wide.decimal_point()))
            format.decimal = narrow.decimal_point();
        if (singleByte(narrow.thousands_sep(), wide.thousands_sep()))
            format.thousands = narrow.thousands_sep();
    } catch (const std::runtime_error&) {
        // No usable system locale: the classic separators stay.
    }
    if (format.thousands == format.decimal)
        format.thousands = format.decimal == ',' ? '.' : ',';
    return format;
}

} // namespace

const NumberFormat& userNumberFormat() {
    auto& format = cachedFormat();
    if (!format)
        format = readNumberFormat();
    return *format;
}

void resetUserNumberFormat() {
    cachedFormat().reset();
}

NoGrouping::NoGrouping(const std::string& name, std::size_t refs) : std::numpunct_byname<char>(name, refs) {}

std::string NoGrouping::do_grouping() const {
    return std::string();
}

namespace {

// The system locale with its number punctuation replaced by NoGrouping; the
// classic locale stands in when the system one cannot be built.
std::locale buildNoGroupingLocale() {
    try {
        const std::locale system("");
        return std::locale(system, new NoGrouping(""));
    } catch (const std::runtime_error&) {
        return std::locale(std::locale::classic(), new NoGrouping("C"));
    }
}

} // namespace

LocaleSettingsImp::LocaleSettingsImp()
    : m_locale(buildNoGroupingLocale()),
      m_decimalPoint(std::use_facet<std::numpunct<char>>(m_locale).decimal_point()),
      m_realValidator(this, &LocaleSettingsImp::isReal),
      m_integerValidator(this, &LocaleSettingsImp::isInteger) {}

bool LocaleSettingsImp::isReal(const char* text) {
    return isNumberText(text, m_decimalPoint);
}

bool LocaleSettingsImp::isInteger(const char* text) {
    return isNumberText(text, '\0');
}

bool LocaleSettingsImp::isNumberText(const char* text, char decimal) {
    if (!text)
        return false;
    if (*text == '-')
        ++text;
    bool decimalSeen = false;
    for (; *text; ++text) {
        if (*text >= '0' && *text <= '9')
            continue;
        if (decimal != '\0' && *text == decimal && !decimalSeen) {
            decimalSeen = true;
            continue;
        }
        return false;
    }
    return true;
}

LocaleSettings::LocaleSettings() : m_pimpl(std::make_unique<LocaleSettingsImp>()) {
    std::locale::global(m_pimpl->locale());
    std::cin.imbue(m_pimpl->locale());
    std::cout.imbue(m_pimpl->locale());
}

LocaleSettings::~LocaleSettings() {
    std::locale::global(std::locale::classic());
    std::cin.imbue(std::locale::classic());
    std::cout.imbue(std::locale::classic());
}

IFunction1<bool, const char*>& LocaleSettings::realValidator() {
    return m_pimpl->realValidator();
}

IFunction1<bool, const char*>& LocaleSettings::integerValidator() {
    return m_pimpl->integerValidator();
}

} // namespace Norvak::SwToolkit
