/*
 * Looks up texts by id, in the loaded language first and in the English table after that, and
 * fills in printf-style conversions from typed arguments. The same conversion parser serves
 * formatting and the signature that loadLanguage compares, so a translation is only stored when it
 * takes the same arguments as the English text. The loaded texts are one process-wide map behind a
 * shared mutex: lookups copy out of it, loading and resetting replace its content. At the end, a
 * registry holds the current translation manager, and one kind of manager forwards to the string
 * table.
 */
#include "toolkit/stringmanager.h"

#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace Norvak::SwToolkit {

// An unsigned value above LLONG_MAX comes out negative. Text has no number and gives 0, as does a
// NaN.
long long FormatArg::asSigned() const {
    switch (m_kind) {
    case Kind::Signed:
        return m_signed;
    case Kind::Unsigned:
        return static_cast<long long>(m_unsigned);
    case Kind::Real:
        // Clamped first: casting an out-of-range double to an integer is undefined.
        if (!(m_real == m_real))
            return 0;
        // 9.2e18 lies just below 2^63 (about 9.223e18), so whatever passes both bounds fits the
        // cast; the few values in between are rounded out to the limit.
        if (m_real >= 9.2e18)
            return LLONG_MAX;
        if (m_real <= -9.2e18)
            return LLONG_MIN;
        return static_cast<long long>(m_real);
    case Kind::Text:
        break;
    }
    return 0;
}

// Other kinds pass through asSigned(), so a negative number wraps: -1 gives 18446744073709551615.
unsigned long long FormatArg::asUnsigned() const {
    if (m_kind == Kind::Unsigned)
        return m_unsigned;
    return static_cast<unsigned long long>(asSigned());
}

double FormatArg::asReal() const {
    switch (m_kind) {
    case Kind::Signed:
        return static_cast<double>(m_signed);
    case Kind::Unsigned:
        return static_cast<double>(m_unsigned);
    case Kind::Real:
        return m_real;
    case Kind::Text:
        break;
    }
    return 0.0;
}

namespace {

// One conversion of a printf format, from its '%' to its conversion letter.
struct Conversion {
    std::size_t end = 0; // index after the conversion letter
    std::string flags;
    bool widthStar = false;
    std::string width;
    bool hasPrecision = false;
    bool precisionStar = false;
    std::string precision;
    // '%' here means the literal "%%", which takes no argument.
    char conversion = 0;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Parses the conversion that starts at text[at] == '%'. Length modifiers are
// read and dropped: the formatter picks its own from the value's real type.
bool parseConversion(std::string_view text, std::size_t at, Conversion& conv) {
    std::size_t i = at + 1;
    // Reading past the end gives '\0', which matches no test below, so a text that ends inside a
    // conversion is refused at the conversion letter.
    auto peek = [&](std::size_t k = 0) { return i + k < text.size() ? text[i + k] : '\0'; };
    if (peek() == '%') {
        conv.conversion = '%';
        conv.end = i + 1;
        return true;
    }
    while (std::string_view("-+ #0").find(peek()) != std::string_view::npos && peek() != '\0')
        conv.flags += text[i++];
    if (peek() == '*') {
        conv.widthStar = true;
        ++i;
    } else {
        while (isDigit(peek()))
            conv.width += text[i++];
    }
    if (peek() == '.') {
        conv.hasPrecision = true;
        ++i;
        if (peek() == '*') {
            conv.precisionStar = true;
            ++i;
        } else {
            while (isDigit(peek()))
                conv.precision += text[i++];
        }
    }
    // Widths beyond what printf can count are typos, not texts.
    if (conv.width.size() > 6 || conv.precision.size() > 6)
        return false;
    // The doubled modifiers go first: dropping only one 'l' of "%lld" would leave the other where
    // the conversion letter is expected.
    if ((peek() == 'h' && peek(1) == 'h') || (peek() == 'l' && peek(1) == 'l'))
        i += 2;
    else if (std::string_view("hlLqjzt").find(peek()) != std::string_view::npos && peek() != '\0')
        ++i;
    const char c = peek();
    // 'n' and 'p' are missing from the list on purpose of the argument model: no FormatArg kind
    // holds a pointer to write through or to print.
    if (c == '\0' || std::string_view("diouxXcsfFeEgGaA").find(c) == std::string_view::npos)
        return false;
    conv.conversion = c;
    conv.end = i + 1;
    return true;
}

// Names the class of argument a conversion takes: 'f' for reals, 's' for texts, 'i' for the rest
// including 'c'. "%d" and "%x" therefore look alike to formatSignature().
char argumentLetter(char conversion) {
    if (std::string_view("fFeEgGaA").find(conversion) != std::string_view::npos)
        return 'f';
    return conversion == 's' ? 's' : 'i';
}

bool isInteger(const FormatArg& a) {
    return a.kind() == FormatArg::Kind::Signed || a.kind() == FormatArg::Kind::Unsigned;
}

// Formats one conversion with its value; room is how many bytes out may still
// grow, so a long text is formatted once more into a buffer big enough for it.
template <class V> void appendFormatted(std::string& out, std::size_t room, const char* format, V value) {
    char buffer[StringManager::BUFFER_SIZE];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (!VERIFY(n >= 0))
        return;
    // snprintf answers the full length even when it cut the output, so n tells how much a second
    // run needs. If room is smaller than the buffer, the bytes already there are enough.
    const std::size_t wanted = std::min(static_cast<std::size_t>(n), room);
    if (wanted < sizeof buffer) {
        out.append(buffer, wanted);
        return;
    }
    // One byte more than wanted, for the terminator snprintf writes; resize() then takes it off
    // again.
    std::string large(wanted + 1, '\0');
    std::snprintf(large.data(), large.size(), format, value);
    large.resize(wanted);
    out += large;
}

// The format must end in its conversion letter and carry no length modifier, because "ll" is
// inserted just before that letter: "%5d" becomes "%5lld".
void appendOne(std::string& out, std::size_t room, const std::string& format, const FormatArg& arg,
               char conversion) {
    const char letter = argumentLetter(conversion);
    const bool matches = letter == 'f'   ? arg.kind() == FormatArg::Kind::Real
                         : letter == 's' ? arg.kind() == FormatArg::Kind::Text
                                         : isInteger(arg);
    // A mismatch is reported but still formatted. The branches below convert the argument to the
    // type the format expects, so snprintf never reads a value as something it is not.
    if (!matches)
        VERIFY(false && "string argument does not match its conversion");
    if (letter == 's') {
        const std::string text = arg.kind() == FormatArg::Kind::Text     ? arg.text()
                                 : arg.kind() == FormatArg::Kind::Real   ? std::to_string(arg.asReal())
                                 : arg.kind() == FormatArg::Kind::Signed ? std::to_string(arg.asSigned())
                                                                         : std::to_string(arg.asUnsigned());
        appendFormatted(out, room, format.c_str(), text.c_str());
    } else if (letter == 'f') {
        appendFormatted(out, room, format.c_str(), arg.asReal());
    } else if (conversion == 'c') {
        appendFormatted(out, room, format.c_str(), static_cast<int>(arg.asSigned()));
    } else if (conversion == 'd' || conversion == 'i') {
        // An unsigned value reads as printf would read it: as the signed type of its width.
        const std::string wide = format.substr(0, format.size() - 1) + "ll" + conversion;
        // A narrow argument is cut to 32-bit int here: an unsigned 4000000000 under "%d" shows as
        // -294967296. Reals take the wide path so that large values keep their digits.
        if (arg.wide() || arg.kind() == FormatArg::Kind::Real)
            appendFormatted(out, room, wide.c_str(), arg.asSigned());
        else
            appendFormatted(out, room, format.c_str(),
                            static_cast<int>(static_cast<unsigned>(arg.asUnsigned())));
    } else {
        const std::string wide = format.substr(0, format.size() - 1) + "ll" + conversion;
        // The narrow path keeps a negative int at its own width: -1 under "%u" shows as 4294967295
        // and not as the 64-bit value.
        if (arg.wide() || arg.kind() == FormatArg::Kind::Real)
            appendFormatted(out, room, wide.c_str(), arg.asUnsigned());
        else
            appendFormatted(out, room, format.c_str(), static_cast<unsigned>(arg.asUnsigned()));
    }
}

// Cuts to at most maxLength bytes without leaving half a UTF-8 character.
void cutToLength(std::string& text, std::size_t maxLength) {
    if (text.size() <= maxLength)
        return;
    // Steps back over at most three continuation bytes to find the lead byte of the last
    // character, then drops that character if it reaches past the cut. "a€" is 61 E2 82 AC; cut to
    // 3 bytes, start stops at 2, the lead E2 needs bytes 1 to 3, and the cut moves to 1, leaving
    // "a".
    std::size_t cut = maxLength;
    std::size_t start = cut;
    while (start > 0 && cut - start < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0) {
        const auto lead = static_cast<unsigned char>(text[start - 1]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > 1 && (start - 1) + length > cut)
            cut = start - 1;
    }
    text.resize(cut);
}

} // namespace

std::string formatText(std::string_view text, std::span<const FormatArg> args, std::size_t maxLength) {
    std::string out;
    std::size_t next = 0;
    // Arguments are taken strictly from left to right: for each conversion the '*' width, then the
    // '*' precision, then the value. Surplus arguments are ignored.
    auto takeArg = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };
    auto starValue = [&]() -> long long {
        const FormatArg* a = takeArg();
        if (!VERIFY(a && isInteger(*a)))
            return 0;
        // A negative width ends up in the format as a '-' flag and aligns left, as printf does
        // with '*'.
        return std::clamp(a->asSigned(), -999999LL, 999999LL);
    };
    std::size_t i = 0;
    // Stops as soon as the output is longer than allowed, since the rest would be cut off anyway.
    while (i < text.size() && out.size() <= maxLength) {
        const std::size_t percent = text.find('%', i);
        if (percent != i) {
            out.append(
                text.substr(i, percent == std::string_view::npos ? std::string_view::npos : percent - i));
            i = percent == std::string_view::npos ? text.size() : percent;
            continue;
        }
        // Must be a fresh object for each conversion, because the parser appends to its strings.
        Conversion conv;
        // A '%' that starts no conversion is shown as it stands. A blank is a valid flag, though:
        // "50% off" parses as "% o" and takes an argument, so a literal percent sign has to be
        // written "%%".
        if (!VERIFY(parseConversion(text, i, conv))) {
            out += '%';
            ++i;
            continue;
        }
        i = conv.end;
        if (conv.conversion == '%') {
            out += '%';
            continue;
        }
        std::string format = "%" + conv.flags;
        format += conv.widthStar ? std::to_string(starValue()) : conv.width;
        if (conv.hasPrecision) {
            const long long precision = conv.precisionStar ? starValue() : 0;
            // A negative precision from '*' counts as none, as in printf.
            if (!conv.precisionStar)
                format += "." + conv.precision;
            else if (precision >= 0)
                format += "." + std::to_string(precision);
        }
        format += conv.conversion;
        const FormatArg* arg = takeArg();
        // Without an argument the conversion shows nothing and the text after it still follows.
        if (!VERIFY(arg && "a string conversion has no argument"))
            continue;
        // The loop condition keeps out.size() at or below maxLength here, so the subtraction
        // cannot wrap. The 4 spare bytes let the output run past the limit; filled exactly to it,
        // a split UTF-8 character would look like a complete text to cutToLength().
        appendOne(out, maxLength + 4 - out.size(), format, *arg, conv.conversion);
    }
    cutToLength(out, maxLength);
    return out;
}

// Lists the arguments a text consumes, in order: "%-*.*f of %s" gives "iifs". A malformed
// conversion gives no signature, and a text without conversions gives the empty one.
std::optional<std::string> formatSignature(std::string_view text) {
    std::string letters;
    for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i)) {
        Conversion conv;
        if (!parseConversion(text, i, conv))
            return std::nullopt;
        i = conv.end;
        if (conv.conversion == '%')
            continue;
        if (conv.widthStar)
            letters += 'i';
        if (conv.precisionStar)
            letters += 'i';
        letters += argumentLetter(conv.conversion);
    }
    return letters;
}

namespace {

constexpr std::uintmax_t MAX_LANGUAGE_FILE_SIZE = 4 * 1024 * 1024;

// The English table sorted by id once, and the texts of the loaded language.
// Neither is ever destroyed, so a text asked for during exit is still found.
const std::vector<StringTableEntry>& sortedEnglish() {
    static const auto* sorted = [] {
        const auto table = englishStringTable();
        auto* v = new std::vector<StringTableEntry>(table.begin(), table.end());
        // Sorted for the binary search in englishText(). The sort is not stable, so an id entered
        // twice would give either of its texts.
        std::sort(v->begin(), v->end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return v;
    }();
    return *sorted;
}

const char* englishText(int id) {
    const auto& table = sortedEnglish();
    const auto it =
        std::lower_bound(table.begin(), table.end(), id, [](const auto& e, int key) { return e.id < key; });
    return it != table.end() && it->id == id ? it->text : nullptr;
}

// Lookups share the mutex; replacing or clearing the texts takes it exclusively.
struct Language {
    std::shared_mutex mutex;
    std::unordered_map<int, std::string> texts;
};

Language& language() {
    static auto* current = new Language();
    return *current;
}

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        unsigned min = 0;
        unsigned code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // The index of the last continuation byte must lie inside the text, or the loop below
        // would read past its end.
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro
            // sign.
            code = (code << 6) | (cc & 0x3F);
        }
        // Refuses characters coded longer than needed (C0 AF gives 0x2F, below the minimum 0x80),
        // codes beyond Unicode and surrogate halves.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// "\r\n" and "\n" written as two or four characters stand for line breaks.
std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The longer pattern is tested first, otherwise its "\r" would stay as visible characters.
        // A backslash cannot be escaped: "C:\new" gets a line break after the colon.
        if (s.substr(i, 4) == "\\r\\n") {
            out += "\r\n";
            i += 3;
        } else if (s.substr(i, 2) == "\\n") {
            out += '\n';
            i += 1;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::optional<int> parseId(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    // Nine digits give at most 999999999, which fits an int, so the sum below cannot overflow.
    // Signs are refused as non-digits.
    if (s.empty() || s.size() > 9)
        return std::nullopt;
    int id = 0;
    for (char c : s) {
        if (!isDigit(c))
            return std::nullopt;
        id = id * 10 + (c - '0');
    }
    return id;
}

void skipLine(const std::string& path, int lineNumber, const char* reason) {
    DebugTrace() << "Language file " << path.c_str() << ", line " << lineNumber << " skipped: " << reason
                 << "\n";
}

// Reads the whole file, refusing anything larger than a language can be.
std::optional<std::string> readLanguageFile(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > MAX_LANGUAGE_FILE_SIZE || !std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string content(std::istreambuf_iterator<char>(in), {});
    // The size is checked again because the file may have grown since it was first measured.
    if (in.bad() || content.size() > MAX_LANGUAGE_FILE_SIZE)
        return std::nullopt;
    return content;
}

} // namespace

std::string StringManager::getStringArgs(int id, std::span<const FormatArg> args) {
    const auto found = text(id);
    if (!found) {
        DebugTrace() << "Unknown string id: " << id << "\n";
        VERIFY(false && "unknown string id");
        return {};
    }
    return formatText(*found, args, MAX_LENGTH);
}

std::optional<std::string> StringManager::text(int id) {
    {
        Language& lang = language();
        // Held only for the lookup in the map; the English table does not change once sorted. The
        // result is a copy, since a later loadLanguage() may destroy the stored text.
        std::shared_lock lock(lang.mutex);
        const auto it = lang.texts.find(id);
        if (it != lang.texts.end())
            return it->second;
    }
    if (const char* english = englishText(id))
        return std::string(english);
    return std::nullopt;
}

// Builds the new texts aside and swaps them in at the end, so an unreadable file leaves the
// current language in place. A bad line is skipped alone, and the result is true even if every
// line was. Ids the file lacks fall back to English, not to the language loaded before.
bool StringManager::loadLanguage(const std::string& path) {
    const auto content = readLanguageFile(path);
    if (!content) {
        DebugTrace() << "Language file cannot be read: " << path.c_str() << "\n";
        return false;
    }
    std::string_view rest = *content;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    std::unordered_map<int, std::string> texts;
    int lineNumber = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // '#' marks a comment only in the first column. The blank test comes first because front()
        // needs a line that is not empty.
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#')
            continue;
        const std::size_t tab = line.find('\t');
        const auto id = tab == std::string_view::npos ? std::nullopt : parseId(line.substr(0, tab));
        if (!id) {
            skipLine(path, lineNumber, "no id and tab");
            continue;
        }
        const std::string_view raw = line.substr(tab + 1);
        // A zero byte is valid UTF-8 and so needs its own test.
        if (!isValidUtf8(raw) || raw.find('\0') != std::string_view::npos) {
            skipLine(path, lineNumber, "not UTF-8 text");
            continue;
        }
        const char* english = englishText(*id);
        if (!english) {
            skipLine(path, lineNumber, "unknown id");
            continue;
        }
        std::string translated = unescape(raw);
        // The order counts as well, because arguments are matched by position: "%s: %d" gives
        // "si", and a translation "%d: %s" gives "is" and is skipped.
        if (formatSignature(translated) != formatSignature(english)) {
            skipLine(path, lineNumber, "its conversions differ from the English text");
            VERIFY(false && "translated text changes the conversions");
            continue;
        }
        // When an id occurs twice, the later valid line wins.
        texts[*id] = std::move(translated);
    }
    Language& lang = language();
    std::unique_lock lock(lang.mutex);
    // The old texts move into the local map, which was declared before the lock and is therefore
    // freed after the lock is released.
    lang.texts.swap(texts);
    return true;
}

void StringManager::resetLanguage() {
    Language& lang = language();
    std::unique_lock lock(lang.mutex);
    lang.texts.clear();
}

} // namespace Norvak::SwToolkit

namespace Norvak::Training {
namespace {
// Not an owner: managers enter themselves on construction and leave on destruction.
std::atomic<TranslationManager*> g_current{nullptr};
}

TranslationManager::TranslationManager() {
    TranslationManager* none = nullptr;
    if (!g_current.compare_exchange_strong(none, this)) {
        // One manager at a time: the newer one takes over, but say so.
        VERIFY(false && "a translation manager is already registered");
        g_current.store(this);
    }
}

TranslationManager::~TranslationManager() {
    TranslationManager* self = this;
    // Clears the entry only if it is still this manager. If B took over from A, destroying A
    // leaves B registered; destroying B leaves none, even if A still lives.
    g_current.compare_exchange_strong(self, nullptr);
}

// Gives nullptr while no manager is registered. The pointer does not keep the manager alive.
TranslationManager* TranslationManager::current() {
    return g_current.load();
}

// Uses the shared string table and no state of its own, so an unknown id gives the empty text here
// too.
std::string StringTableTranslationManager::getString(int id, const SwToolkit::FormatArgs& args) const {
    return SwToolkit::StringManager::getStringArgs(id, args);
}

} // namespace Norvak::Training
