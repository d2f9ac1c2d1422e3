// Writing a data file: the cells of new rows, and the whole file, its header
// in Windows-1252, replaced only once it is complete.
#include "exchange/norvakfileformat.h"

#include "exchange/ndftext.h"
#include "storage/temporaryfile.h"
#include "toolkit/debugtrace.h"
#include "toolkit/stringmanager.h"
#include "toolkit/textids.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace Norvak::Training {

using SwToolkit::TDateTime;
using SwToolkit::time_type;

namespace {

// Builds a data file in memory and puts it on the disk in one step. NewRow starts an empty row;
// the WriteValue overloads and WriteDateTime format their values and pass them to appendCell,
// which joins them with commas into the current row. toBytes lays out the header, the rows and the
// custom lines, and WriteToFile hands the result over to replace the file. They share the rows,
// the cells of the current row and its index, so a row must be started before its cells are
// written.
std::string dateText(const time_type& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", t.day, t.month, t.year);
    return text;
}

std::string timeText(const time_type& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d.%02d", t.hour, t.minute, t.second);
    return text;
}

std::string headerDateTime(TDateTime dt) {
    // A date that is no finite number gives an empty text, for which toBytes writes no line.
    if (!std::isfinite(dt))
        return {};
    const time_type t = SwToolkit::DateTimeToTimeType(dt);
    std::string text = dateText(t) + " " + timeText(t);
    // Tenths of a second, cut and not rounded: 250 ms adds ",2" and 50 ms adds ",0".
    if (t.millisecond != 0)
        text += "," + std::to_string(t.millisecond / 100);
    return text;
}

// A text cell: at most 300 characters, line breaks as the four characters
// "\r\n", inner quotes doubled, in quotes.
std::string textCell(const std::string& value) {
    // Cut before escaping, so that no escape is split; the cell itself can be longer: 300 quotes
    // become 602 characters.
    const std::string cut = NdfText::cutCharacters(value, TNorvakFileFormat::MAX_TEXT_CELL);
    std::string cell = "\"";
    for (std::size_t i = 0; i < cut.size(); ++i) {
        const char c = cut[i];
        if (c == '\r' || c == '\n') {
            cell += "\\r\\n";
            // A CR LF pair is one break: its LF is skipped, or it would be written as a second
            // one.
            if (c == '\r' && i + 1 < cut.size() && cut[i + 1] == '\n')
                ++i;
        } else if (c == '"') {
            cell += "\"\"";
        } else {
            cell.push_back(c);
        }
    }
    cell.push_back('"');
    return cell;
}

// Writes a text under its key: the first line under the key, each further
// line under the key followed by 1, 2, 3 and so on.
void appendTextKey(std::string& out, const char* key, const std::string& value) {
    // A value that is empty once trimmed writes no line at all.
    std::string_view rest = NdfText::trim(value);
    int number = 0;
    while (!rest.empty()) {
        std::size_t brk = rest.find_first_of("\r\n");
        std::string_view piece = NdfText::trim(rest.substr(0, brk));
        out += key;
        if (number > 0)
            out += std::to_string(number);
        out += '=';
        // A value in matching quotes would lose them when read: quote it once more.
        if (piece.size() >= 2 && (piece.front() == '"' || piece.front() == '\'') &&
            piece.back() == piece.front()) {
            out += '"';
            out += piece;
            out += '"';
        } else {
            out += piece;
        }
        out += "\r\n";
        ++number;
        // The rest still begins with the line break, so the loop relies on trim to strip it. Empty
        // lines vanish without using up a number: "a", an empty line and "b" under K give K=a and
        // K1=b.
        rest = brk == std::string_view::npos ? std::string_view() : NdfText::trim(rest.substr(brk));
    }
}

} // namespace

int TNorvakFileFormat::NewRow() {
    m_rows.emplace_back();
    m_cells.clear();
    m_rowIndex = static_cast<int>(m_rows.size()) - 1;
    m_cellIndex = 0;
    return m_rowIndex;
}

// Returns the number of cells now in the row, or -1 when no row is started.
int TNorvakFileFormat::appendCell(std::string cell) {
    if (m_rowIndex < 0 || m_rowIndex >= static_cast<int>(m_rows.size())) {
        m_rowIndex = -1;
        return -1;
    }
    std::string& row = m_rows[static_cast<std::size_t>(m_rowIndex)];
    // Asks the cells, not the row's text: after an empty first cell the text is still empty, yet
    // the comma is due, so "" and "5" give ",5".
    if (!m_cells.empty())
        row.push_back(',');
    row += cell;
    m_cells.push_back(std::move(cell));
    return static_cast<int>(m_cells.size());
}

int TNorvakFileFormat::WriteValue(int value) {
    return appendCell(std::to_string(value));
}

// A value that is not finite becomes an empty cell, so that later cells keep their column;
// negative decimals leave the format to MakeDoubleString.
int TNorvakFileFormat::WriteValue(int decimals, double value) {
    if (!std::isfinite(value))
        return appendCell({});
    if (decimals < 0)
        return appendCell(MakeDoubleString(value));
    // Room for the largest double: a sign, 309 digits, the point and the 20 decimals allowed below
    // make 331 characters.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals > 20 ? 20 : decimals, value);
    // printf uses the C locale's point: the program never changes LC_NUMERIC.
    std::string text = buffer;
    // A comma would split the number into two cells.
    for (char& c : text)
        if (c == ',')
            c = '.';
    return appendCell(text);
}

int TNorvakFileFormat::WriteValue(const std::string& value) {
    return appendCell(textCell(value));
}

// Fills two cells, date and time, even for a value that is not finite, and returns the count after
// the second.
int TNorvakFileFormat::WriteDateTime(TDateTime value) {
    const time_type t =
        std::isfinite(value) ? SwToolkit::DateTimeToTimeType(value) : SwToolkit::FailureDate();
    if (appendCell(dateText(t)) < 0)
        return -1;
    return appendCell(timeText(t));
}

std::string TNorvakFileFormat::toBytes() const {
    std::string out;
    out.reserve(4096 + m_rows.size() * 64);
    out += "[HEADER]\r\n";
    for (std::size_t k = 0; k < NDF_KEY_COUNT; ++k) {
        const NdfValue& v = m_values[k];
        const auto key = static_cast<NdfKey>(k);
        // These four are tried even when not present, but one whose text comes out empty still
        // writes no line.
        const bool always =
            key == NdfKey::FILEVERSION || key == NdfKey::TYPE || key == NdfKey::SOURCE || key == NdfKey::NAME;
        if (!always && !v.present)
            continue;
        const char* name = keyName(key);
        switch (keyType(key)) {
        case NdfType::Real: {
            const std::string text = MakeDoubleString(v.real);
            if (!text.empty())
                out += std::string(name) + "=" + text + "\r\n";
            break;
        }
        case NdfType::Integer:
            out += std::string(name) + "=" + std::to_string(v.integer) + "\r\n";
            break;
        case NdfType::Flag:
            out += std::string(name) + (v.flag ? "=1\r\n" : "=0\r\n");
            break;
        case NdfType::DateTime: {
            const std::string text = headerDateTime(v.dateTime);
            if (!text.empty())
                out += std::string(name) + "=" + text + "\r\n";
            break;
        }
        case NdfType::Text:
            appendTextKey(out, name, v.text);
            break;
        }
    }
    out += "[POINTS]\r\n";
    for (const std::string& row : m_rows) {
        out += row;
        out += "\r\n";
    }
    if (!m_customLines.empty()) {
        out += "[CUSTOM1]\r\n";
        for (const std::string& line : m_customLines) {
            out += line;
            out += "\r\n";
        }
    }
    return NdfText::toCp1252(out);
}

int TNorvakFileFormat::WriteToFile(const std::string& path) {
    const std::string bytes = toBytes();
    // Logs the reason, tells the sink if one is set, and gives the -1 to return; the rows stay, so
    // that writing can be tried again.
    const auto fail = [this, &path](const std::string& reason) {
        DebugTrace() << "Data file not written: " << path.c_str() << ": " << reason.c_str() << "\n";
        if (m_sink)
            m_sink(SwToolkit::StringManager::getString(TEXT_FILE_NOT_WRITTEN, path, reason));
        return -1;
    };
    if (const int error = Storage::TemporaryFile::replaceWhole(path, bytes, true); error != 0)
        return fail(std::strerror(error));
    // Counted before the rows are cleared.
    const int rows = static_cast<int>(m_rows.size());
    m_rows.clear();
    m_cells.clear();
    // No current row any more: appendCell refuses cells until NewRow is called. Header values and
    // custom lines are kept.
    m_rowIndex = -1;
    m_cellIndex = -1;
    return rows;
}

} // namespace Norvak::Training
