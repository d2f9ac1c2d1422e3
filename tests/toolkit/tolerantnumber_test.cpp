/*
 * Checks how StrToDoubleTolerant turns a cell's text into a double: it picks the number out of the
 * text around it, gives 0 where it finds none, and takes its decimal separator from the locale.
 * Each test switches the locale for its own scope and then runs a table of texts through the
 * function.
 */
#include "localetestutil.h"
#include "toolkit/tolerantnumber.h"

#include <gtest/gtest.h>

namespace {

using namespace Norvak::SwToolkit;
using Norvak::SwToolkit::Testing::ScopedLocaleEnv;

struct Case {
    const char* text;
    bool replacePoint;
    double expected;
};

TEST(StrToDoubleTolerant, ReadsCellTextsUnderACommaLocale) {
    REQUIRE_LOCALE("de_DE.UTF-8");
    ScopedLocaleEnv env("de_DE.UTF-8");
    // A minus among the digits is dropped, so "5-3" reads as 53. The first comma is the separator
    // and later ones vanish: "1,2,3" becomes 1.23.
    const Case cases[] = {
        {"12,5", false, 12.5},
        {"12,5 km", false, 12.5},
        {"12.5", true, 12.5},
        // Without the replacement a point is no separator here.
        {"12.5", false, 125},
        {"1.234,5", false, 1234.5},
        {" -3,25 ", false, -3.25},
        {"x-1,5y", false, -1.5},
        {"5-3", false, 53},
        {"1,2,3", false, 1.23},
        {"1,5e3", false, 1500},
        {"", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {"inf", false, 0},
        {"0:45", false, 45},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StrToDoubleTolerant(c.text, c.replacePoint), c.expected)
            << '"' << c.text << "\" " << c.replacePoint;
}

TEST(StrToDoubleTolerant, ReadsCellTextsUnderAPointLocale) {
    REQUIRE_LOCALE("en_US.UTF-8");
    ScopedLocaleEnv env("en_US.UTF-8");
    // Here the comma is the sign that is dropped, so "12,5" becomes 125.
    const Case cases[] = {
        {"12.5", false, 12.5},      {"12.5", true, 12.5}, {"12.5 km", false, 12.5}, {"+7", false, 7},
        {"1,234.5", false, 1234.5}, {"12,5", false, 125}, {"nan", false, 0},        {"1.5E2", false, 150},
        {"--2", false, -2},         {"", true, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StrToDoubleTolerant(c.text, c.replacePoint), c.expected)
            << '"' << c.text << "\" " << c.replacePoint;
}

} // namespace
