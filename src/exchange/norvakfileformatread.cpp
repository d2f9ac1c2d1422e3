// Reading a data file: its sections, the header's values by their types,
// and the cells of the POINTS rows one after another.
#include "exchange/norvakfileformat.h"

#include "exchange/ndftext.h"
#include "toolkit/textencoding.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace Norvak::Training {

using SwToolkit::TDateTime;
using SwToolkit::time_type;

namespace {

// Changes ASCII letters alone, so the result does not depend on the locale and the bytes of other
// UTF-8 characters stay whole.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Each of CR LF, LF and CR ends one line.
template <class F> void forEachLine(std::string_view text, F&& f) {
    // Start of the line being gathered. `f` gets views into `text`, so it must copy what it wants
    // to keep.
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        f(text.substr(start, i - start));
        // Skips the LF of a CR LF, which would otherwise end a second, empty line.
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A last line without a line end still counts, while a text that ends in one gives no extra
    // empty line.
    if (start < n)
        f(text.substr(start));
}

// A value enclosed in matching quotes loses them, as the profile reader does.
std::string_view unquote(std::string_view value) {
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool isTime(const time_type& t) {
    // The order matters: daysInMonth is asked only once year and month have passed. This refuses
    // 30 February, and also day 0 and month 0, which the limits in parseDateTime let through.
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= SwToolkit::daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59 && t.second >= 0 && t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

// The numbers of a text, split at every other character; at most `max`.
std::vector<long long> numbersOf(std::string_view text, std::size_t max) {
    std::vector<long long> numbers;
    // -1 means no digit since the last separator, so a run of separators adds nothing while a
    // written 0 does: "5. 0" gives 5 and 0.
    long long value = -1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 100000)
                value = 100000; // far outside every part's range, and no overflow
            continue;
        }
        if (value >= 0) {
            numbers.push_back(value);
            value = -1;
            if (numbers.size() == max)
                return numbers;
        }
    }
    // A text may end in a digit, with no separator after it to store the number.
    if (value >= 0 && numbers.size() < max)
        numbers.push_back(value);
    return numbers;
}

std::string decodeTextCell(std::string_view cell) {
    std::string out;
    out.reserve(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
        // Looks for the four characters backslash, r, backslash, n, not for real control
        // characters. The step of 3 and the loop's own pass over all four.
        if (cell.compare(i, 4, "\\r\\n") == 0) {
            out.push_back('\n');
            i += 3;
        } else {
            out.push_back(cell[i]);
        }
    }
    return out;
}

// The lines of a file by section: the header as a map of its keys, the
// POINTS rows and the CUSTOM1 lines as they stand.
struct Sections {
    std::unordered_map<std::string, std::string> header;
    std::vector<std::string> rows;
    std::vector<std::string> custom;
    bool hasPoints = false;
    // More POINTS rows than a file may hold.
    bool tooMany = false;
};

// Walks the lines once, with the current section as its state. Lines before the first section and
// in unknown sections are dropped, and a section that occurs twice is continued.
Sections readSections(std::string_view text) {
    enum class Section { None, Header, Points, Custom, Other } section = Section::None;
    Sections found;
    forEachLine(text, [&](std::string_view raw) {
        const std::string_view line = NdfText::trim(raw);
        // Applies in all sections, so such lines count neither as rows nor as custom lines.
        if (line.empty() || line.front() == ';')
            return;
        // Case and blanks inside the brackets do not matter: "[ points ]" opens POINTS.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string name = upper(NdfText::trim(line.substr(1, line.size() - 2)));
            section = name == "HEADER"    ? Section::Header
                      : name == "POINTS"  ? Section::Points
                      : name == "CUSTOM1" ? Section::Custom
                                          : Section::Other;
            // Stays true through later sections, and tells an empty POINTS section from none at
            // all.
            found.hasPoints = found.hasPoints || section == Section::Points;
            return;
        }
        switch (section) {
        case Section::Header: {
            const std::size_t eq = line.find('=');
            if (eq == std::string_view::npos)
                return;
            // The first of a key counts, as for the profile reader.
            found.header.emplace(upper(NdfText::trim(line.substr(0, eq))),
                                 std::string(unquote(NdfText::trim(line.substr(eq + 1)))));
            return;
        }
        case Section::Points:
            // Tested before storing, so the rows kept stay bounded; ReadFromBytes then refuses the
            // whole file.
            if (found.rows.size() >= TNorvakFileFormat::MAX_ROWS) {
                found.tooMany = true;
                return;
            }
            found.rows.emplace_back(line);
            return;
        case Section::Custom:
            found.custom.emplace_back(line);
            return;
        case Section::None:
        case Section::Other:
            return;
        }
    });
    return found;
}

// A header key's value, read as its type says. A text continues in the keys
// of its name followed by 1, 2 and so on.
void readHeaderValue(NdfValue& v, NdfKey key, const std::unordered_map<std::string, std::string>& header) {
    const auto find = [&header](const std::string& name) -> const std::string* {
        auto it = header.find(name);
        // An empty value counts as a missing key: "MAXHR=" leaves MAXHR not present.
        return it == header.end() || it->second.empty() ? nullptr : &it->second;
    };
    const std::string name = TNorvakFileFormat::keyName(key);
    const std::string* value = find(name);
    switch (TNorvakFileFormat::keyType(key)) {
    case NdfType::Real:
        v.present = value && NdfText::parseReal(*value, v.real);
        break;
    case NdfType::Integer:
        v.present = value && NdfText::parseInt(*value, v.integer);
        break;
    case NdfType::Flag:
        v.present = value && (*value == "1" || *value == "0");
        if (v.present)
            v.flag = *value == "1";
        break;
    case NdfType::DateTime:
        // Present also when it is no date: the caller says so.
        v.present = value != nullptr;
        if (value && !TNorvakFileFormat::parseDateTime(*value, v.dateTime))
            v.dateTime = std::nan("");
        break;
    case NdfType::Text: {
        std::string total = value ? *value : std::string();
        // Ends at the first number that is missing or empty: with NOTES1 and NOTES3, NOTES3 is not
        // read. No other key should be named like a text key plus a number, or its value would be
        // added here.
        for (int i = 1;; ++i) {
            const std::string* more = find(name + std::to_string(i));
            if (!more)
                break;
            total += '\n';
            total += NdfText::trim(*more);
        }
        // Trimming also removes the leading line feed left when the plain key is missing but its
        // first continuation is there.
        v.present = !NdfText::trim(total).empty();
        if (v.present)
            v.text = std::string(NdfText::trim(total));
        break;
    }
    }
}

} // namespace

bool TNorvakFileFormat::parseDateTime(std::string_view text, TDateTime& out) {
    // The order is day, month, year, hour, minute, second, tenth of a second, and parts missing
    // after the year count as 0. "5.3.07 14:30" gives 5, 3, 7, 14, 30, that is 5 March 2007,
    // 14:30:00.
    const std::vector<long long> n = numbersOf(text, 7);
    if (n.size() < 3)
        return false;
    const auto part = [&n](std::size_t i) { return i < n.size() ? n[i] : 0LL; };
    long long year = part(2);
    // Short years fall into 2000 to 2099: 7 becomes 2007 and 99 becomes 2099.
    if (year < 100)
        year += 2000;
    // Must stay ahead of the casts below: numbersOf lets values up to 100000 through, which an
    // int16_t cannot hold.
    if (year > 9999 || part(0) > 31 || part(1) > 12 || part(3) > 23 || part(4) > 59 || part(5) > 59 ||
        part(6) > 9)
        return false;
    const time_type t{static_cast<int16_t>(year),         static_cast<int16_t>(part(1)),
                      static_cast<int16_t>(part(0)),      static_cast<int16_t>(part(3)),
                      static_cast<int16_t>(part(4)),      static_cast<int16_t>(part(5)),
                      static_cast<int16_t>(part(6) * 100)};
    if (!isTime(t))
        return false;
    out = SwToolkit::TimeTypeToDateTime(t);
    return true;
}

int TNorvakFileFormat::ReadFromFile(const std::string& path) {
    m_readError = ReadError::Unreadable;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; such a path is then
    // refused below as no regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Asks the open descriptor and not the path, so the checks concern the very file that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (static_cast<unsigned long long>(st.st_size) > MAX_FILE_SIZE) {
        ::close(fd);
        m_readError = ReadError::TooLarge;
        return -1;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // A signal can interrupt the call before any data came, which is no failure; other errors
        // end the read with Unreadable still set.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return -1;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The file may grow while it is read.
        if (bytes.size() > MAX_FILE_SIZE) {
            ::close(fd);
            m_readError = ReadError::TooLarge;
            return -1;
        }
    }
    ::close(fd);
    // The old content is replaced only from here on: after an earlier return the header and rows
    // from before still stand.
    return ReadFromBytes(bytes);
}

int TNorvakFileFormat::ReadFromBytes(std::string_view raw) {
    ClearHeader();
    ClearSamples();
    m_customLines.clear();
    if (raw.size() > MAX_FILE_SIZE) {
        m_readError = ReadError::TooLarge;
        return -1;
    }
    // `view` points into `text`, so `text` must live until the sections have copied their lines.
    std::string text = SwToolkit::toUtf8FromUtf8OrCp1252(raw);
    std::string_view view = text;
    // With the byte order mark left on, the first line would not begin with '[' and its section
    // would be missed.
    if (view.starts_with("\xEF\xBB\xBF"))
        view.remove_prefix(3);

    Sections sections = readSections(view);
    if (sections.tooMany) {
        m_readError = ReadError::TooLarge;
        return -1;
    }
    m_customLines = std::move(sections.custom);
    for (std::size_t k = 0; k < NDF_KEY_COUNT; ++k)
        readHeaderValue(m_values[k], static_cast<NdfKey>(k), sections.header);

    // The defaults of ClearHeader do not satisfy this, as they are not marked present. On this
    // return header values and custom lines are already filled, but no rows.
    if (!(*this)[NdfKey::FILEVERSION].present || !(*this)[NdfKey::TYPE].present) {
        m_readError = ReadError::NoHeader;
        return -1;
    }
    m_readError = ReadError::None;
    if (!sections.hasPoints)
        return 0;
    m_rows = std::move(sections.rows);
    // Lets NextRow succeed once more after the last line, on a row without cells.
    m_rows.emplace_back();
    m_rowIndex = 0;
    m_cellIndex = 0;
    // Opens the first row at once, so cells can be read before any NextRow. front() exists even
    // for an empty POINTS section, thanks to the row added above.
    m_cells = splitRow(m_rows.front());
    return static_cast<int>(m_rows.size());
}

// Cells are parted by a comma, by blanks or by both together, and quotes protect either. The row
// 1, "a ""b""" 7 gives the three cells 1, a "b" and 7. An empty row gives no cells.
std::vector<std::string> TNorvakFileFormat::splitRow(std::string_view s) {
    std::vector<std::string> cells;
    const std::size_t n = s.size();
    const auto blank = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]) <= 0x20; };
    std::size_t i = 0;
    while (i < n && blank(i))
        ++i;
    while (i < n) {
        std::string cell;
        if (s[i] == '"') {
            ++i;
            while (i < n) {
                if (s[i] == '"') {
                    // A doubled quote stands for one quote inside the cell; a single one closes
                    // it. A cell never closed runs to the end of the row.
                    if (i + 1 < n && s[i + 1] == '"') {
                        cell.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell.push_back(s[i++]);
            }
        } else {
            const std::size_t start = i;
            // Stops at once on a comma, which makes an empty cell: "a,,b" gives a, an empty cell
            // and b.
            while (i < n && s[i] != ',' && !blank(i))
                ++i;
            cell.assign(s.substr(start, i - start));
        }
        cells.push_back(std::move(cell));
        while (i < n && blank(i))
            ++i;
        if (i < n && s[i] == ',') {
            ++i;
            while (i < n && blank(i))
                ++i;
            // A comma at the very end is followed by one more, empty cell, which the outer loop
            // would not reach: "a," gives two cells.
            if (i == n)
                cells.emplace_back();
        }
    }
    return cells;
}

int TNorvakFileFormat::NextRow() {
    if (m_rowIndex < 0 || m_rowIndex + 1 >= static_cast<int>(m_rows.size())) {
        m_rowIndex = static_cast<int>(m_rows.size());
        m_cellIndex = -1;
        m_cells.clear();
        return -1;
    }
    ++m_rowIndex;
    m_cells = splitRow(m_rows[static_cast<std::size_t>(m_rowIndex)]);
    m_cellIndex = 0;
    return m_rowIndex;
}

int TNorvakFileFormat::ReadNextString(std::string& out) {
    if (m_cellIndex < 0 || m_rowIndex < 0 || m_rowIndex >= static_cast<int>(m_rows.size()))
        return -2;
    if (m_cellIndex >= static_cast<int>(m_cells.size())) {
        m_cellIndex = -1;
        return -1;
    }
    out = std::string(NdfText::trim(m_cells[static_cast<std::size_t>(m_cellIndex)]));
    return ++m_cellIndex;
}

int TNorvakFileFormat::ReadCell(std::string& cell) {
    if (m_rowIndex < 0)
        return -3;
    const int code = ReadNextString(cell);
    // Folds both end answers of ReadNextString into -1, which leaves -2 free for a cell that does
    // not parse.
    return code < 0 ? -1 : code;
}

int TNorvakFileFormat::ReadValue(std::string& out) {
    std::string cell;
    const int code = ReadCell(cell);
    if (code < 0)
        return code;
    out = decodeTextCell(cell);
    return code;
}

int TNorvakFileFormat::ReadValue(int& out) {
    std::string cell;
    const int code = ReadCell(cell);
    if (code < 0)
        return code;
    return NdfText::parseInt(cell, out) ? code : -2;
}

int TNorvakFileFormat::ReadValue(double& out) {
    std::string cell;
    const int code = ReadCell(cell);
    if (code < 0)
        return code;
    return NdfText::parseReal(cell, out) ? code : -2;
}

int TNorvakFileFormat::ReadDateTime(TDateTime& out) {
    std::string cell;
    const int code = ReadCell(cell);
    if (code < 0)
        return code;
    if (cell.empty())
        return -2;
    // The colon alone decides: "1:30" gives (3600 + 1800) / 86400 = 0.0625. Hours have no upper
    // limit here, so "36:00" gives 1.5.
    if (cell.find(':') != std::string::npos) {
        const std::vector<long long> n = numbersOf(cell, 4);
        if (n.size() < 2)
            return -2;
        const auto part = [&n](std::size_t i) { return i < n.size() ? n[i] : 0LL; };
        out = (static_cast<double>(part(0)) * 3600 + static_cast<double>(part(1)) * 60 +
               static_cast<double>(part(2)) + static_cast<double>(part(3)) / 10) /
              86400.0;
        return code;
    }
    return parseDateTime(cell, out) ? code : -2;
}

} // namespace Norvak::Training
