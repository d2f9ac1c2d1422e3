#pragma once
#include "toolkit/function.h"

#include <locale>
#include <memory>
#include <string>

namespace Norvak::SwToolkit {

// The user's decimal and thousand separators, as the number conversions of
// the math and date utilities read them. Stored numbers never use these.
struct NumberFormat {
    char decimal;
    char thousands;
};

// Read once from the system locale (LANG / LC_ALL); '.' and ',' when that
// locale cannot be built or a separator is not a single 8-bit character.
const NumberFormat& userNumberFormat();

// Forgets the format read, so the next call reads the environment again.
void resetUserNumberFormat();

// Number punctuation of the system locale without thousands grouping, so
// 12345.6 shows as "12345,6" under a comma locale and never as "12.345,6".
class NoGrouping : public std::numpunct_byname<char> {
public:
    explicit NoGrouping(const std::string& name, std::size_t refs = 0);

protected:
    std::string do_grouping() const override;
};

class LocaleSettingsImp {
public:
    LocaleSettingsImp();
    LocaleSettingsImp(const LocaleSettingsImp&) = delete;
    LocaleSettingsImp& operator=(const LocaleSettingsImp&) = delete;

    const std::locale& locale() const { return m_locale; }
    char decimalPoint() const { return m_decimalPoint; }

    IFunction1<bool, const char*>& realValidator() { return m_realValidator; }
    IFunction1<bool, const char*>& integerValidator() { return m_integerValidator; }

    bool isReal(const char* text);
    bool isInteger(const char* text);

    // The check behind both validators: an optional leading '-', then digits
    // and at most one `decimal` ('\0' allows none).
    static bool isNumberText(const char* text, char decimal);

private:
    // The locale owns its facet through its reference count: string streams
    // made while it was installed may keep it alive beyond this object.
    std::locale m_locale;
    char m_decimalPoint;
    TMemberFunction1<LocaleSettingsImp, bool, const char*> m_realValidator;
    TMemberFunction1<LocaleSettingsImp, bool, const char*> m_integerValidator;
};

// The number locale of display and input: installed as the process-wide
// locale and in the standard streams for as long as the singleton lives
// (reach it through TSingleton<LocaleSettings>).
class LocaleSettings {
public:
    LocaleSettings();
    ~LocaleSettings();
    LocaleSettings(const LocaleSettings&) = delete;
    LocaleSettings& operator=(const LocaleSettings&) = delete;

    IFunction1<bool, const char*>& realValidator();
    IFunction1<bool, const char*>& integerValidator();

private:
    std::unique_ptr<LocaleSettingsImp> m_pimpl;
};

} // namespace Norvak::SwToolkit
