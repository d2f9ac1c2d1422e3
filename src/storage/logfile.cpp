#include "storage/logfile.h"

#include "storage/keytable.h"
#include "storage/logfilesource.h"
#include "storage/logfilewriter.h"
#include "storage/recordtext.h"
#include "storage/temporaryfile.h"
#include "storage/zeroruns.h"
#include "toolkit/debugtrace.h"
#include "toolkit/textencoding.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

static_assert(std::endian::native == std::endian::little, "stored arrays are little-endian raw bytes");

namespace Norvak::Storage {

const char* const LogFile::TAGS[13] = {"@INTVALUE",    "@UINTVALUE",   "@FLOATVALUE", "@BOOLVALUE",
                                       "@STRINGVALUE", "@INTVECTOR",   "@UINTVECTOR", "@CHARVECTOR",
                                       "@BYTEVECTOR",  "@SHORTVECTOR", "@WORDVECTOR", "@FLOATVECTOR",
                                       "@DOUBLEVECTOR"};

namespace {

using namespace RecordText;

enum Tag : std::size_t {
    INT_TAG = 0,
    FLOAT_TAG = 2,
    BOOL_TAG = 3,
    STRING_TAG = 4,
    INTVECTOR_TAG = 5,
    BYTEVECTOR_TAG = 8
};

bool isVectorTag(std::size_t tag) {
    return tag >= INTVECTOR_TAG && tag < 13;
}

// Bytes of the file read with the header: enough for the text part of any
// usual log and the small vectors after it, so one read brings them all.
constexpr std::size_t FIRST_READ = 8192;

} // namespace

bool LogFileHeader::verify() const {
    return std::memcmp(magic, "$NLF", 4) == 0;
}

void LogFileHeader::encode(unsigned char out[SIZE]) const {
    std::memcpy(out, magic, 4);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<unsigned char>(offsetValue >> (8 * i));
}

LogFileHeader LogFileHeader::decode(const unsigned char in[SIZE]) {
    LogFileHeader h;
    std::memcpy(h.magic, in, 4);
    h.offsetValue = 0;
    for (int i = 0; i < 4; ++i)
        h.offsetValue |= static_cast<std::uint32_t>(in[4 + i]) << (8 * i);
    return h;
}

LogFile::LogFile(const std::string& fileName, std::span<const char* const> keptWithText)
    : m_fileName(fileName), m_keptWithText(keptWithText) {
    load();
}

LogFile::~LogFile() {
    save();
}

std::string LogFile::makeKey(const char* name, const char* tag) {
    std::string key(tag);
    key.push_back(' ');
    key.append(name);
    return key;
}

void LogFile::load() {
    if (m_fileName.empty())
        return;
    // The first record opened from a folder clears what killed saves left there.
    TemporaryFile::removeStaleOnce(TemporaryFile::folderOf(m_fileName));
    // Only a regular file is read.
    const int fd = ::open(m_fileName.c_str(), LogFileSource::OPEN_FLAGS);
    if (fd < 0) {
        // A missing file is how a new record starts; anything else is a failure.
        if (errno != ENOENT)
            m_loadError = std::generic_category().message(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_loadError = "not a regular file";
        return;
    }
    auto source = std::make_unique<LogFileSource>(m_fileName, fd, st);

    // On the stack: a window of thousands of logs reads as many first blocks.
    char firstBlock[FIRST_READ];
    const std::string_view first(
        firstBlock, source->readSome(0, firstBlock, std::min<std::uint64_t>(source->size(), FIRST_READ)));
    m_loadError = "not a log file";
    if (!VERIFY(first.size() >= LogFileHeader::SIZE))
        return;
    const LogFileHeader header = LogFileHeader::decode(reinterpret_cast<const unsigned char*>(first.data()));
    if (!VERIFY(header.verify()))
        return;
    if (!VERIFY(header.offset() >= LogFileHeader::SIZE))
        return;
    // A file of the header alone holds nothing, which is no failure either.
    if (header.offset() == LogFileHeader::SIZE) {
        m_loadError.clear();
        return;
    }

    // Never trust the header for how much to allocate: the file says how much there is.
    const std::uint64_t contentsSize = header.offset() - LogFileHeader::SIZE;
    const std::uint64_t available = source->size() - LogFileHeader::SIZE;
    std::string text(static_cast<std::size_t>(std::min(contentsSize, available)), '\0');
    const std::size_t inFirst = std::min(text.size(), first.size() - LogFileHeader::SIZE);
    std::memcpy(text.data(), first.data() + LogFileHeader::SIZE, inFirst);
    const std::size_t got = inFirst + source->readSome(LogFileHeader::SIZE + inFirst, text.data() + inFirst,
                                                       text.size() - inFirst);
    text.resize(got);
    VERIFY(got == contentsSize);

    m_source = std::move(source);
    m_binaryOffset = header.offset();
    // Records end with 0x1E; a last piece without it is dropped.
    m_records = index(text, true, m_text);
    m_textRecords = static_cast<std::uint32_t>(m_records.size());
    m_loaded = true;
    m_loadError.clear();
    keepWithText(first);
    releaseSourceWhenRead();
}

std::vector<LogFile::Record> LogFile::index(std::string_view all, bool trace, std::string& packed) {
    struct Piece {
        std::size_t start;
        std::size_t size;
    };
    std::vector<Record> records;
    std::vector<Piece> pieces;
    const auto count = static_cast<std::size_t>(std::count(all.begin(), all.end(), RS));
    records.reserve(count);
    pieces.reserve(count);
    KeyTable& keys = KeyTable::get();
    std::size_t packedSize = 0;
    std::size_t start = 0;
    for (std::size_t end = all.find(RS); end != std::string_view::npos; end = all.find(RS, start)) {
        const std::string_view record = all.substr(start, end - start);
        Record r;
        Piece piece{start, record.size()};
        const std::size_t tagEnd = record.find(' ');
        const std::string_view tag = record.substr(0, tagEnd);
        std::size_t i = 0;
        while (i < 13 && tag != TAGS[i])
            ++i;
        const std::size_t nameEnd =
            tagEnd == std::string_view::npos ? std::string_view::npos : record.find(' ', tagEnd + 1);
        if (i == 13) {
            if (trace && !VERIFY(i < 13))
                DebugTrace() << "Unknown typeTag: " << std::string(tag).c_str() << "\n";
        } else if (nameEnd != std::string_view::npos && parses(i, record.substr(nameEnd + 1))) {
            r.tag = static_cast<std::uint8_t>(i);
            // A shared key leaves only the value in the text.
            r.key = keys.intern(record.substr(0, nameEnd), records.size());
            if (r.key != KeyTable::NONE)
                piece = Piece{start + nameEnd + 1, record.size() - nameEnd - 1};
        }
        // Whatever cannot be understood is kept as it stands and written back.
        r.begin = static_cast<std::uint32_t>(packedSize);
        packedSize += piece.size + 1;
        records.push_back(r);
        pieces.push_back(piece);
        start = end + 1;
    }
    packed.clear();
    packed.reserve(packedSize);
    for (const Piece& piece : pieces) {
        packed.append(all.substr(piece.start, piece.size));
        packed.push_back(RS);
    }
    return records;
}

void LogFile::keepWithText(std::string_view first) {
    m_apart.reserve(m_keptWithText.size());
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const Record& r = m_records[i];
        if (!isVectorTag(r.tag))
            continue;
        const std::string_view key = keyOf(i);
        const std::string_view name = key.substr(std::strlen(TAGS[r.tag]) + 1);
        if (std::none_of(m_keptWithText.begin(), m_keptWithText.end(),
                         [name](const char* kept) { return name == kept; }))
            continue;
        withVector(i, [&](auto* v) {
            using T = typename std::decay_t<decltype(*v)>::value_type;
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

std::string_view LogFile::recordText(std::size_t i) const {
    const std::size_t end = i + 1 < m_textRecords ? m_records[i + 1].begin : m_text.size();
    return std::string_view(m_text).substr(m_records[i].begin, end - 1 - m_records[i].begin);
}

std::string_view LogFile::keyOf(std::size_t i) const {
    const Record& r = m_records[i];
    if (r.begin == Record::NOT_IN_TEXT) {
        for (const NewKey& k : m_newKeys)
            if (k.record == i)
                return k.key;
        return {};
    }
    if (r.key != KeyTable::NONE)
        return KeyTable::get().key(r.key);
    const std::string_view record = recordText(i);
    return record.substr(0, keyEnd(record));
}

std::string_view LogFile::valueText(std::size_t i) const {
    const std::string_view piece = recordText(i);
    return m_records[i].key != KeyTable::NONE ? piece : piece.substr(keyEnd(piece) + 1);
}

std::vector<std::string> LogFile::keys() const {
    std::vector<std::string> all;
    all.reserve(m_records.size());
    for (std::size_t i = 0; i < m_records.size(); ++i)
        all.emplace_back(m_records[i].tag == Record::RAW ? recordText(i) : keyOf(i));
    return all;
}

int LogFile::find(const char* name, const char* tag) const {
    // A shared key is the key asked for exactly when its id is; the others
    // are compared as text.
    const std::uint16_t id = KeyTable::get().idOf(tag, name);
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const Record& r = m_records[i];
        if (r.tag == Record::RAW)
            continue;
        if (r.key != KeyTable::NONE) {
            if (r.key == id)
                return static_cast<int>(i);
        } else if (KeyTable::isKeyOf(keyOf(i), tag, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int LogFile::findKey(std::string_view key) const {
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].tag != Record::RAW && keyOf(i) == key)
            return static_cast<int>(i);
    return -1;
}

LogFile::Apart* LogFile::apartOf(std::size_t record) {
    if (!m_records[record].apart)
        return nullptr;
    for (Apart& a : m_apart)
        if (a.record == record)
            return &a;
    return nullptr;
}

const LogFile::Apart* LogFile::apartOf(std::size_t record) const {
    return const_cast<LogFile*>(this)->apartOf(record);
}

template <class T> TLogVector<T>* LogFile::vectorOf(std::size_t record) {
    if (Apart* a = apartOf(record))
        return std::get_if<TLogVector<T>>(&a->value);
    std::uint32_t count = 0, offset = 0;
    if (m_records[record].begin == Record::NOT_IN_TEXT || !parseVectorText(valueText(record), count, offset))
        return nullptr;
    TLogVector<T> v;
    v.source = m_source.get();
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
    for (Apart& a : m_apart)
        std::visit(
            [](auto& v) {
                if constexpr (requires { v.source; })
                    v.source = nullptr;
            },
            a.value);
    m_source.reset();
}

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
void LogFile::setString(const char* name, const std::string& value) {
    setValue<std::string>(name, STRING_TAG, cleanString(value));
}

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
    value = SwToolkit::toUtf8FromUtf8OrCp1252(stored);
    return true;
}

template <class T> bool LogFile::getVector(const char* name, std::size_t tag, std::vector<T>& value) {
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

bool LogFile::preloadAll() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool all = true;
        for (std::size_t i = 0; i < m_records.size(); ++i) {
            if (!isVectorTag(m_records[i].tag))
                continue;
            bool found = false;
            withVector(i, [&](auto* v) {
                found = true;
                all = v->load() && all;
            });
            all = found && all;
        }
        if (all || attempt > 0 || !sourceReplaced() || !reload())
            return all;
    }
    return false;
}

bool LogFile::sourceReplaced() const {
    return m_source && m_source->replaced();
}

bool LogFile::reload() {
    LogFile fresh(m_fileName, m_keptWithText);
    if (!fresh.m_loaded)
        return false;
    for (Apart& mine : m_apart) {
        if (!mine.changed)
            continue;
        const std::string key(keyOf(mine.record));
        const std::uint8_t tag = m_records[mine.record].tag;
        const int same = fresh.findKey(key);
        if (same < 0) {
            fresh.addRecord(key, tag, std::move(mine.value));
        } else if (Apart* theirs = fresh.apartOf(static_cast<std::size_t>(same))) {
            theirs->value = std::move(mine.value);
            theirs->changed = true;
        } else {
            fresh.m_records[static_cast<std::size_t>(same)].apart = true;
            fresh.m_apart.push_back(Apart{static_cast<std::uint32_t>(same), true, std::move(mine.value)});
        }
    }
    m_text = std::move(fresh.m_text);
    m_records = std::move(fresh.m_records);
    m_apart = std::move(fresh.m_apart);
    m_newKeys = std::move(fresh.m_newKeys);
    m_textRecords = fresh.m_textRecords;
    m_binaryOffset = fresh.m_binaryOffset;
    m_source = std::move(fresh.m_source);
    if (m_source)
        m_source->rebind(m_fileName);
    fresh.m_records.clear();
    fresh.m_apart.clear();
    fresh.m_newKeys.clear();
    ++m_version;
    DebugTrace() << "Read again, another writer replaced it: " << m_fileName.c_str() << "\n";
    return true;
}

bool LogFile::save() {
    m_lastError = 0;
    if (m_detached || m_fileName.empty() || !m_modified)
        return true;
    // Every array must be in memory before the file is replaced; one that
    // cannot be read back would otherwise be written empty.
    const bool allVectorsRead = preloadAll();
    if (!VERIFY(allVectorsRead)) {
        m_lastError = EIO;
        return false;
    }

    std::string text;
    text.reserve(m_text.size() + 64 * m_apart.size());
    std::vector<unsigned char> binary;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const Apart* a = apartOf(i);
        if (!a) {
            // Untouched records go back byte for byte, also those not understood.
            if (m_records[i].key != KeyTable::NONE) {
                text += keyOf(i);
                text.push_back(' ');
            }
            text += recordText(i);
            text.push_back(RS);
            continue;
        }
        text += keyOf(i);
        text.push_back(' ');
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::string>) {
                    text += v;
                } else if constexpr (std::is_same_v<V, double>) {
                    text += formatDouble(v);
                } else if constexpr (std::is_same_v<V, bool>) {
                    text.push_back(v ? '1' : '0');
                } else if constexpr (std::is_integral_v<V>) {
                    text += formatInteger(v);
                } else {
                    text += formatInteger(v.count);
                    text.push_back(' ');
                    text += formatInteger(binary.size());
                    const auto* bytes = reinterpret_cast<const unsigned char*>(v.data.data());
                    binary.insert(binary.end(), bytes, bytes + v.data.size() * sizeof(v.data[0]));
                }
            },
            a->value);
        text.push_back(RS);
    }
    if (!writeLogFile(m_fileName, text, binary, m_lastError))
        return false;
    for (Apart& a : m_apart)
        a.changed = false;
    m_modified = false;
    m_loaded = true;
    m_loadError.clear();
    repack(text);
    // Every vector is in memory now: the old file is not needed any more.
    releaseSourceWhenRead();
    return true;
}

void LogFile::repack(const std::string& text) {
    std::string packed;
    std::vector<Record> records = index(text, false, packed);
    // Every record wrote one piece ended by 0x1E; should that not hold, the
    // values simply stay apart.
    if (records.size() != m_records.size())
        return;
    m_text = std::move(packed);
    std::vector<Apart> kept;
    for (Apart& a : m_apart) {
        if (!isVectorTag(m_records[a.record].tag))
            continue;
        records[a.record].apart = true;
        kept.push_back(std::move(a));
    }
    m_records = std::move(records);
    m_apart = std::move(kept);
    m_newKeys.clear();
    m_textRecords = static_cast<std::uint32_t>(m_records.size());
    m_binaryOffset = LogFileHeader::SIZE + text.size();
}

} // namespace Norvak::Storage
