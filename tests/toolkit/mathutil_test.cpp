/*
 * Pins down the number helpers: rounding to multiples and to decimals, taking an integer off the
 * front of a text, strict and lenient reading of doubles, and writing them with the locale's or a
 * chosen separator. Most tests run a table of cases through one function and print the input of a
 * case that fails. Where the result depends on the user's decimal separator, the test sets LC_ALL
 * through ScopedLocaleEnv before the first call and skips if the locale is missing.
 */
#include "toolkit/mathutil.h"

#include "common/tempfolder.h"
#include "toolkit/errorlog.h"
#include "toolkit/localesettings.h"

#include "localetestutil.h"
#include <climits>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>

using namespace Norvak::SwToolkit;
using Norvak::SwToolkit::Testing::ScopedLocaleEnv;

TEST(RoundToMultiple, RoundsHalvesUpThenToTheNearestMultiple) {
    struct Case {
        int multiple;
        double value;
        int expected;
    };
    // The value is rounded twice: first to an integer with halves going up (-2.5 gives -2), then
    // to the nearest multiple with halves going away from zero (-15 by 10 gives -20). So 14.9 by
    // 10 gives 20, because it becomes 15 first, while 14.4 becomes 14 and gives 10.
    const Case cases[] = {
        {1, 0.5, 1},     {1, -0.5, 0},
        {1, 2.5, 3},     {1, -2.5, -2},
        {1, -2.6, -3},   {1, 2.4, 2},
        {1, 0.0, 0},     {1, -0.3, 0},
        {10, 15, 20},    {10, 14.4, 10},
        {10, 14.9, 20},  {5, 12, 10},
        {5, 12.5, 15},   {5, -13, -15},
        {5, -12, -10},   {10, -15, -20},
        {10, 0.3, 0},    {100, 149, 100},
        {100, 150, 200}, {3, 4, 3},
        {3, 5, 6},       {1, 2147483647, INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundToMultiple(c.multiple, c.value), c.expected) << c.multiple << ", " << c.value;
}

TEST(RoundToMultiple, ResultBeyondTheIntRangeIsClampedAndLogged) {
    // Failed checks land in the test's own error log.
    const Norvak::Test::TempFolder log;
    // Converting a double outside the int range to int is undefined in C++, so the limits have to
    // be applied before the cast. NaN compares false with both limits and needs a case of its own,
    // here 0.
    EXPECT_EQ(RoundToMultiple(1, 3e9), INT_MAX);
    EXPECT_EQ(RoundToMultiple(1, -3e9), INT_MIN);
    EXPECT_EQ(RoundToMultiple(1, std::nan("")), 0);
    EXPECT_NE(log.errorLog().find("VERIFY("), std::string::npos);
}

TEST(RoundToDecimals, RoundsToDecimalsOrToPowersOfTen) {
    struct Case {
        int decimals;
        double value;
        double expected;
    };
    // Negative decimals round to the left of the point: -2 means hundreds, so 149 gives 100.
    // Halves go up for zero or more decimals (-7.5 gives -7), but away from zero for powers of ten
    // (-150 gives -200). Inputs such as 2.25 and 1.125 are exact in binary, so they are true
    // halves.
    const Case cases[] = {
        {1, 2.25, 2.3},
        {-2, 149, 100},
        {0, 7.5, 8},
        {0, -7.5, -7},
        {1, -2.25, -2.2},
        {2, 1.125, 1.13},
        {-1, 15, 20},
        {-2, -150, -200},
        // Far beyond what a 32-bit intermediate could hold.
        {4, 250000.25, 250000.25},
        {3, 1234567.0625, 1234567.063},
        {-9, 2.5e9, 3e9},
        {2, 1e12 + 0.125, 1e12 + 0.13},
        {9, 1.5, 1.5},
        {-1, 1e12 + 4, 1e12},
        {1, -0.04, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundToDecimals(c.decimals, c.value), c.expected) << c.decimals << ", " << c.value;
    // EXPECT_DOUBLE_EQ takes -0.0 and 0.0 as equal, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(RoundToDecimals(1, -0.04)));
}

TEST(RoundToDecimals, MoreThanNineDecimalsFail) {
    // The limit of nine holds for both signs. INT_MIN is tried because it has no positive
    // counterpart in int, so negating it to get the size would overflow.
    EXPECT_THROW(RoundToDecimals(10, 1.0), std::out_of_range);
    EXPECT_THROW(RoundToDecimals(-10, 1.0), std::out_of_range);
    EXPECT_THROW(RoundToDecimals(INT_MIN, 1.0), std::out_of_range);
}

TEST(TakeLeadingInt, TakesTheLeadingDigitsAndTheCharacterAfterThem) {
    struct Case {
        const char* text;
        bool taken;
        int value;
        const char* rest;
    };
    // On success the digits and one character after them are removed, so repeated calls walk
    // through "31.12.2007" field by field. On failure the value stays as it was, but blanks around
    // the text are still dropped: "  :30 " becomes ":30". A number too large for int takes
    // nothing, and a sign is no digit.
    const Case cases[] = {
        {"12:30", true, 12, "30"},
        {":30", false, -1, ":30"},
        {"  7 ", true, 7, ""},
        {"5", true, 5, ""},
        {"  :30 ", false, -1, ":30"},
        {"", false, -1, ""},
        {"007x8", true, 7, "8"},
        {"99999999999:1", false, -1, "99999999999:1"},
        {"2147483647.", true, INT_MAX, ""},
        {"-5", false, -1, "-5"},
        {"31.12.2007", true, 31, "12.2007"},
    };
    for (const auto& c : cases) {
        // No case yields -1 as a taken number, so a value left untouched can be recognized.
        int value = -1;
        std::string text = c.text;
        EXPECT_EQ(TakeLeadingInt(&value, text), c.taken) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(TryStrToFloat, WholeTextMustBeANumberWithTheUserDecimalSeparator) {
    REQUIRE_LOCALE("de_DE.UTF-8");
    REQUIRE_LOCALE("en_US.UTF-8");
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Blanks around the number and an exponent are allowed, and digits on one side of the
    // separator are enough. Thousands separators, units, "inf" and results too large for a double
    // ("1e400") are refused.
    const Case german[] = {
        {"12,5", true, 12.5}, {"12.5", false, 0},    {" -1,5e3 ", true, -1500}, {"+3", true, 3},
        {"1e", false, 0},     {"", false, 0},        {",", false, 0},           {"1,2,3", false, 0},
        {"inf", false, 0},    {"1.234,5", false, 0}, {",5", true, 0.5},         {"5,", true, 5},
        {"1E-2", true, 0.01}, {"1e400", false, 0},   {"12 km", false, 0},       {"--1", false, 0},
    };
    // "1,234" is refused here, while MakeDouble reads the same text as 1234 under this locale.
    const Case english[] = {
        {"12.5", true, 12.5}, {"12,5", false, 0}, {"1,234", false, 0},
        {"-0.5", true, -0.5}, {"nan", false, 0},
    };
    {
        ScopedLocaleEnv env("de_DE.UTF-8");
        for (const auto& c : german) {
            double v = 0;
            EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    {
        ScopedLocaleEnv env("en_US.UTF-8");
        for (const auto& c : english) {
            double v = 0;
            EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

// pointIsDecimal settles the unclear case: "1.234" is 1.234 when it is true and 1234 when it is
// false.
struct MakeDoubleCase {
    const char* text;
    bool pointIsDecimal;
    double expected;
};

TEST(MakeDouble, ReadsNumbersWrittenWithAnySeparatorsUnderACommaLocale) {
    REQUIRE_LOCALE("de_DE.UTF-8");
    ScopedLocaleEnv env("de_DE.UTF-8");
    // Foreign characters are skipped, so "x-1,5y" gives -1.5, and a minus after a digit is
    // dropped, so "5-3" gives 53. In "1,2,3" the first comma is the decimal one and the next is
    // ignored. The byte 0xFF before a digit counts as a minus; its literal is split because the
    // hex escape would otherwise swallow the 5.
    const MakeDoubleCase cases[] = {
        {"1.234,5", false, 1234.5},
        {"12.5 km", false, 12.5},
        {"abc", false, 0},
        {"", false, 0},
        {"-3,5", false, -3.5},
        {"2.5", true, 2.5},
        {"1.234", false, 1234},
        {"1.234", true, 1.234},
        {"12,5", false, 12.5},
        {"  7 ", false, 7},
        {"1.234.567", false, 1234567},
        {"\xff"
         "5",
         false, -5},
        {"5-3", false, 53},
        {"1,2,3", false, 1.23},
        {"x-1,5y", false, -1.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MakeDouble(c.text, c.pointIsDecimal), c.expected)
            << c.text << " " << c.pointIsDecimal;
}

TEST(MakeDouble, ReadsNumbersWrittenWithAnySeparatorsUnderAPointLocale) {
    REQUIRE_LOCALE("en_US.UTF-8");
    ScopedLocaleEnv env("en_US.UTF-8");
    // The comma is not bound to the locale: "-3,5" and "12,34" use it as the decimal character,
    // while three digits after it, as in "1,234", make it a thousands separator.
    const MakeDoubleCase cases[] = {
        {"-3,5", false, -3.5},      {"1,234", false, 1234},   {"", false, 0},     {"abc", false, 0},
        {"1,234.5", false, 1234.5}, {"12.5 km", false, 12.5}, {"2.5", true, 2.5}, {"12,34", false, 12.34},
        {"1.5e3", false, 1500},     {"- 4", false, -4},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MakeDouble(c.text, c.pointIsDecimal), c.expected)
            << c.text << " " << c.pointIsDecimal;
}

TEST(FloatToStr, ShortestTextOfUpToFifteenDigits) {
    REQUIRE_LOCALE("en_US.UTF-8");
    ScopedLocaleEnv env("en_US.UTF-8");
    struct Case {
        double value;
        const char* text;
    };
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 gives "0.3", and they can carry:
    // 999999999999999.9 becomes "1E15". Values from 0.0001 up to below 1E15 are written plainly,
    // others with a capital E and no plus sign or padding in the exponent. Negative zero loses its
    // sign.
    const Case cases[] = {
        {2.5, "2.5"},
        {0.1, "0.1"},
        {1e20, "1E20"},
        {1.5e-6, "1.5E-6"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {-2.5, "-2.5"},
        {1.0 / 3, "0.333333333333333"},
        {100, "100"},
        {0, "0"},
        {-0.0, "0"},
        {1234.5, "1234.5"},
        {0.1 + 0.2, "0.3"},
        {-1.25e-10, "-1.25E-10"},
        {999999999999999.9, "1E15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

TEST(FloatToStrSep, WritesTheChosenSeparatorWhateverTheLocale) {
    REQUIRE_LOCALE("de_DE.UTF-8");
    REQUIRE_LOCALE("en_US.UTF-8");
    {
        ScopedLocaleEnv env("de_DE.UTF-8");
        EXPECT_EQ(FloatToStr(2.5), "2,5");
        // The chosen separator replaces the comma that FloatToStr writes under this locale.
        EXPECT_EQ(FloatToStrSep('.', 2.5), "2.5");
        EXPECT_EQ(FloatToStrSep(',', 2.5), "2,5");
        EXPECT_EQ(FloatToStrSep('.', 1234.5), "1234.5");
        EXPECT_EQ(FloatToStrSep('.', 1.5e-6), "1.5E-6");
        EXPECT_EQ(FloatToStrSep('.', 42), "42");
    }
    {
        ScopedLocaleEnv env("en_US.UTF-8");
        EXPECT_EQ(FloatToStrSep('.', 2.5), "2.5");
        EXPECT_EQ(FloatToStrSep(',', 2.5), "2,5");
    }
}

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(Trim(" \t 12 5\r\n"), "12 5");
    EXPECT_EQ(Trim("   "), "");
    // Where char is signed, 0xFF is negative, so a plain comparison with the blank would strip it
    // as if it were a control character.
    EXPECT_EQ(Trim("\xff"), "\xff");
}
