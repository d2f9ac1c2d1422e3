/*
 * Checks how numbers are read and written under the user's system locale: the validators for typed
 * text, the stream locale with the user's decimal point but no grouping, the cached number format,
 * and the process-wide installation of that locale by the singleton. Apart from the plain
 * validator table, the tests switch LC_ALL through ScopedLocaleEnv first and build the settings
 * object after it, so the environment already names the wanted locale at that moment. Tests that
 * need the German or US locale skip where it is not installed. Only the last test changes the
 * global locale, and it undoes that through the clean-up.
 */
#include "toolkit/localesettings.h"

#include "toolkit/singleton.h"

#include "localetestutil.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

using namespace Norvak::SwToolkit;
using Norvak::SwToolkit::Testing::ScopedLocaleEnv;

namespace {

// Imbues the stream itself, so the text depends on loc alone and not on the process-wide locale.
std::string fixed1(const std::locale& loc, double value) {
    std::ostringstream out;
    out.imbue(loc);
    out << std::fixed << std::setprecision(1) << value;
    return out.str();
}

// A stream made now takes the process-wide locale, as the text models' do.
std::string fixed1Global(double value) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << value;
    return out.str();
}

// Expected verdicts for one text: real is the result with ',' as the decimal character, integer
// the result with '\0', which permits no decimal character at all.
struct ValidatorCase {
    const char* text;
    bool real; // under a comma-decimal locale
    bool integer;
};

} // namespace

TEST(NumberValidators, AcceptDigitsWithOptionalSignAndOneDecimalCharacter) {
    // Texts that are only begun, such as "", "-" and "1,", count as valid, so a true verdict does
    // not mean that the text converts to a number: "-," passes without any digit.
    const ValidatorCase cases[] = {
        {"12,5", true, false}, {"12.5", false, false}, {"1,2,3", false, false}, {"-0,5", true, false},
        {"-42", true, true},   {"4.2", false, false},  {"4a", false, false},    {"", true, true},
        {"-", true, true},     {",", true, false},     {"--1", false, false},   {"1-", false, false},
        {" 1", false, false},  {"007", true, true},    {"-,", true, false},     {"1,", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocaleSettingsImp::isNumberText(c.text, ','), c.real) << c.text;
        EXPECT_EQ(LocaleSettingsImp::isNumberText(c.text, '\0'), c.integer) << c.text;
    }
    // Null is refused with either decimal character, while the empty text above is accepted.
    EXPECT_FALSE(LocaleSettingsImp::isNumberText(nullptr, ','));
    EXPECT_FALSE(LocaleSettingsImp::isNumberText(nullptr, '\0'));
}

TEST(NumberValidators, RealValidatorFollowsTheLocaleDecimalPoint) {
    REQUIRE_LOCALE("de_DE.UTF-8");
    REQUIRE_LOCALE("en_US.UTF-8");
    {
        ScopedLocaleEnv env("de_DE.UTF-8");
        LocaleSettingsImp imp;
        EXPECT_EQ(imp.decimalPoint(), ',');
        EXPECT_TRUE(imp.realValidator()("12,5"));
        EXPECT_FALSE(imp.realValidator()("12.5"));
        EXPECT_FALSE(imp.realValidator()("1,2,3"));
        EXPECT_TRUE(imp.realValidator()("-0,5"));
        EXPECT_TRUE(imp.integerValidator()("-42"));
        EXPECT_FALSE(imp.integerValidator()("4,2"));
    }
    {
        ScopedLocaleEnv env("en_US.UTF-8");
        LocaleSettingsImp imp;
        EXPECT_EQ(imp.decimalPoint(), '.');
        EXPECT_TRUE(imp.realValidator()("12.5"));
        EXPECT_FALSE(imp.realValidator()("12,5"));
        EXPECT_FALSE(imp.integerValidator()("4.2"));
        EXPECT_FALSE(imp.integerValidator()("4a"));
        EXPECT_TRUE(imp.integerValidator()(""));
    }
}

TEST(LocaleSettingsImp, FormatsWithTheUserDecimalPointAndNoGrouping) {
    REQUIRE_LOCALE("de_DE.UTF-8");
    REQUIRE_LOCALE("en_US.UTF-8");
    {
        ScopedLocaleEnv env("de_DE.UTF-8");
        LocaleSettingsImp imp;
        EXPECT_EQ(fixed1(imp.locale(), 1234.5), "1234,5");
        EXPECT_EQ(fixed1(imp.locale(), 12345.6), "12345,6");
        EXPECT_EQ(fixed1(imp.locale(), 1234567.0), "1234567,0");
        // The plain system locale would group: the facet is what prevents it.
        std::ostringstream grouped;
        grouped.imbue(std::locale("de_DE.UTF-8"));
        grouped << std::fixed << std::setprecision(1) << 12345.6;
        EXPECT_EQ(grouped.str(), "12.345,6");

        // Reading goes through the same facet: the comma ends the whole part, and the five digits
        // before it need no separators.
        std::istringstream in("12345,75");
        in.imbue(imp.locale());
        double read = 0;
        in >> read;
        EXPECT_DOUBLE_EQ(read, 12345.75);
    }
    {
        ScopedLocaleEnv env("en_US.UTF-8");
        LocaleSettingsImp imp;
        EXPECT_EQ(fixed1(imp.locale(), 12345.6), "12345.6");
        // Integers take their grouping from the same facet as doubles, so this would come out as
        // "1,234,567" if grouping were left on.
        std::ostringstream out;
        out.imbue(imp.locale());
        out << 1234567;
        EXPECT_EQ(out.str(), "1234567");
    }
}

TEST(LocaleSettingsImp, UnknownSystemLocaleFallsBackToTheClassicOne) {
    // std::locale throws for a name the system does not know, so the settings have to survive
    // that. The ',' expected below as thousands separator is also what the classic locale's
    // numpunct reports, although that locale does not group.
    ScopedLocaleEnv env("xx_NOWHERE.BOGUS-9");
    LocaleSettingsImp imp;
    EXPECT_EQ(imp.decimalPoint(), '.');
    EXPECT_EQ(fixed1(imp.locale(), 12345.6), "12345.6");
    EXPECT_EQ(userNumberFormat().decimal, '.');
    EXPECT_EQ(userNumberFormat().thousands, ',');
}

TEST(UserNumberFormat, IsReadFromTheSystemLocaleUntilReset) {
    REQUIRE_LOCALE("de_DE.UTF-8");
    REQUIRE_LOCALE("en_US.UTF-8");
    {
        ScopedLocaleEnv env("de_DE.UTF-8");
        EXPECT_EQ(userNumberFormat().decimal, ',');
        EXPECT_EQ(userNumberFormat().thousands, '.');
        // Read once: a change of the environment alone is not seen.
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
        EXPECT_EQ(userNumberFormat().decimal, ',');
        // Only the reset makes the next call read the environment again, which is why
        // ScopedLocaleEnv resets on entry and on exit.
        resetUserNumberFormat();
        EXPECT_EQ(userNumberFormat().decimal, '.');
        EXPECT_EQ(userNumberFormat().thousands, ',');
    }
    {
        ScopedLocaleEnv env("C");
        EXPECT_EQ(userNumberFormat().decimal, '.');
        EXPECT_EQ(userNumberFormat().thousands, ',');
    }
}

// The singleton changes process-wide state and cannot be built again after
// its clean-up, so its whole life is one test.
TEST(LocaleSettings, InstallsTheNumberLocaleUntilItsCleanUp) {
    REQUIRE_LOCALE("de_DE.UTF-8");
    ScopedLocaleEnv env("de_DE.UTF-8");
    // Precondition for the rest: if something in this process had already built the singleton, the
    // number locale would be installed and the baseline on the next line would not hold.
    ASSERT_FALSE(TSingleton<LocaleSettings>::exists());
    // LC_ALL names the German locale, yet a new stream still writes a point: a C++ program runs
    // with the classic locale until std::locale::global is called.
    EXPECT_EQ(fixed1Global(1234.5), "1234.5");

    LocaleSettings* settings = TSingleton<LocaleSettings>::instance();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(fixed1Global(1234.5), "1234,5");
    EXPECT_EQ(fixed1Global(12345.6), "12345,6");
    // std::cin and std::cout exist long before the singleton, and a new global locale does not
    // reach streams already made, so they have to be imbued one by one.
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(std::cout.getloc()).decimal_point(), ',');
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(std::cin.getloc()).decimal_point(), ',');
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(std::cout.getloc()).grouping(), "");
    EXPECT_TRUE(settings->realValidator()("12,5"));
    EXPECT_FALSE(settings->realValidator()("12.5"));
    EXPECT_TRUE(settings->integerValidator()("-42"));
    EXPECT_FALSE(settings->integerValidator()("4,2"));

    // A stream made while the locale was installed keeps working after it.
    std::ostringstream early;
    // The stream took its copy of the locale when it was made. A std::locale shares its facets by
    // reference count, so the number facet has to belong to the locale and not to the settings
    // object, or the next write would use a destroyed facet.
    TSingleton<LocaleSettings>::exitCleanup();
    early << 2.5;
    EXPECT_EQ(early.str(), "2,5");

    EXPECT_EQ(fixed1Global(1234.5), "1234.5");
    // Compares the whole locale, not just the decimal point: the clean-up has to leave the classic
    // locale itself in place.
    EXPECT_TRUE(std::locale() == std::locale::classic());
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(std::cout.getloc()).decimal_point(), '.');
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(std::cin.getloc()).decimal_point(), '.');
}
