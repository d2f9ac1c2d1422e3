// The typed values of a LogFile's records: set values are kept apart from
// the text part until the next save, scalars are read from it when asked for.
#include "storage/logfile.h"

#include "storage/recordtext.h"
#include "toolkit/textencoding.h"

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace Norvak::Storage {

namespace {

using namespace RecordText;

} // namespace

// The key includes the tag, so a name set with another type becomes a separate record. An existing
// entry in m_apart is overwritten and marked changed, which is what carries it over a reload; a
// value still in the text gets a new entry that hides the text from then on.
template <class T> void LogFile::setValue(const char* name, std::size_t tag, T value) {
    const int found = find(name, TAGS[tag]);
    if (found < 0) {
        addRecord(makeKey(name, TAGS[tag]), static_cast<std::uint8_t>(tag), Value(std::move(value)));
    } else if (Apart* a = apartOf(static_cast<std::size_t>(found))) {
        a->value = std::move(value);
        a->changed = true;
    } else {
        m_records[static_cast<std::size_t>(found)].apart = true;
        m_apart.push_back(Apart{static_cast<std::uint32_t>(found), true, Value(std::move(value))});
    }
    m_modified = true;
}

// The record is pushed first because its index, the new size minus one, links the entries in
// m_newKeys and m_apart to it. With 12 records present the new one gets index 12.
void LogFile::addRecord(std::string key, std::uint8_t tag, Value value) {
    Record r;
    r.tag = tag;
    r.apart = true;
    m_records.push_back(r);
    const auto record = static_cast<std::uint32_t>(m_records.size() - 1);
    m_newKeys.push_back(NewKey{record, std::move(key)});
    m_apart.push_back(Apart{record, true, std::move(value)});
}

void LogFile::setInt(const char* name, int value) {
    setValue<std::int32_t>(name, INT_TAG, value);
}
void LogFile::setDouble(const char* name, double value) {
    setValue<double>(name, FLOAT_TAG, value);
}
void LogFile::setBool(const char* name, bool value) {
    setValue<bool>(name, BOOL_TAG, value);
}
// The value is cleaned before it is stored because 0x1E ends a record in the text that save
// writes; one inside a value would split the record in two.
void LogFile::setString(const char* name, const std::string& value) {
    setValue<std::string>(name, STRING_TAG, cleanString(value));
}

// The new vector has no source and counts as loaded, so it never needs the file. It may have taken
// the place of the last unread one, hence the check afterwards whether the file can be let go.
void LogFile::setIntVector(const char* name, const std::vector<int>& value) {
    TLogVector<std::int32_t> v;
    v.count = static_cast<std::uint32_t>(value.size());
    v.data = value;
    setValue(name, INTVECTOR_TAG, std::move(v));
    releaseSourceWhenRead();
}

void LogFile::setByteVector(const char* name, const std::vector<unsigned char>& value) {
    TLogVector<unsigned char> v;
    v.count = static_cast<std::uint32_t>(value.size());
    v.data = value;
    setValue(name, BYTEVECTOR_TAG, std::move(v));
    releaseSourceWhenRead();
}

// A value kept apart wins over the text, which may still hold the older one. std::get relies on
// the tag and T naming the same alternative of Value; with a mismatch it would throw. Reading a
// scalar from the text adds no entry to m_apart.
template <class T> bool LogFile::getScalar(const char* name, std::size_t tag, T& value) const {
    const int found = find(name, TAGS[tag]);
    if (found < 0)
        return false;
    const auto i = static_cast<std::size_t>(found);
    if (const Apart* a = apartOf(i)) {
        value = std::get<T>(a->value);
        return true;
    }
    if constexpr (std::is_same_v<T, std::string>) {
        value = std::string(valueText(i));
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        return parseBool(valueText(i), value);
    } else {
        return parseNumber(valueText(i), value);
    }
}

bool LogFile::getInt(const char* name, int& value) const {
    return getScalar<std::int32_t>(name, INT_TAG, value);
}

bool LogFile::getDouble(const char* name, double& value) const {
    return getScalar<double>(name, FLOAT_TAG, value);
}

bool LogFile::getBool(const char* name, bool& value) const {
    return getScalar<bool>(name, BOOL_TAG, value);
}

bool LogFile::getString(const char* name, std::string& value) const {
    std::string stored;
    if (!getScalar<std::string>(name, STRING_TAG, stored))
        return false;
    // Converted on each read, so the stored bytes stay as they were and an unchanged record is
    // saved without being re-encoded.
    value = SwToolkit::toUtf8FromUtf8OrCp1252(stored);
    return true;
}

} // namespace Norvak::Storage
