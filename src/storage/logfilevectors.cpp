// The vector records of a LogFile: those named at construction kept packed
// with the text part, the others read from the file when first asked for;
// the file is let go once no vector needs it any more.
#include "storage/logfile.h"

#include "storage/logfilesource.h"
#include "storage/recordtext.h"
#include "storage/zeroruns.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <variant>
#include <vector>

static_assert(std::endian::native == std::endian::little, "stored arrays are little-endian raw bytes");

namespace Norvak::Storage {

namespace {

using namespace RecordText;

} // namespace

// `first` is the beginning of the file, starting at offset 0, since the absolute offsets of the
// vectors index it directly. m_source must be set. A vector that cannot be had here stays unpacked
// and is left to a later read.
void LogFile::keepWithText(std::string_view first) {
    m_apart.reserve(m_keptWithText.size());
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const Record& r = m_records[i];
        if (!isVectorTag(r.tag))
            continue;
        const std::string_view key = keyOf(i);
        // A key is the tag, one blank and the name, so the tag's length plus one is skipped.
        const std::string_view name = key.substr(std::strlen(TAGS[r.tag]) + 1);
        if (std::none_of(m_keptWithText.begin(), m_keptWithText.end(),
                         [name](const char* kept) { return name == kept; }))
            continue;
        withVector(i, [&](auto* v) {
            using T = typename std::decay_t<decltype(*v)>::value_type;
            // For 6 elements of 4 bytes at offset 180 this gives 24; a file of 200 bytes has only
            // 20 left there, so the vector is skipped. The offset is compared with the size first,
            // so the subtraction cannot wrap.
            const std::uint64_t bytes = static_cast<std::uint64_t>(v->count) * sizeof(T);
            // A count the file cannot hold stays for the read to refuse.
            if (v->loaded || v->offset > m_source->size() || bytes > m_source->size() - v->offset)
                return;
            // Mostly in the first block already; else read now, while the file is open.
            std::vector<unsigned char> rest;
            const unsigned char* elements = nullptr;
            if (v->offset + bytes <= first.size()) {
                elements = reinterpret_cast<const unsigned char*>(first.data()) + v->offset;
            } else {
                rest.resize(static_cast<std::size_t>(bytes));
                if (!m_source->read(v->offset, rest.data(), rest.size()))
                    return;
                elements = rest.data();
            }
            v->packed = packZeroRuns(elements, static_cast<std::size_t>(bytes));
            v->isPacked = true;
        });
    }
}

// The pointer leads into m_apart and holds only until an entry is added or removed there, so use
// it before asking for another record's vector. The new entry is not marked changed: it repeats
// what the file says and need not survive a reload.
template <class T> TLogVector<T>* LogFile::vectorOf(std::size_t record) {
    if (Apart* a = apartOf(record))
        return std::get_if<TLogVector<T>>(&a->value);
    std::uint32_t count = 0, offset = 0;
    if (m_records[record].begin == Record::NOT_IN_TEXT || !parseVectorText(valueText(record), count, offset))
        return nullptr;
    TLogVector<T> v;
    v.source = m_source.get();
    // The text stores offsets relative to the binary part: with a text part of 100 bytes that part
    // begins at 108, and a stored 16 becomes 124.
    v.offset = m_binaryOffset + offset;
    v.count = count;
    v.loaded = count == 0;
    m_apart.push_back(Apart{static_cast<std::uint32_t>(record), false, Value(std::move(v))});
    m_records[record].apart = true;
    return std::get_if<TLogVector<T>>(&m_apart.back().value);
}

template <class F> void LogFile::withVector(std::size_t record, F f) {
    const auto call = [&](auto* v) {
        if (v)
            f(v);
    };
    // The case numbers are places in TAGS and must stay in step with the alternatives of Value; a
    // wrong type would make get_if return null and f would silently not be called.
    switch (m_records[record].tag) {
    case 5:
        return call(vectorOf<std::int32_t>(record));
    case 6:
        return call(vectorOf<std::uint32_t>(record));
    case 7:
        return call(vectorOf<char>(record));
    case 8:
        return call(vectorOf<unsigned char>(record));
    case 9:
        return call(vectorOf<std::int16_t>(record));
    case 10:
        return call(vectorOf<std::uint16_t>(record));
    case 11:
        return call(vectorOf<float>(record));
    case 12:
        return call(vectorOf<double>(record));
    default:
        return;
    }
}

// Looks at the text directly instead of through vectorOf, so asking creates no entries. Packed
// vectors and those with a count of 0 do not need the file.
bool LogFile::hasUnreadVectors() const {
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        if (!isVectorTag(m_records[i].tag))
            continue;
        if (const Apart* a = apartOf(i)) {
            const bool unread = std::visit(
                [](const auto& v) {
                    if constexpr (requires { v.inMemory(); })
                        return !v.inMemory();
                    else
                        return false;
                },
                a->value);
            if (unread)
                return true;
            continue;
        }
        std::uint32_t count = 0, offset = 0;
        if (parseVectorText(valueText(i), count, offset) && count > 0)
            return true;
    }
    return false;
}

void LogFile::releaseSourceWhenRead() {
    if (!m_source || hasUnreadVectors())
        return;
    // The vectors hold plain pointers to the source, so these are cleared before it is destroyed.
    for (Apart& a : m_apart)
        std::visit(
            [](auto& v) {
                if constexpr (requires { v.source; })
                    v.source = nullptr;
            },
            a.value);
    m_source.reset();
}

template <class T> bool LogFile::getVector(const char* name, std::size_t tag, std::vector<T>& value) {
    // The second attempt looks the name up again, because a reload rebuilds the records and
    // neither the old index nor the old pointer holds any more. One reload is the limit, so a file
    // replaced over and over cannot keep the loop going.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int found = find(name, TAGS[tag]);
        if (found < 0)
            return false;
        TLogVector<T>* v = vectorOf<T>(static_cast<std::size_t>(found));
        if (v && v->read(value)) {
            releaseSourceWhenRead();
            return true;
        }
        // The version the records came from is gone: take the one there is now.
        if (attempt > 0 || !sourceReplaced() || !reload())
            return false;
    }
    return false;
}

bool LogFile::getIntVector(const char* name, std::vector<int>& value) {
    return getVector<std::int32_t>(name, INTVECTOR_TAG, value);
}

bool LogFile::getByteVector(const char* name, std::vector<unsigned char>& value) {
    return getVector<unsigned char>(name, BYTEVECTOR_TAG, value);
}

// Save relies on each vector record having an entry in m_apart, as only those get offsets into the
// new binary part. A record that yields no vector therefore counts as a failure too.
bool LogFile::preloadAll() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool all = true;
        for (std::size_t i = 0; i < m_records.size(); ++i) {
            if (!isVectorTag(m_records[i].tag))
                continue;
            bool found = false;
            withVector(i, [&](auto* v) {
                found = true;
                // load() stands first so that it runs even after an earlier vector has failed.
                all = v->load() && all;
            });
            all = found && all;
        }
        if (all || attempt > 0 || !sourceReplaced() || !reload())
            return all;
    }
    return false;
}

} // namespace Norvak::Storage
