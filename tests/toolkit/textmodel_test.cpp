/*
 * Checks the conversions between numbers and text, the text models built on them and the acceptors
 * that refuse characters. A text model shows a value through getText and writes to it through
 * setText, and observers attached to it read the text back when it notifies them. The number tests
 * come first because the value models rest on the same parsing, rounding and locale rules. Three
 * pieces of state are shared by the whole process: the locale, the current units and the
 * publishers of unit events. Tests that change the locale or the units put them back afterwards,
 * so the tests do not depend on their order.
 */
#include "common/tempfolder.h"
#include "toolkit/errorlog.h"
#include "toolkit/textmodel.h"

#include <gtest/gtest.h>
#include <limits>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvak::ModelToolkit;
using Norvak::SwToolkit::IFunction1;
using Norvak::SwToolkit::TValueEvent;
namespace Units = Norvak::Units;

namespace {

using Distance = Units::DistanceUnit::unit_type;
using Weight = Units::WeightUnit::unit_type;

// Counts notifications and keeps the text each one read.
struct TextRecorder : ITextModel::Observer {
    // The text is read during the notification, so a recorder holds what an observer would see at
    // that moment, not what the model shows later. Texts are cut at 127 characters.
    void notify(const ITextModel::Event& e) override {
        char buffer[128];
        e.source->getText(buffer, sizeof buffer);
        texts.push_back(buffer);
    }
    std::vector<std::string> texts;
};

std::string textOf(const IText& model) {
    char buffer[4096];
    model.getText(buffer, sizeof buffer);
    return buffer;
}

// Only ASCII letters are refused, so digits, signs, blanks and the empty text pass. The loop reads
// the text without a null test, so a model has to keep a null text away from its validator.
struct NoLetters : IFunction1<bool, const char*> {
    bool operator()(const char* text) override {
        for (const char* p = text; *p; ++p)
            if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))
                return false;
        return true;
    }
};

// Installs a comma locale without grouping as the process-wide locale, as the
// locale settings do, and puts the classic one back.
class CommaLocale {
public:
    CommaLocale() {
        try {
            m_ok = true;
            // The std::locale constructor throws for a name the system does not know. That happens
            // before global() is called, so the process-wide locale is then unchanged and ok()
            // reports false.
            std::locale::global(std::locale("de_DE.UTF-8"));
        } catch (const std::runtime_error&) {
            m_ok = false;
        }
    }
    // Runs on a skipped test too, as GTEST_SKIP returns from the test body. It sets the classic
    // locale, not the one found at construction, so two of these objects must not be nested.
    ~CommaLocale() { std::locale::global(std::locale::classic()); }
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

// The program-wide units go back to 0 after every test that changes them.
class UnitTextModels : public ::testing::Test {
protected:
    // Runs after a failed assertion as well. Without it a later test would format metres or
    // kilograms in the unit left behind.
    void TearDown() override {
        Units::CurrentDistanceUnit() = Distance::m;
        Units::CurrentSpeedUnit() = Units::SpeedUnit::unit_type::mps;
        Units::WeightUnit::currentUnit() = Weight::kg;
    }
};

} // namespace

TEST(NumberText, FormatTable) {
    struct Case {
        double value;
        int precision;
        const char* expected;
    };
    // A negative precision gives six decimals, as NO_PRECISION does. An exact tie goes to the even
    // digit, so 0.5 without decimals is "0", while 2.675 is nearer to 3. A negative zero keeps its
    // sign.
    const std::vector<Case> cases{
        {3, NO_PRECISION, "3.000000"},
        {12.5, NO_PRECISION, "12.500000"},
        {1234.5, 1, "1234.5"},
        {-0.25, 2, "-0.25"},
        {2.675, 0, "3"},
        {1e6, 2, "1000000.00"},
        {0.5, 0, "0"},
        {-0.0, 2, "-0.00"},
        {1e22, 1, "10000000000000000000000.0"},
        {1.0, -3, "1.000000"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "nan"},
        {-std::numeric_limits<double>::infinity(), 2, "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDouble(c.value, c.precision), c.expected) << c.value;
    EXPECT_EQ(formatInt(-42), "-42");
    // A precision has no effect on an integer: no decimals are added.
    EXPECT_EQ(formatInt(1234567, 2), "1234567");
    EXPECT_EQ(formatInt(std::numeric_limits<int>::min()), "-2147483648");
    // The largest double in full, with a hundred decimals.
    const std::string longest = formatDouble(std::numeric_limits<double>::max(), 100);
    // The largest double is about 1.797e308, which makes 309 digits before the point, then the
    // point and 100 decimals: 410 characters.
    EXPECT_EQ(longest.size(), 309u + 1 + 100);
    EXPECT_EQ(longest.substr(0, 6), "179769");
}

TEST(NumberText, ParseTable) {
    struct Case {
        const char* text;
        int asInt;
        double asDouble;
    };
    // Leading blanks are skipped and reading stops at the first character that does not fit. So
    // "12.75" is 12 as an int because the point ends it, and "1e3" is 1 as an int but 1000 as a
    // double. A text without a number gives 0.
    const std::vector<Case> cases{
        {"42", 42, 42}, {"  -7", -7, -7}, {"12.75", 12, 12.75}, {"12a", 12, 12},     {"abc", 0, 0},
        {"", 0, 0},     {"-", 0, 0},      {"1e3", 1, 1000},     {" 0.5 kg", 0, 0.5}, {".5", 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringToInt(c.text), c.asInt);
        EXPECT_DOUBLE_EQ(StreamToDouble(c.text), c.asDouble);
    }
    // A number too large for an int is held at the largest int instead of wrapping round.
    EXPECT_EQ(stringToInt("99999999999"), std::numeric_limits<int>::max());
}

TEST(NumberText, CommaLocaleWithoutGrouping) {
    CommaLocale comma;
    if (!comma.ok())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(formatDouble(1234.5, 1), "1234,5");
    EXPECT_EQ(formatDouble(1234567.0, 2), "1234567,00");
    EXPECT_EQ(formatInt(1234567), "1234567");
    EXPECT_DOUBLE_EQ(StreamToDouble("12,5"), 12.5);
    EXPECT_DOUBLE_EQ(StreamToDouble("1.234,5"), 1); // a point is no number character here
    EXPECT_EQ(stringToInt("1.234"), 1);
}

TEST(ValueTextModel, ShowsTheValue) {
    TValueModel<double> d(3);
    TValueTextModel<double> noPrecision(&d);
    EXPECT_EQ(textOf(noPrecision), "3.000000");
    // The precision is read at each getText, so a change shows in the next text without a new
    // model.
    noPrecision.precision = 1;
    EXPECT_EQ(textOf(noPrecision), "3.0");

    TValueModel<int> i(-15);
    TValueTextModel<int> integer(&i, 3);
    EXPECT_EQ(textOf(integer), "-15");
}

TEST(ValueTextModel, ShowsACommaUnderACommaLocale) {
    CommaLocale comma;
    if (!comma.ok())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    TValueModel<double> d(1234.5);
    TValueTextModel<double> model(&d, 1);
    EXPECT_EQ(textOf(model), "1234,5");
    // Reading follows the same locale as writing, so a text the model shows can be typed back.
    // Were the comma not the decimal sign here, reading would stop at it and give 17.
    model.setText("17,25");
    EXPECT_DOUBLE_EQ(d.get(), 17.25);
}

TEST(ValueTextModel, SetTextWithValidator) {
    NoLetters validator;
    TValueModel<int> value(5);
    TValueTextModel<int> model(&value, NO_PRECISION, &validator);
    TextRecorder recorder;
    model.attach(&recorder);

    // A refused text leaves the value alone but still notifies, so that a view showing "12a" reads
    // "5" again.
    model.setText("12a");
    EXPECT_EQ(value.get(), 5);
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"5"}));

    model.setText("12");
    EXPECT_EQ(value.get(), 12);
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"5", "12"}));

    // A null text counts as refused: the value stays and the observers read "12" once more.
    model.setText(nullptr);
    EXPECT_EQ(value.get(), 12);
    EXPECT_EQ(recorder.texts.size(), 3u);

    model.setText("no number"); // refused by the validator
    model.setValidator(nullptr);
    model.setText("no number"); // taken: no number is 0
    EXPECT_EQ(value.get(), 0);
    // Five calls of setText give five entries, one each, whether the text was taken or not.
    // Changing the validator adds none.
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"5", "12", "12", "12", "0"}));
    // The recorder is declared after the model and so is destroyed first. Detaching it keeps the
    // model from holding a pointer to a dead observer.
    model.detach(&recorder);
}

TEST(ValueTextModel, ValueModelRefusalShowsTheKeptValue) {
    Norvak::ModelToolkit::TRangeAcceptor<double> range(0, 5);
    TValueModel<double> value(2.5, &range);
    TValueTextModel<double> model(&value, 1);
    TextRecorder recorder;
    model.attach(&recorder);
    // The text is a valid number and the model has no validator. The refusal comes from the value
    // model, whose range ends at 5, and the observer still gets one notification with the kept
    // value.
    model.setText("7.5");
    EXPECT_DOUBLE_EQ(value.get(), 2.5);
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"2.5"}));
    model.detach(&recorder);
}

TEST(ValueTextModel, GetTextBounds) {
    TValueModel<int> value(12345);
    TValueTextModel<int> model(&value);
    // The filling makes every byte that getText leaves alone recognisable.
    char buffer[8] = "zzzzzzz";
    // A size of 1 has room for the terminator only, and the byte after it must stay untouched.
    model.getText(buffer, 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(buffer[1], 'z');

    std::string sentinel = "zzzzzzz";
    // With size 0 not even the terminator may be written.
    model.getText(sentinel.data(), 0);
    EXPECT_EQ(sentinel, "zzzzzzz");
    model.getText(nullptr, 8); // must not crash

    // The size includes the terminator, so 4 leaves room for three of the five digits.
    model.getText(buffer, 4);
    EXPECT_STREQ(buffer, "123");
}

TEST(ValueTextModel, DestructionDetaches) {
    TValueModel<double> value(1);
    {
        // The text model attaches itself to the value model, which outlives it here. It has to
        // leave on destruction, or the next change of the value would call a dead observer.
        TValueTextModel<double> model(&value);
        EXPECT_EQ(value.observerCount(), 1u);
    }
    EXPECT_EQ(value.observerCount(), 0u);
}

TEST_F(UnitTextModels, WeightModelInKilogramsAndPounds) {
    TValueModel<double> kilograms(70);
    TUnitValueTextModel<double, Units::WeightUnit> model(&kilograms, 1);
    EXPECT_EQ(textOf(model), "70.0");
    // The value stays in kilograms and only the text is converted. The unit is read at each
    // getText: 70 / 0.453597 is 154.32, shown as "154.3".
    Units::WeightUnit::currentUnit() = Weight::lb;
    EXPECT_EQ(textOf(model), "154.3");

    model.setText("100");
    EXPECT_DOUBLE_EQ(kilograms.get(), 100 * 0.45359702440351988922);
    EXPECT_NEAR(kilograms.get(), 45.3597, 1e-4);
    EXPECT_EQ(textOf(model), "100.0");

    Units::WeightUnit::currentUnit() = Weight::kg;
    model.setText("80.5");
    EXPECT_DOUBLE_EQ(kilograms.get(), 80.5);
}

TEST_F(UnitTextModels, WeightPrecisionStartsAtZero) {
    NoLetters validator;
    TValueModel<double> kilograms(70.4);
    // With a validator in place of the precision, the precision is 0 and not NO_PRECISION, so 70.4
    // shows as "70".
    TUnitValueTextModel<double, Units::WeightUnit> model(&kilograms, &validator);
    EXPECT_EQ(model.precision, 0);
    EXPECT_EQ(textOf(model), "70");
    model.setText("71x");
    EXPECT_DOUBLE_EQ(kilograms.get(), 70.4);
}

TEST_F(UnitTextModels, DistanceModelInTheCurrentUnit) {
    TValueModel<double> metres(8046.72);
    TUnitValueTextModel<double, Units::DistanceUnit> model(&metres, 2);
    EXPECT_EQ(textOf(model), "8046.72");
    // 8046.72 m is 5 times 1609.344 m, hence "5.00". In kilometres it is 8.04672, rounded to
    // "8.05".
    Units::CurrentDistanceUnit() = Distance::mi;
    EXPECT_EQ(textOf(model), "5.00");
    Units::CurrentDistanceUnit() = Distance::km;
    EXPECT_EQ(textOf(model), "8.05");
    model.setText("5");
    EXPECT_DOUBLE_EQ(metres.get(), 5000);
}

TEST_F(UnitTextModels, DistanceTextBackIntoMetresPerUnit) {
    struct Case {
        int unit;
        double metresForTwo;
    };
    // Each row gives the metres stored when "2" is typed, twice the length of the unit: for unit 7
    // that is 2 * 1609.344 = 3218.688. Units 9 and 200 leave the number as it is, just as unit 0
    // does.
    const std::vector<Case> cases{{0, 2},      {1, 2000},     {2, 0.02}, {3, 0.002}, {4, 1.8288}, {5, 0.6096},
                                  {6, 0.0508}, {7, 3218.688}, {8, 3704}, {9, 2},     {200, 2}};
    TValueModel<double> metres(0);
    TUnitValueTextModel<double, Units::DistanceUnit> model(&metres);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        Units::CurrentDistanceUnit() = static_cast<Distance>(c.unit);
        model.setText("2");
        EXPECT_DOUBLE_EQ(metres.get(), c.metresForTwo);
    }
}

TEST_F(UnitTextModels, DistanceUnitChangeNotifiesEveryDistanceModelOnce) {
    TValueModel<double> a(1000), b(2500);
    TValueModel<double> kilograms(70);
    TUnitValueTextModel<double, Units::DistanceUnit> first(&a, 2), second(&b, 1);
    TUnitTextModel<Units::DistanceUnit> label;
    TUnitValueTextModel<double, Units::WeightUnit> weight(&kilograms, 1);
    TextRecorder r1, r2, rLabel, rWeight;
    first.attach(&r1);
    second.attach(&r2);
    label.attach(&rLabel);
    weight.attach(&rWeight);

    // The unit has to be set before the event is sent, because the observers read their text
    // during the notification. The other way round the first recorder would get "1000.00".
    Units::CurrentDistanceUnit() = Distance::km;
    // Making this unnamed object is what sends the event. Assigning the unit alone notifies
    // nobody.
    TValueEvent<Distance>{Distance::km};
    EXPECT_EQ(r1.texts, (std::vector<std::string>{"1.00"}));
    EXPECT_EQ(r2.texts, (std::vector<std::string>{"2.5"}));
    EXPECT_EQ(rLabel.texts, (std::vector<std::string>{"km"}));
    // Events are separate for each unit type, so a change of the distance unit does not reach the
    // weight model.
    EXPECT_TRUE(rWeight.texts.empty());

    Units::WeightUnit::currentUnit() = Weight::lb;
    TValueEvent<Weight>{Weight::lb};
    EXPECT_EQ(rWeight.texts, (std::vector<std::string>{"154.3"}));
    EXPECT_EQ(r1.texts.size(), 1u);
    EXPECT_EQ(rLabel.texts.size(), 1u);

    first.detach(&r1);
    second.detach(&r2);
    label.detach(&rLabel);
    weight.detach(&rWeight);
}

TEST_F(UnitTextModels, UnitModelsLeaveTheEventWhenDestroyed) {
    using DistanceEvent = TValueEvent<Distance>;
    // The publisher belongs to the whole process and may already have subscribers, so the test
    // compares with the count found at the start.
    const std::size_t before = DistanceEvent::publisher().count();
    TValueModel<double> metres(1);
    {
        TUnitValueTextModel<double, Units::DistanceUnit> model(&metres);
        TUnitTextModel<Units::DistanceUnit> label;
        EXPECT_EQ(DistanceEvent::publisher().count(), before + 2);
    }
    EXPECT_EQ(DistanceEvent::publisher().count(), before);
    EXPECT_EQ(metres.observerCount(), 0u);
}

TEST_F(UnitTextModels, UnitLabelFollowsTheCurrentUnit) {
    TUnitTextModel<Units::DistanceUnit> label;
    TextRecorder recorder;
    label.attach(&recorder);
    EXPECT_EQ(textOf(label), "m");
    Units::CurrentDistanceUnit() = Distance::mi;
    EXPECT_EQ(textOf(label), "mi");
    // The label only shows the unit. A text set on it is dropped without a notification, unlike in
    // the value models, where a refused text does notify.
    label.setText("km");
    EXPECT_EQ(textOf(label), "mi");
    EXPECT_TRUE(recorder.texts.empty());
    label.detach(&recorder);
}

TEST(TextModel, KeepsAcceptedTextsAndNotifiesEveryTime) {
    NoLetters validator;
    TTextModel<> model(&validator);
    TextRecorder recorder;
    model.attach(&recorder);
    model.setText("123");
    model.setText("12a");
    // Both the refused and the null text keep "123", yet each of the three calls notifies.
    model.setText(nullptr);
    EXPECT_EQ(model.text(), "123");
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"123", "123", "123"}));
    model.detach(&recorder);
}

TEST(TextAcceptor, UserNames) {
    // With false the set lists the characters that are forbidden; with true it lists the only ones
    // allowed.
    TTextAcceptor<char> acceptor(USER_NAME_FORBIDDEN_CHARS, false);
    struct Case {
        const char* name;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"Anna Berg 2", true},
        {"", true},
        {"a/b", false},
        {"a.b", false},
        {"Jos\xC3\xA9", true}, // é: none of its bytes is taken for a sign
        {"\u0124elena", true}, // Ĥ ends in the byte 0xA4 of the "¤" sign
        {"M\xC3\xBCller-Smith_(x)!@", true},
        {"price\xC2\xA4", false},   // ¤ in UTF-8
        {"price\xA4", false},       // ¤ as the Windows-1252 byte
        {"Jos\xC3\xA9\xA4", false}, // the same beside valid UTF-8
        {"\xE2\x82\xAC", true},     // €
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptor(c.name), c.accepted) << c.name;

    const std::vector<const char*> forbidden{"*", "<", ">", "[", "]", "=", "+", "\"", "\\", "/",
                                             ",", ".", ":", ";", "#", "%", "&", "?",  "|",  "\xC2\xA4"};
    ASSERT_EQ(forbidden.size(), 20u);
    for (const char* sign : forbidden) {
        // The sign stands between accepted letters, so it has to be found inside a name and not
        // just at its start.
        const std::string name = std::string("ab") + sign + "cd";
        EXPECT_FALSE(acceptor(name.c_str())) << sign;
    }
    EXPECT_FALSE(acceptor(nullptr));
}

TEST(TextAcceptor, MustBeInSetAndNullSet) {
    TTextAcceptor<char> digits("0123456789", true);
    EXPECT_TRUE(digits("2024"));
    EXPECT_TRUE(digits(""));
    EXPECT_FALSE(digits("20a4"));
    EXPECT_FALSE(digits(nullptr));

    TTextAcceptor<char> accents("\xC3\xA9\xC3\xA8", true); // é è
    EXPECT_TRUE(accents("\xC3\xA9\xC3\xA8\xC3\xA9"));
    EXPECT_FALSE(accents("\xC3\xAA")); // ê shares its first byte with both

    // Without a set there is nothing to compare with and any text passes, but a null text is still
    // refused.
    TTextAcceptor<char> anything(nullptr, false);
    EXPECT_TRUE(anything("*/?"));
    EXPECT_FALSE(anything(nullptr));
}

TEST(FormattingValueTextModel, FormatsAndReadsBack) {
    TValueModel<int> value(72);
    TFormattingValueTextModel<int> model(&value, "%d bpm");
    TextRecorder recorder;
    model.attach(&recorder);
    EXPECT_EQ(textOf(model), "72 bpm");

    // A change made directly in the value model reaches the observers of the text model as well.
    value.set(80);
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"80 bpm"}));

    struct Case {
        const char* typed;
        int valueAfter;
        const char* textAfter;
    };
    // The rows build on each other: the three refused texts keep the -3 of the row before them. A
    // number beyond the int range is refused here, not held at the largest int as stringToInt
    // does. The text after the number may be missing, and the blank in the format also matches no
    // blank at all.
    const std::vector<Case> cases{
        {"95 bpm", 95, "95 bpm"}, {"  101", 101, "101 bpm"}, {"-3 bpm", -3, "-3 bpm"},
        {"abc", -3, "-3 bpm"},    {"", -3, "-3 bpm"},        {"99999999999", -3, "-3 bpm"},
        {"+60bpm", 60, "60 bpm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Emptied for each row, so the comparison below also proves that one setText notifies
        // exactly once.
        recorder.texts.clear();
        model.setText(c.typed);
        EXPECT_EQ(value.get(), c.valueAfter);
        EXPECT_EQ(recorder.texts, (std::vector<std::string>{c.textAfter}));
    }
    model.detach(&recorder);
}

TEST(FormattingValueTextModel, LiteralPrefixMustMatch) {
    TValueModel<int> value(10);
    TFormattingValueTextModel<int> model(&value, "HR: %03d");
    EXPECT_EQ(textOf(model), "HR: 010");
    // A blank in the format takes any number of blanks, so two before the number are fine. Letters
    // have to match exactly, which is why "Hr:" is refused below.
    model.setText("HR:  75");
    EXPECT_EQ(value.get(), 75);
    model.setText("Hr: 80");
    EXPECT_EQ(value.get(), 75);
    EXPECT_EQ(textOf(model), "HR: 075");
}

TEST(FormattingValueTextModel, RefusedTextOnlyNotifies) {
    NoLetters validator;
    TValueModel<int> value(50);
    TFormattingValueTextModel<int> model(&value, "%d", &validator);
    TextRecorder recorder;
    model.attach(&recorder);
    model.setText("60x");
    EXPECT_EQ(value.get(), 50);
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"50"}));
    model.detach(&recorder);
}

TEST(FormattingValueTextModel, AFormatWithoutOneIntConversionFallsBackToPlainDigits) {
    // Has to exist before the first model is made, so that the failed format checks are written to
    // the log of this folder.
    const Norvak::Test::TempFolder folder;

    TValueModel<int> value(7);
    // A format is usable only with exactly one conversion, and that one for an int. "%s" or "%ld"
    // would make the formatting read an argument of the wrong type, so the number is shown as
    // plain digits instead.
    for (const char* format : {"%s", "%d %d", "no conversion", "%ld", "%f %%"}) {
        TFormattingValueTextModel<int> model(&value, format);
        EXPECT_EQ(textOf(model), "7") << format;
    }
    // A doubled percent sign is not a conversion, so this format is accepted. The width of 5
    // covers the sign and the digit, which leaves three blanks before "+7".
    TFormattingValueTextModel<int> fine(&value, "%+5i%%");
    EXPECT_EQ(textOf(fine), "   +7%");

    const std::string log = folder.errorLog();
    EXPECT_NE(log.find("VERIFY(isIntFormat(format)) failed"), std::string::npos) << log;
}

TEST(HrTextModel, DashesBelowOne) {
    TValueModel<int> percent(0);
    HrTextModel model(&percent, "%d %%");
    TextRecorder recorder;
    model.attach(&recorder);
    EXPECT_EQ(textOf(model), "---");
    // -5 and 0 both show dashes, but each is a change of the value and notifies, so two equal
    // texts follow each other.
    for (int v : {1, 85, -5, 0, 100})
        percent.set(v);
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"1 %", "85 %", "---", "---", "100 %"}));

    recorder.texts.clear();
    model.setText("64 %");
    EXPECT_EQ(percent.get(), 64);
    // The dashes hold no number, so typing back what the model shows for 0 does not set 0: the
    // value stays 64 and the observer reads it again.
    model.setText("---");
    EXPECT_EQ(percent.get(), 64);
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"64 %", "64 %"}));
    model.detach(&recorder);
}

TEST(HrTextModel, DestructionDetaches) {
    TValueModel<int> percent(0);
    {
        HrTextModel model(&percent, "%d %%");
        EXPECT_EQ(percent.observerCount(), 1u);
    }
    EXPECT_EQ(percent.observerCount(), 0u);
}
