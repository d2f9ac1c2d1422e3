#pragma once
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Norvak::SwToolkit {

// One value for a printf conversion of a table text. Numbers keep whether they
// were signed and how wide they were, so "%u" of -1 reads as printf would
// print an int. Texts are copied, so a list of arguments never dangles.
class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Real, Text };

    template <std::integral T>
    FormatArg(T value) // NOLINT: implicit on purpose, arguments are listed as they come
        : m_kind(std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned), m_wide(sizeof(T) > sizeof(int)) {
        if constexpr (std::is_signed_v<T>)
            m_signed = value;
        else
            m_unsigned = value;
    }
    template <std::floating_point T>
    FormatArg(T value) : m_kind(Kind::Real), m_real(static_cast<double>(value)) {}
    FormatArg(const char* text) : m_kind(Kind::Text), m_text(text ? text : "(null)") {}
    FormatArg(std::string text) : m_kind(Kind::Text), m_text(std::move(text)) {}
    FormatArg(std::string_view text) : m_kind(Kind::Text), m_text(text) {}

    Kind kind() const { return m_kind; }
    // True for numbers wider than int (long, long long and their unsigned kin).
    bool wide() const { return m_wide; }
    long long asSigned() const;
    unsigned long long asUnsigned() const;
    double asReal() const;
    const std::string& text() const { return m_text; }

private:
    Kind m_kind;
    bool m_wide = false;
    long long m_signed = 0;
    unsigned long long m_unsigned = 0;
    double m_real = 0.0;
    std::string m_text;
};

using FormatArgs = std::vector<FormatArg>;

template <class T>
concept FormatArgument =
    std::integral<std::remove_cvref_t<T>> || std::floating_point<std::remove_cvref_t<T>> ||
    std::convertible_to<const T&, const char*> || std::same_as<std::remove_cvref_t<T>, std::string> ||
    std::same_as<std::remove_cvref_t<T>, std::string_view>;

// One text of the compiled-in English table.
struct StringTableEntry {
    int id;
    const char* text;
};

// The English table, in the order it is written (grouped by feature).
std::span<const StringTableEntry> englishStringTable();

// printf-style formatting of one text with a runtime list of values. Each
// conversion is formatted on its own with the value's real type, so a wrong
// argument never reads foreign memory: a mismatch or a missing value leaves a
// VERIFY line. "%n" and "%p" are refused. The result is cut to maxLength bytes,
// never in the middle of a UTF-8 character.
std::string formatText(std::string_view text, std::span<const FormatArg> args, std::size_t maxLength = 2047);

// The kinds of values a text consumes, one letter per value: 'i' integer
// (also '*' widths and "%c"), 'f' floating point, 's' text. "%%" consumes
// nothing. Empty optional when the text is no well-formed printf format
// (a dangling '%', an unknown conversion, "%n").
std::optional<std::string> formatSignature(std::string_view text);

// Every text the program shows, fetched by its number and filled printf-style.
// The English table is compiled in; a language file may replace its texts.
class StringManager {
public:
    static constexpr std::size_t BUFFER_SIZE = 2048;
    static constexpr std::size_t MAX_LENGTH = BUFFER_SIZE - 1;

    // An unknown id gives "" and a VERIFY line naming the id.
    template <FormatArgument... A> static std::string getString(int id, const A&... args) {
        const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
        return getStringArgs(id, std::span<const FormatArg>(list, sizeof...(A)));
    }
    static std::string getStringArgs(int id, std::span<const FormatArg> args);

    // The unformatted text in force for the id; empty optional when unknown.
    static std::optional<std::string> text(int id);

    // Starts again from English and lays the texts of a language file over it:
    // UTF-8 lines "id<TAB>text", "\r\n" and "\n" standing for line breaks, '#'
    // comments and blank lines ignored. Lines that are broken, name an id the
    // program doesn't have or change the text's conversions are skipped with a
    // trace line. False (texts unchanged) when the file can't be read.
    static bool loadLanguage(const std::string& path);
    static void resetLanguage();
};

} // namespace Norvak::SwToolkit

namespace Norvak::Training {

// The process-wide translation manager: the newest one constructed is the
// current one until it is destroyed.
class TranslationManager {
public:
    TranslationManager();
    virtual ~TranslationManager();
    TranslationManager(const TranslationManager&) = delete;
    TranslationManager& operator=(const TranslationManager&) = delete;

    virtual std::string getString(int id, const SwToolkit::FormatArgs& args) const = 0;

    template <SwToolkit::FormatArgument... A> std::string getString(int id, const A&... args) const {
        return getString(id, SwToolkit::FormatArgs{SwToolkit::FormatArg(args)...});
    }

    // The registered manager, or nullptr when none lives.
    static TranslationManager* current();
};

// The lookup of StringManager behind the translation-manager interface.
class StringTableTranslationManager : public TranslationManager {
public:
    using TranslationManager::getString;
    std::string getString(int id, const SwToolkit::FormatArgs& args) const override;
};

} // namespace Norvak::Training
