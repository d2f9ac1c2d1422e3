/*
 * Keeps the header values and the row store of a data file consistent for the rest of the class.
 * The key table is expanded from the same NDF_KEYS list as the enum, so a key's number finds its
 * name and type directly. The setters fill one typed field and raise present. ClearHeader drops
 * those marks and puts back four defaults, and ClearSamples empties the rows together with both
 * cursors.
 */
#include "exchange/norvakfileformat.h"

#include "toolkit/mathutil.h"

#include <cmath>
#include <string>

namespace Norvak::Training {

using SwToolkit::TDateTime;

namespace {

struct KeyInfo {
    const char* name;
    NdfType type;
};

constexpr KeyInfo KEYS[] = {
#define NDF_KEY_INFO(name, type) {#name, NdfType::type},
    NDF_KEYS(NDF_KEY_INFO)
#undef NDF_KEY_INFO
};
// KEYS takes its length from the expanded list, so the build stops if table and enum ever differ
// in number.
static_assert(sizeof KEYS / sizeof KEYS[0] == NDF_KEY_COUNT);

} // namespace

TNorvakFileFormat::TNorvakFileFormat() {
    ClearHeader();
}

const char* TNorvakFileFormat::keyName(NdfKey key) {
    return KEYS[static_cast<std::size_t>(key)].name;
}

NdfType TNorvakFileFormat::keyType(NdfKey key) {
    return KEYS[static_cast<std::size_t>(key)].type;
}

void TNorvakFileFormat::setReal(NdfKey key, double value) {
    (*this)[key].real = value;
    (*this)[key].present = true;
}
void TNorvakFileFormat::setInteger(NdfKey key, int value) {
    (*this)[key].integer = value;
    (*this)[key].present = true;
}
void TNorvakFileFormat::setText(NdfKey key, const std::string& value) {
    (*this)[key].text = value;
    (*this)[key].present = true;
}
void TNorvakFileFormat::setDateTime(NdfKey key, TDateTime value) {
    (*this)[key].dateTime = value;
    (*this)[key].present = true;
}
void TNorvakFileFormat::setFlag(NdfKey key, bool value) {
    (*this)[key].flag = value;
    (*this)[key].present = true;
}

int TNorvakFileFormat::ClearHeader() {
    // Old values stay in their fields, so callers must test present first. The defaults below stay
    // unmarked too.
    for (NdfValue& v : m_values)
        v.present = false;
    (*this)[NdfKey::FILEVERSION].real = 1;
    (*this)[NdfKey::NAME].text = "No name";
    (*this)[NdfKey::TYPE].integer = -1;
    (*this)[NdfKey::SOURCE].text = "File";
    return 0;
}

int TNorvakFileFormat::ClearSamples() {
    m_rows.clear();
    m_cells.clear();
    m_rowIndex = -1;
    m_cellIndex = -1;
    return 0;
}

std::string TNorvakFileFormat::MakeDoubleString(double value) {
    if (!std::isfinite(value))
        return {};
    // Files always carry the point, whatever the user's locale.
    return SwToolkit::GeneralNumberText(value, '.', -5);
}

std::string TNorvakFileFormat::cleanFileName(const std::string& name) {
    std::string out = name;
    // Works byte by byte and keeps the length: "Run 10:30" gives "Run 10.30". The unsigned cast
    // spares UTF-8 bytes from 0x80 up, which a signed char would hold as negative numbers below
    // 0x20.
    for (char& c : out) {
        if (c == ':')
            c = '.';
        else if (c == '/' || c == '\\' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
                 static_cast<unsigned char>(c) < 0x20)
            c = '_';
    }
    return out;
}

} // namespace Norvak::Training
