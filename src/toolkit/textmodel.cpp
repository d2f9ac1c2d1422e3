/*
 * Implements the text models that show values and take typed text back. Typed text passes the
 * validator, is scanned with the printf format and goes to the value model, whose notification
 * re-formats the kept text and then tells the observers. Text that fails on the way is dropped and
 * the current value is formatted again. The unit conversions and the unit label ask for the
 * current unit at each call and keep no copy of it.
 */
#include "toolkit/textmodel.h"

#include "toolkit/textencoding.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Norvak::ModelToolkit {
namespace {

// The characters of a text as code points; text that is not valid UTF-8 is
// read as Windows-1252 first, so a stray 0xA4 byte still counts as "¤".
std::vector<char32_t> codePoints(const char* text) {
    // The result is valid UTF-8 whichever way the text was read, so the lead byte alone gives each
    // length below. The text must not be null.
    const std::string utf8 = SwToolkit::toUtf8FromUtf8OrCp1252(text);
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Keeps the payload bits of the lead byte; each continuation byte adds six more. 0xC2 0xA4
        // starts as 2 and becomes 0xA4.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

bool isBlank(char c) {
    // The cast is needed because isspace is undefined for negative char values other than EOF.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A printf format with exactly one int conversion (flags, width and precision
// allowed) and any literal text, "%%" included.
bool isIntFormat(const std::string& format) {
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        // Steps past the first sign and takes "%%" as a pair, so its second sign does not start a
        // conversion. A lone "%" at the end falls through and is refused below.
        if (++i < format.size() && format[i] == '%')
            continue;
        // strchr also finds the terminating zero of its set, hence the extra test for a zero
        // character.
        while (i < format.size() && std::strchr("-+ #0", format[i]) && format[i] != '\0')
            ++i;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
            ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                ++i;
        }
        // Refuses length modifiers as in "%ld" and a "*" width, since formatWith passes exactly
        // one plain int.
        if (i >= format.size() || (format[i] != 'd' && format[i] != 'i'))
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// Reads the int of a text the way sscanf would with the format: white space
// in the format matches any run of blanks, other literal text must match up
// to the conversion, whose number must fit an int. What follows the number
// is not looked at.
bool scanInt(const std::string& format, const char* text, int& value) {
    const char* t = text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char f = format[i];
        if (isBlank(f)) {
            while (isBlank(*t))
                ++t;
        } else if (f == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            while (isBlank(*t))
                ++t;
            if (*t != '%')
                return false;
            ++t;
            ++i;
        } else if (f == '%') {
            while (isBlank(*t))
                ++t;
            // Lets a lone sign through; strtol then converts nothing and the end == t test refuses
            // it.
            if (*t != '+' && *t != '-' && !std::isdigit(static_cast<unsigned char>(*t)))
                return false;
            // strtol sets errno on overflow but does not clear it on success, so an old ERANGE
            // would refuse a good number.
            errno = 0;
            char* end = nullptr;
            const long n = std::strtol(t, &end, 10);
            // A long may be wider than an int, so a number strtol can hold still needs the int
            // bounds.
            if (end == t || errno == ERANGE || n < INT_MIN || n > INT_MAX)
                return false;
            value = static_cast<int>(n);
            return true;
        } else {
            if (*t != f)
                return false;
            ++t;
        }
    }
    return false;
}

// Formats twice: the first pass only measures, the second writes. The extra character takes the
// terminating zero and is cut off again. The format must have passed isIntFormat, as it is handed
// to snprintf unchecked.
std::string formatWith(const std::string& format, int value) {
    const int n = std::snprintf(nullptr, 0, format.c_str(), value);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), value);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

} // namespace

// Stops at the first character on the wrong side: with the set "*<" and mustBeIn false, "a*"
// passes "a" and fails at "*". An empty text is accepted under either setting, as there is no
// character to fail.
bool TTextAcceptor<char>::operator()(const char* text) {
    if (!text)
        return false;
    if (!m_chars)
        return true;
    const std::vector<char32_t> set = codePoints(m_chars);
    for (char32_t c : codePoints(text)) {
        const bool inSet = std::find(set.begin(), set.end(), c) != set.end();
        if (inSet != m_mustBeIn)
            return false;
    }
    return true;
}

double UnitValueConversion<Units::WeightUnit>::toDisplay(double kilograms) {
    if (Units::WeightUnit::currentUnit() == Units::WeightUnit::unit_type::kg)
        return kilograms;
    return kilograms * Units::WeightUnit::POUNDS_PER_KILOGRAM;
}

double UnitValueConversion<Units::WeightUnit>::fromDisplay(double shown) {
    if (Units::WeightUnit::currentUnit() == Units::WeightUnit::unit_type::kg)
        return shown;
    return shown * Units::WeightUnit::KILOGRAMS_PER_POUND;
}

double UnitValueConversion<Units::DistanceUnit>::toDisplay(double metres) {
    return Units::ConvertDistance(metres);
}

// Reads the number in the unit current at the time of the call: where a unit is 1000 metres, 5
// becomes 5000.
double UnitValueConversion<Units::DistanceUnit>::fromDisplay(double shown) {
    return shown * Units::DistanceUnit::metresPerUnit(Units::CurrentDistanceUnit());
}

TUnitTextModel<Units::DistanceUnit>::TUnitTextModel()
    : m_unitObserver(this, &TUnitTextModel::onUnitChanged) {}

std::string TUnitTextModel<Units::DistanceUnit>::text() const {
    return Units::DistanceUnitLabel();
}

void TUnitTextModel<Units::DistanceUnit>::getText(char* buffer, int size) const {
    copyToBuffer(Units::DistanceUnitLabel(), buffer, size);
}

// No text is kept here, so telling the observers is enough; text() fetches the new label when they
// ask.
void TUnitTextModel<Units::DistanceUnit>::onUnitChanged(const UnitEvent&) {
    notifyObservers();
}

TFormattingValueTextModel<int, NullType>::TFormattingValueTextModel(IValueModel<int>* model,
                                                                    const std::string& format,
                                                                    Validator* validator)
    : TTextModelAbs<NullType>(validator), m_model(model),
      m_format(VERIFY(isIntFormat(format)) ? format : "%d") {
    // The views read the text before the value first changes.
    TFormattingValueTextModel::formatValue();
    // The destructor detaches again through the same pointer, so the value model must outlive this
    // object.
    m_model->attach(this);
}

TFormattingValueTextModel<int, NullType>::~TFormattingValueTextModel() {
    m_model->detach(this);
}

void TFormattingValueTextModel<int, NullType>::getText(char* buffer, int size) const {
    copyToBuffer(m_text, buffer, size);
}

// With the format "%d %%", a typed "80" sets 80 and is shown as "80 %" once re-formatted, because
// scanning ends at the number.
void TFormattingValueTextModel<int, NullType>::setText(const char* typed) {
    int value = 0;
    if (typed && acceptText(typed) && scanInt(m_format, typed, value)) {
        m_text = typed;
        m_model->set(value); // the value model's notification re-formats and tells the views
        return;
    }
    // Rebuilds the text from the unchanged value; the notification lets the views replace what was
    // typed.
    formatValue();
    notifyObservers();
}

void TFormattingValueTextModel<int, NullType>::formatValue() {
    m_text = formatWith(m_format, m_model->get());
}

void TFormattingValueTextModel<int, NullType>::onValueChanged(const ValueEvent&) {
    // The text must be rebuilt before the observers are told, since getText hands out the kept
    // text.
    formatValue();
    notifyObservers();
}

HrTextModel::HrTextModel(IValueModel<int>* model, const std::string& format, Validator* validator)
    : TFormattingValueTextModel<int>(model, format, validator) {
    // While the base constructor runs, the override below is not yet in force, so a value of 0 was
    // formatted as a number. Formatting again here turns it into "---".
    HrTextModel::formatValue();
}

// Runs on every value change and after a refused text. With the format "%d", a typed "0" is stored
// and shown as "---", while a typed "---" holds no number and leaves the value alone.
void HrTextModel::formatValue() {
    if (model()->get() < 1)
        setFormattedText("---");
    else
        TFormattingValueTextModel<int>::formatValue();
}

} // namespace Norvak::ModelToolkit
