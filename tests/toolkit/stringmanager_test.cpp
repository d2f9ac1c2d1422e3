/*
 * Checks the program's texts: finding them by id, filling values into them as printf does, and
 * replacing the English ones from a language file. Arguments reach the formatter with their types,
 * so a wrong one is logged and converted instead of being misread. A text's signature lists the
 * values it consumes as i, f or s, and a translation is used only if it consumes the same ones as
 * the English text. The loaded language is shared by the whole process, so the fixture resets it
 * after each test, and tests that expect log lines run in a temporary folder.
 */
#include "common/tempfolder.h"
#include "toolkit/errorlog.h"
#include "toolkit/stringmanager.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace fs = std::filesystem;
using namespace Norvak;
using namespace Norvak::SwToolkit;

namespace {

class StringManagerTest : public Test::TempFolderTest {
protected:
    // Without the reset, a language loaded by one test would still be in use in the next. The
    // override replaces the base version, so it has to call it to have its clean-up done too.
    void TearDown() override {
        StringManager::resetLanguage();
        TempFolderTest::TearDown();
    }
    // Creates the folders in name as well, so "lang/Suomi.txt" needs no preparation, and returns
    // the full path for loadLanguage.
    std::string writeFile(const std::string& name, const std::string& content) const {
        const fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        // Binary mode keeps "\r\n" and single bytes exactly as given on every platform. The
        // temporary stream closes at the end of the statement, so the file is complete before it
        // is loaded.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
};

} // namespace

TEST_F(StringManagerTest, RealMessagesAreFilledInPrintfStyle) {
    EXPECT_EQ(StringManager::getString(1830, 5, 2007), "Week 5 of year 2007");
    EXPECT_EQ(StringManager::getString(1322, 40, 240),
              "Maximum heart rate value should be between 40 - 240 beat/min");
    EXPECT_EQ(StringManager::getString(1807, 0, 150), "HR value should be between 0 - 150");
    EXPECT_EQ(StringManager::getString(1808, 0.0, 5.0), "Training Effect should be between 0.0 - 5.0");
    EXPECT_EQ(StringManager::getString(4005, 66, 551, "Lbs"), "Weight should be between 66 - 551 Lbs");
    EXPECT_EQ(StringManager::getString(4005, 30, 250, std::string("Kg")),
              "Weight should be between 30 - 250 Kg");
    EXPECT_EQ(StringManager::getString(1905, 3), "Zone 3");
    EXPECT_EQ(StringManager::getString(1913), "New User");
    EXPECT_EQ(StringManager::getString(1125), " in day");
    EXPECT_EQ(errorLog(), "") << "correct calls leave no trace";
}

TEST_F(StringManagerTest, StdStringArgumentsOutliveNothing) {
    // A temporary std::string goes through as its text, never as a raw object.
    auto unit = [](bool pounds) { return std::string(pounds ? "Lbs" : "Kg"); };
    EXPECT_EQ(StringManager::getString(4005, 0, 551, unit(true)), "Weight should be between 0 - 551 Lbs");
    const std::string_view view = "Kg";
    EXPECT_EQ(StringManager::getString(4005, 0, 250, view), "Weight should be between 0 - 250 Kg");
}

TEST_F(StringManagerTest, LineBreaksOfATextStay) {
    EXPECT_EQ(StringManager::getString(2000), "User cannot be removed. \n There has to be at least one user");
    EXPECT_EQ(StringManager::getString(3004), "\n\nCurrent profiles gender and birthday:\n");
}

TEST_F(StringManagerTest, UnknownIdGivesEmptyTextAndAVerifyLine) {
    EXPECT_EQ(StringManager::getString(4124), "");
    // An argument makes no difference: with no text to fill in, the result is still empty.
    EXPECT_EQ(StringManager::getString(-1, 5), "");
    // text() reports an unknown id as an empty optional, which getString cannot express, as it
    // returns an empty string.
    EXPECT_FALSE(StringManager::text(4124).has_value());
    const std::string log = errorLog();
    EXPECT_NE(log.find("Unknown string id: 4124\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Unknown string id: -1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("VERIFY(false && \"unknown string id\") failed"), std::string::npos) << log;
}

TEST_F(StringManagerTest, LongResultIsCutTo2047Characters) {
    const std::string unit(3000, 'x');
    const std::string result = StringManager::getString(4005, 1, 2, unit);
    ASSERT_EQ(result.size(), 2047u);
    // The part before the unit has 31 characters, so 2016 of the 3000 x's are left after the cut.
    EXPECT_EQ(result, ("Weight should be between 1 - 2 " + unit).substr(0, 2047));

    // Exactly 2047 characters come back whole.
    const std::string prefix = "Weight should be between 1 - 2 ";
    // Fills up to the limit: 31 + 2016 = 2047.
    const std::string fits(2047 - prefix.size(), 'y');
    EXPECT_EQ(StringManager::getString(4005, 1, 2, fits), prefix + fits);
}

TEST_F(StringManagerTest, CutNeverSplitsAUtf8Character) {
    // "é" is two bytes; the 2047th byte would be its first half.
    const std::string text = std::string(2046, 'a') + "\xC3\xA9" + "b";
    const FormatArg arg(text);
    // A cut at 2047 would leave the lone byte 0xC3, so the result stops one byte earlier, at 2046.
    EXPECT_EQ(formatText("%s", std::span(&arg, 1), 2047), std::string(2046, 'a'));
    // One byte more and the whole character fits; only the "b" is lost.
    EXPECT_EQ(formatText("%s", std::span(&arg, 1), 2048), std::string(2046, 'a') + "\xC3\xA9");
}

TEST(StringFormatTest, ConversionsFormatAsPrintfDoes) {
    struct Case {
        const char* format;
        FormatArgs args;
        const char* expected;
    };
    // Without a length modifier integers are taken as 32 bits: -1 as %u gives 4294967295, and
    // 4000000000 as %d gives 4000000000 - 4294967296 = -294967296. A '*' takes its width or
    // precision from the arguments before the value itself, so "%*d" with 4 and 7 gives "   7".
    // The value -3.25 is an exact half and rounds to the even digit, -3.2.
    const std::vector<Case> cases = {
        {"%d", {42}, "42"},
        {"%02d:%02d", {5, 7}, "05:07"},
        {"%.1f kg", {70.04}, "70.0 kg"},
        {"%-.1f", {-3.25}, "-3.2"},
        {"%-6.1f|", {2.5}, "2.5   |"},
        {"100%%", {}, "100%"},
        {"%5s|%-5s|", {"ab", std::string("cd")}, "   ab|cd   |"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%x %X %o", {255, 255, 8}, "ff FF 10"},
        {"%u", {-1}, "4294967295"},
        {"%d", {4000000000u}, "-294967296"},
        {"%ld %lu", {-5L, 5UL}, "-5 5"},
        {"%lld", {LLONG_MIN}, "-9223372036854775808"},
        {"%llu", {ULLONG_MAX}, "18446744073709551615"},
        {"%c%c", {'o', 'k'}, "ok"},
        {"%*d|%-*d|", {4, 7, 3, 8}, "   7|8  |"},
        {"%.*f", {2, 3.14159}, "3.14"},
        {"%e", {1500.0}, "1.500000e+03"},
        {"%g", {0.5f}, "0.5"},
        {"%+d % d", {5, 5}, "+5  5"},
        {"%hd %hhu %zu", {1, 2, std::size_t{3}}, "1 2 3"},
        {"no conversions", {}, "no conversions"},
        {"", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatText(c.format, c.args), c.expected) << c.format;
}

// A suite of its own, because googletest does not allow TEST and TEST_F to be mixed under one
// name, and these tests need the fixture's log.
class StringFormatLogTest : public StringManagerTest {};

TEST_F(StringFormatLogTest, WrongOrMissingArgumentsAreLoggedNotTrusted) {
    // A number where a text is wanted: shown as the number, never read as a pointer.
    EXPECT_EQ(formatText("[%s]", FormatArgs{7}), "[7]");
    // A mismatched number is converted: 2.9 loses its fraction and 3 gains one. A text where a
    // number is wanted counts as 0.
    EXPECT_EQ(formatText("%d", FormatArgs{2.9}), "2");
    EXPECT_EQ(formatText("%.1f", FormatArgs{3}), "3.0");
    EXPECT_EQ(formatText("%d", FormatArgs{"text"}), "0");
    const std::string mismatch = errorLog();
    EXPECT_NE(mismatch.find("string argument does not match its conversion"), std::string::npos) << mismatch;

    // A conversion without an argument leaves nothing in its place, and the text around it stays.
    EXPECT_EQ(formatText("%d and %d", FormatArgs{1}), "1 and ");
    EXPECT_NE(errorLog().find("a string conversion has no argument"), std::string::npos);

    // A broken conversion is copied as text; "%n" never writes anywhere.
    EXPECT_EQ(formatText("50 %", {}), "50 %");
    // A conversion copied as text uses up no argument, so the 1 is still there for %d.
    EXPECT_EQ(formatText("%n%d", FormatArgs{1}), "%n1");
    EXPECT_EQ(formatText("%p", FormatArgs{1}), "%p");
    // A width this large makes the conversion a broken one, instead of padding the result to that
    // many characters.
    EXPECT_EQ(formatText("%99999999d", FormatArgs{1}), "%99999999d");
}

TEST(StringFormatTest, SignatureListsTheValuesATextConsumes) {
    // One letter for each value, in the order of use. A '*' consumes an integer of its own, so
    // "%*.*f" is "iif", and characters count as integers too. An empty signature means a valid
    // text without values, while nullopt means a malformed one.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"Week %d of year %d", "ii"},
        {"Weight should be between %d - %d %s", "iis"},
        {"%.1f - %-.1f", "ff"},
        {"%s %d", "si"},
        {"%*.*f", "iif"},
        {"%c %u %x %lld", "iiii"},
        {"100%% done", ""},
        {"plain", ""},
        {"50 %", std::nullopt},
        {"%", std::nullopt},
        {"%y", std::nullopt},
        {"%n", std::nullopt},
        {"%p", std::nullopt},
        {"%5%", std::nullopt},
        {"%l", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(formatSignature(text), expected) << text;
}

TEST(StringTableTest, EveryTextIsWellFormedAndIdsAreTheProgramsOwn) {
    // The only texts that take values; any other text with a conversion is a typo.
    const std::map<int, std::string> withValues = {
        {1322, "ii"}, {1807, "ii"},  {1808, "ff"}, {1818, "ii"}, {1830, "ii"}, {4135, "s"},  {1905, "i"},
        {4142, "s"},  {4005, "iis"}, {4169, "s"},  {4170, "s"},  {4171, "i"},  {4174, "s"},  {4186, "s"},
        {4189, "i"},  {4195, "ss"},  {4197, "s"},  {4198, "s"},  {4199, "is"}, {4201, "s"},  {4130, "s"},
        {4131, "i"},  {4132, "i"},   {4305, "i"},  {4306, "i"},  {4307, "i"},  {4308, "i"},  {4350, "si"},
        {4370, "s"},  {4380, "s"},   {4390, "s"},  {4391, "s"},  {4311, "s"},  {4312, "s"},  {4302, "s"},
        {4303, "s"},  {4310, "s"},   {4313, "s"},  {4314, "s"},  {4315, "s"},  {4316, "s"},  {4317, "s"},
        {4318, "s"},  {4319, "s"},   {4320, "s"},  {4321, "s"},  {4322, "s"},  {4400, "ss"}, {4401, "s"},
        {4402, "ss"}, {4403, "ss"},  {4404, "ss"}, {4410, "ss"}, {4411, "ss"}, {4421, "s"},  {4422, "s"},
        {4423, "s"},  {4424, "s"},   {4405, "ss"}, {4406, "s"},  {4407, "ss"}, {4426, "s"},  {4330, "s"},
        {4331, "s"},  {4332, "s"},   {4323, "s"},  {4325, "s"},  {4333, "s"},  {4334, "s"},  {4335, "s"},
        {4336, "s"},  {4408, "ss"},
    };
    std::set<int> ids;
    for (const StringTableEntry& e : englishStringTable()) {
        SCOPED_TRACE(e.id);
        ASSERT_NE(e.text, nullptr);
        // insert() reports false in second when the id is already in the set.
        EXPECT_TRUE(ids.insert(e.id).second) << "listed twice";
        EXPECT_GE(e.id, 1001);
        EXPECT_LE(e.id, 4499);
        EXPECT_FALSE(std::string(e.text).empty());
        // The English texts are plain ASCII with the line feed as the only control character.
        // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
        // the upper limit.
        for (const char c : std::string(e.text))
            EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "unexpected byte " << int(c);
        const auto signature = formatSignature(e.text);
        // Has to be an ASSERT, since the signature is dereferenced below.
        ASSERT_TRUE(signature.has_value()) << "malformed printf text: " << e.text;
        // An id that is not in the map is expected to take no values, so a new text with a
        // conversion must be added there as well.
        const auto it = withValues.find(e.id);
        EXPECT_EQ(*signature, it == withValues.end() ? "" : it->second) << e.text;
        EXPECT_EQ(StringManager::text(e.id), std::string(e.text));
    }
    // The other direction: an id listed above whose text has gone from the table is found here.
    for (const auto& [id, signature] : withValues)
        EXPECT_TRUE(ids.count(id)) << id;
}

TEST(StringTableTest, TextsTheProgramReliesOn) {
    // Device-state line, in the order of the device-state values.
    const int deviceState[] = {1943, 1944, 1941, 1797, 1942, 1940, 1944, 1945, 1946, 3012, 3013, 3014};
    const char* expected[] = {"Plug in vrex to PC",     "Communication failure", "Accept incoming conn.",
                              "Downloading settings",   "Downloading Logs",      "Waiting for connection",
                              "Communication failure",  "Connection cancelled",  "Transfer Completed",
                              "Waiting for Heart Rate", "Receiving Heart Rate",  "Initializing PC Vrex..."};
    // The position in the array is the device state. Two states share text 1944, at positions 1
    // and 6, so both arrays need an entry for each state and must stay equally long.
    for (std::size_t i = 0; i < std::size(deviceState); ++i)
        EXPECT_EQ(StringManager::getString(deviceState[i]), expected[i]) << deviceState[i];

    EXPECT_EQ(StringManager::getString(1900), "Undefined Activity");
    EXPECT_EQ(StringManager::getString(3006), "KelvadoZolt_EN.chm");
    // These four texts have to agree in their first 200 characters and may differ only after that.
    const std::string firstSentence = StringManager::getString(1585).substr(0, 200);
    for (int id : {1590, 1595, 1600})
        EXPECT_EQ(StringManager::getString(id).substr(0, 200), firstSentence) << id;
    // The + 2 skips the full stop and the blank, so the rest starts at "Run". If the phrase were
    // missing, npos + 2 would wrap round to 1 and the comparison would fail instead of throwing.
    EXPECT_EQ(StringManager::getString(1600).substr(StringManager::getString(1600).find(". Run ") + 2),
              "Run over 10 miles per week or spend over 3 hours per week in comparable physical activity.");
}

TEST_F(StringManagerTest, LanguageFileReplacesTexts) {
    // Each line is an id, a tab and the text. The byte order mark, the line with '#' and the blank
    // line must be passed over, and both kinds of line end are accepted. A doubled backslash here
    // is a single one in the file, where \r and \n are written as two characters and become
    // control characters on loading.
    const std::string path = writeFile("lang/Suomi.txt", "\xEF\xBB\xBF# Finnish texts\r\n"
                                                         "\r\n"
                                                         "1830\tViikko %d vuonna %d\r\n"
                                                         "1913\tUusi k\xC3\xA4ytt\xC3\xA4j\xC3\xA4\r\n"
                                                         "2000\tRivi yksi\\r\\nrivi kaksi\\nkolme\r\n"
                                                         "1125\t p\xC3\xA4iv\xC3\xA4ss\xC3\xA4 \n");
    ASSERT_TRUE(StringManager::loadLanguage(path));
    EXPECT_EQ(StringManager::getString(1830, 5, 2007), "Viikko 5 vuonna 2007");
    EXPECT_EQ(StringManager::getString(1913), "Uusi k\xC3\xA4ytt\xC3\xA4j\xC3\xA4");
    EXPECT_EQ(StringManager::getString(2000), "Rivi yksi\r\nrivi kaksi\nkolme");
    EXPECT_EQ(StringManager::getString(1125), " p\xC3\xA4iv\xC3\xA4ss\xC3\xA4 ") << "blanks are kept";
    EXPECT_EQ(StringManager::getString(1900), "Undefined Activity") << "untranslated ids stay English";
    EXPECT_EQ(errorLog(), "");

    // Drops all loaded texts at once, with no need to load an English file.
    StringManager::resetLanguage();
    EXPECT_EQ(StringManager::getString(1830, 5, 2007), "Week 5 of year 2007");
    EXPECT_EQ(StringManager::getString(1913), "New User");
}

TEST_F(StringManagerTest, TranslationThatChangesConversionsIsNotUsed) {
    const std::string path = writeFile("lang/Broken.txt", "4005\tPaino %s - %d %d\n"
                                                          "1807\tSyke %d - %d\n"
                                                          "1905\tAlue\n"
                                                          "1913\t100 %\n");
    // Skipped lines do not make the load fail; the result tells whether the file could be read.
    ASSERT_TRUE(StringManager::loadLanguage(path));
    EXPECT_EQ(StringManager::getString(4005, 30, 250, "Kg"), "Weight should be between 30 - 250 Kg");
    EXPECT_EQ(StringManager::getString(1905, 2), "Zone 2");
    EXPECT_EQ(StringManager::getString(1913), "New User") << "a dangling % is no text either";
    EXPECT_EQ(StringManager::getString(1807, 0, 150), "Syke 0 - 150");
    const std::string log = errorLog();
    EXPECT_NE(log.find("Broken.txt, line 1 skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("Broken.txt, line 3 skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("Broken.txt, line 4 skipped"), std::string::npos) << log;
    EXPECT_EQ(log.find("line 2 skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("VERIFY(false && \"translated text changes the conversions\") failed"),
              std::string::npos);
}

TEST_F(StringManagerTest, BadLinesAreSkippedAndTheRestIsUsed) {
    // The skipped lines have no tab, an id that is no number, an id the program does not have, and
    // a byte that is not valid UTF-8. Blanks around an id do no harm, a line with nothing but a
    // tab counts as blank, and the last line is read without a line end.
    const std::string path = writeFile("lang/Mixed.txt", "no tab here\n"
                                                         "abc\tnot a number\n"
                                                         "99999\tno such text\n"
                                                         "1901\tJuoksu\n"
                                                         "1902\tbad \xFF byte\n"
                                                         "\t\n"
                                                         " 1920 \tYll\xC3\xA4pit\xC3\xA4v\xC3\xA4\n"
                                                         "1907\tViikoittain"); // no final line end
    ASSERT_TRUE(StringManager::loadLanguage(path));
    EXPECT_EQ(StringManager::getString(1901), "Juoksu");
    EXPECT_EQ(StringManager::getString(1902), "Biking");
    EXPECT_EQ(StringManager::getString(1920), "Yll\xC3\xA4pit\xC3\xA4v\xC3\xA4");
    EXPECT_EQ(StringManager::getString(1907), "Viikoittain");
    // A language file can only replace texts, not add new ids.
    EXPECT_FALSE(StringManager::text(99999).has_value());
    const std::string log = errorLog();
    for (const char* line : {"line 1 skipped", "line 2 skipped", "line 3 skipped", "line 5 skipped"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("line 6 skipped"), std::string::npos) << "a blank line is no error";
}

TEST_F(StringManagerTest, EachLoadStartsAgainFromEnglish) {
    // The first file sets both ids and the second only 1902, so 1901 has to return to English and
    // must not keep "A-run".
    ASSERT_TRUE(StringManager::loadLanguage(writeFile("a.txt", "1901\tA-run\n1902\tA-bike\n")));
    ASSERT_TRUE(StringManager::loadLanguage(writeFile("b.txt", "1902\tB-bike\n")));
    EXPECT_EQ(StringManager::getString(1901), "Running");
    EXPECT_EQ(StringManager::getString(1902), "B-bike");
}

TEST_F(StringManagerTest, UnreadableLanguageFileKeepsTheCurrentTexts) {
    ASSERT_TRUE(StringManager::loadLanguage(writeFile("a.txt", "1901\tJuoksu\n")));
    EXPECT_FALSE(StringManager::loadLanguage((dir / "missing.txt").string()));
    // A folder is tried apart from a missing file, because on some systems opening it succeeds and
    // only the reading fails.
    fs::create_directories(dir / "folder.txt");
    EXPECT_FALSE(StringManager::loadLanguage((dir / "folder.txt").string()));
    // A failed load must not drop the texts in use, so the current ones may be replaced only once
    // the new file has been read.
    EXPECT_EQ(StringManager::getString(1901), "Juoksu");
    EXPECT_NE(errorLog().find("Language file cannot be read"), std::string::npos);
}

TEST_F(StringManagerTest, TranslationManagerRegistersItselfAndLooksUpTheSameTexts) {
    using Norvak::Training::StringTableTranslationManager;
    using Norvak::Training::TranslationManager;
    // Precondition: no other manager may be registered, or the check at the end would say nothing
    // about this one.
    EXPECT_EQ(TranslationManager::current(), nullptr);
    {
        StringTableTranslationManager manager;
        // Has to be an ASSERT, because the pointer is dereferenced on the next line.
        ASSERT_EQ(TranslationManager::current(), &manager);
        const TranslationManager& base = *TranslationManager::current();
        EXPECT_EQ(base.getString(1830, 5, 2007), "Week 5 of year 2007");
        // Takes the values as a ready-made list instead of separate arguments, with the same
        // result.
        EXPECT_EQ(base.getString(4005, FormatArgs{30, 250, std::string("Kg")}),
                  "Weight should be between 30 - 250 Kg");
        EXPECT_EQ(manager.getString(1913), "New User");
        EXPECT_EQ(base.getString(4124), "");

        // The language is loaded after the manager was made, so this shows that texts are looked
        // up at each call and not copied when it is built.
        ASSERT_TRUE(StringManager::loadLanguage(writeFile("fi.txt", "1913\tUusi\n")));
        EXPECT_EQ(base.getString(1913), "Uusi");
    }
    // The destructor has to unregister the manager, or current() would return a pointer to a
    // destroyed object.
    EXPECT_EQ(TranslationManager::current(), nullptr);
}
