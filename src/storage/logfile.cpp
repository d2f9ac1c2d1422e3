/*
 * Reads a log file into a compact table of records and finds their keys and values in it. The file
 * is an 8-byte header, a text part of records ended by RS, and a binary part starting at the
 * offset the header gives. Loading indexes the text once, moving shared keys to the key table;
 * later lookups walk the records and take keys from the table, the text or the list of new keys.
 * Values held apart from the text carry a changed flag, by which a reload brings them over into
 * the newly read file.
 */
#include "storage/logfile.h"

#include "storage/keytable.h"
#include "storage/logfilesource.h"
#include "storage/recordtext.h"
#include "storage/temporaryfile.h"
#include "toolkit/debugtrace.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace Norvak::Storage {

// A record stores its tag as an index into this table, and the value check gets the same index, so
// the order and the count of 13 used in index matter.
const char* const LogFile::TAGS[13] = {"@INTVALUE",    "@UINTVALUE",   "@FLOATVALUE", "@BOOLVALUE",
                                       "@STRINGVALUE", "@INTVECTOR",   "@UINTVECTOR", "@CHARVECTOR",
                                       "@BYTEVECTOR",  "@SHORTVECTOR", "@WORDVECTOR", "@FLOATVECTOR",
                                       "@DOUBLEVECTOR"};

namespace {

using namespace RecordText;

// Bytes of the file read with the header: enough for the text part of any
// usual log and the small vectors after it, so one read brings them all.
constexpr std::size_t FIRST_READ = 8192;

} // namespace

bool LogFileHeader::verify() const {
    return std::memcmp(magic, "$NLF", 4) == 0;
}

// The offset goes out lowest byte first on any machine: 0x1234 becomes 34 12 00 00.
void LogFileHeader::encode(unsigned char out[SIZE]) const {
    std::memcpy(out, magic, 4);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<unsigned char>(offsetValue >> (8 * i));
}

LogFileHeader LogFileHeader::decode(const unsigned char in[SIZE]) {
    LogFileHeader h;
    std::memcpy(h.magic, in, 4);
    h.offsetValue = 0;
    // Widening to unsigned before the shift keeps a top byte of 0x80 or more out of an int's sign
    // bit.
    for (int i = 0; i < 4; ++i)
        h.offsetValue |= static_cast<std::uint32_t>(in[4 + i]) << (8 * i);
    return h;
}

LogFile::LogFile(const std::string& fileName, std::span<const char* const> keptWithText)
    : m_fileName(fileName), m_keptWithText(keptWithText) {
    load();
}

// A record that goes away without an explicit save still saves here; the fields of a LogBase have
// flushed into it by then.
LogFile::~LogFile() {
    save();
}

std::string LogFile::makeKey(const char* name, const char* tag) {
    std::string key(tag);
    key.push_back(' ');
    key.append(name);
    return key;
}

// Fills the object only after every check has passed: an early return leaves it without records,
// and m_loadError tells a failure from a file that is missing or empty.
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
    // The check is made on the open descriptor, not on the path, so it speaks of the very file
    // that is read even if the path is replaced meanwhile.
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
    // Set ahead for the three checks below, which simply return; success clears it.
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
    // Cannot wrap, since at least a header's bytes were read. With an offset of 108 in a file of
    // 58 bytes, 100 are promised and 50 available, so 50 are allocated.
    const std::uint64_t available = source->size() - LogFileHeader::SIZE;
    std::string text(static_cast<std::size_t>(std::min(contentsSize, available)), '\0');
    // Only what the first block lacks is read again: for an offset of 10008 the text is 10000
    // bytes, 8184 of them already here and 1816 read from position 8192.
    const std::size_t inFirst = std::min(text.size(), first.size() - LogFileHeader::SIZE);
    std::memcpy(text.data(), first.data() + LogFileHeader::SIZE, inFirst);
    const std::size_t got = inFirst + source->readSome(LogFileHeader::SIZE + inFirst, text.data() + inFirst,
                                                       text.size() - inFirst);
    text.resize(got);
    // A short text part is reported, yet the complete records that did arrive are still indexed.
    VERIFY(got == contentsSize);

    m_source = std::move(source);
    m_binaryOffset = header.offset();
    // Records end with 0x1E; a last piece without it is dropped.
    m_records = index(text, true, m_text);
    m_textRecords = static_cast<std::uint32_t>(m_records.size());
    m_loaded = true;
    m_loadError.clear();
    // The view points into this call's stack buffer, so whatever is wanted from it must be taken
    // before load returns.
    keepWithText(first);
    releaseSourceWhenRead();
}

// Works in two passes: the first classifies the records and adds up the packed size, the second
// copies the pieces into one allocation. "@INTVALUE ID 5" with a shared key shrinks to "5" and its
// RS, two bytes. The packed string must not be the one `all` views, as it is cleared before the
// copying.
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
        // A record without a space after its name has no value to parse and is kept whole.
        const std::size_t nameEnd =
            tagEnd == std::string_view::npos ? std::string_view::npos : record.find(' ', tagEnd + 1);
        if (i == 13) {
            if (trace && !VERIFY(i < 13))
                DebugTrace() << "Unknown typeTag: " << std::string(tag).c_str() << "\n";
        } else if (nameEnd != std::string_view::npos && parses(i, record.substr(nameEnd + 1))) {
            // Only records whose value parses get this far, so unreadable ones use up no place in
            // the bounded key table.
            r.tag = static_cast<std::uint8_t>(i);
            // A shared key leaves only the value in the text.
            r.key = keys.intern(record.substr(0, nameEnd), records.size());
            if (r.key != KeyTable::NONE)
                piece = Piece{start + nameEnd + 1, record.size() - nameEnd - 1};
        }
        // Whatever cannot be understood is kept as it stands and written back.
        r.begin = static_cast<std::uint32_t>(packedSize);
        // The extra byte is the RS that the second pass appends.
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

// Valid only for records that came with the text, i below m_textRecords. A record ends where the
// next begins, less its RS: with begins 0 and 5 the first is bytes 0 to 3. The last one ends with
// the text itself.
std::string_view LogFile::recordText(std::size_t i) const {
    const std::size_t end = i + 1 < m_textRecords ? m_records[i + 1].begin : m_text.size();
    return std::string_view(m_text).substr(m_records[i].begin, end - 1 - m_records[i].begin);
}

// A key lives in one of three places: the list of new keys for a record not in the text, the key
// table for a shared one, or the front of the record's own text.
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

// With a shared key the piece is already the bare value; otherwise the key and the space after it
// are cut off.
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

// Returns the first match when a key occurs twice, -1 for none. Asking also enters the key in the
// table when it is new; with the table full the id is NONE, which no shared record carries, so
// only the text comparison can match.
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

// Compares by text, for a caller such as reload that holds a finished key rather than a name and a
// tag.
int LogFile::findKey(std::string_view key) const {
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].tag != Record::RAW && keyOf(i) == key)
            return static_cast<int>(i);
    return -1;
}

// The record's flag spares the walk through the list when nothing is held apart. The pointer leads
// into a vector, so adding an entry may invalidate it.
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

bool LogFile::sourceReplaced() const {
    return m_source && m_source->replaced();
}

// Reads the file into a second object, moves this one's changed values into it, then takes over
// its contents. When the file cannot be loaded it returns false before touching anything here.
bool LogFile::reload() {
    LogFile fresh(m_fileName, m_keptWithText);
    if (!fresh.m_loaded)
        return false;
    for (Apart& mine : m_apart) {
        // An unchanged value is dropped in favour of what the new file holds.
        if (!mine.changed)
            continue;
        const std::string key(keyOf(mine.record));
        const std::uint8_t tag = m_records[mine.record].tag;
        const int same = fresh.findKey(key);
        // The key is gone from the new file, so the changed value is added as a record of its own.
        if (same < 0) {
            fresh.addRecord(key, tag, std::move(mine.value));
        } else if (Apart* theirs = fresh.apartOf(static_cast<std::size_t>(same))) {
            theirs->value = std::move(mine.value);
            theirs->changed = true;
        } else {
            // Flag and list entry go together: without the flag apartOf would not find the value.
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
    // The source was made with the name held by `fresh`, which ends with this function, so it is
    // given this object's own.
    if (m_source)
        m_source->rebind(m_fileName);
    // The destructor of `fresh` calls save, and a moved-from vector is not guaranteed to be empty,
    // so its lists are emptied explicitly.
    fresh.m_records.clear();
    fresh.m_apart.clear();
    fresh.m_newKeys.clear();
    // Makes clean fields stale, so their next read takes the new file's value; fields with unsaved
    // changes keep theirs.
    ++m_version;
    DebugTrace() << "Read again, another writer replaced it: " << m_fileName.c_str() << "\n";
    return true;
}

} // namespace Norvak::Storage
