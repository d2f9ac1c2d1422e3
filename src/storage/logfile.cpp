#include "storage/logfile.h"

#include "storage/logfilesource.h"
#include "storage/temporaryfile.h"
#include "toolkit/debugtrace.h"
#include "toolkit/textencoding.h"
#include "toolkit/verify.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "stored arrays are little-endian raw bytes");

namespace Norvak::Storage {

const char* const LogFile::TAGS[13] = {"@INTVALUE",    "@UINTVALUE",   "@FLOATVALUE", "@BOOLVALUE",
                                       "@STRINGVALUE", "@INTVECTOR",   "@UINTVECTOR", "@CHARVECTOR",
                                       "@BYTEVECTOR",  "@SHORTVECTOR", "@WORDVECTOR", "@FLOATVECTOR",
                                       "@DOUBLEVECTOR"};

namespace {

constexpr char RS = '\x1E';
constexpr std::size_t RAW_INDEX = 13;

enum Tag : std::size_t {
    INT_TAG = 0,
    FLOAT_TAG = 2,
    BOOL_TAG = 3,
    STRING_TAG = 4,
    INTVECTOR_TAG = 5,
    BYTEVECTOR_TAG = 8
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Number extraction as a classic-locale stream does it: leading white space is
// skipped, an optional sign, the longest number; text after it is ignored.
template <class T> bool parseNumber(std::string_view text, T& out) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i < text.size() && text[i] == '+' && (i + 1 >= text.size() || text[i + 1] != '-'))
        ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(first, last, out, std::chars_format::general);
    else
        r = std::from_chars(first, last, out);
    return r.ec == std::errc() && r.ptr != first;
}

bool parseBool(std::string_view text, bool& out) {
    long v = 0;
    if (!parseNumber(text, v) || (v != 0 && v != 1))
        return false;
    out = v == 1;
    return true;
}

std::string formatDouble(double v) {
    char buf[128];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 30);
    return std::string(buf, r.ptr);
}

template <class T> std::string formatInteger(T v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

template <class T>
bool parseVectorRecord(std::string_view text, LogFileSource* source, std::uint64_t binaryOffset,
                       LogFile::Value& out) {
    std::uint32_t count = 0, offset = 0;
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), count);
    if (r.ec != std::errc())
        return false;
    std::string_view rest(r.ptr, static_cast<std::size_t>(text.data() + text.size() - r.ptr));
    if (!parseNumber(rest, offset))
        return false;
    TLogVector<T> v;
    v.source = source;
    v.offset = binaryOffset + offset;
    v.count = count;
    v.loaded = count == 0;
    out = std::move(v);
    return true;
}

// Makes the value of one record; false when its text does not parse.
bool makeValue(std::size_t tag, std::string_view text, LogFileSource* source, std::uint64_t binaryOffset,
               LogFile::Value& out) {
    switch (tag) {
    case 0: {
        std::int32_t v;
        return parseNumber(text, v) && (out = v, true);
    }
    case 1: {
        std::uint32_t v;
        return parseNumber(text, v) && (out = v, true);
    }
    case 2: {
        double v;
        return parseNumber(text, v) && (out = v, true);
    }
    case 3: {
        bool v;
        return parseBool(text, v) && (out = v, true);
    }
    case 4:
        out = std::string(text);
        return true;
    case 5:
        return parseVectorRecord<std::int32_t>(text, source, binaryOffset, out);
    case 6:
        return parseVectorRecord<std::uint32_t>(text, source, binaryOffset, out);
    case 7:
        return parseVectorRecord<char>(text, source, binaryOffset, out);
    case 8:
        return parseVectorRecord<unsigned char>(text, source, binaryOffset, out);
    case 9:
        return parseVectorRecord<std::int16_t>(text, source, binaryOffset, out);
    case 10:
        return parseVectorRecord<std::uint16_t>(text, source, binaryOffset, out);
    case 11:
        return parseVectorRecord<float>(text, source, binaryOffset, out);
    case 12:
        return parseVectorRecord<double>(text, source, binaryOffset, out);
    default:
        return false;
    }
}

std::string cleanString(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == RS || c == '\0')
            c = ' ';
    return out;
}

// Writes all bytes, retrying short writes and interruptions.
bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the folder entry of a renamed file durable. Some file systems cannot
// sync a folder (EINVAL); the new file is in place either way.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        DebugTrace() << "Cannot open the folder to sync it: " << folder << "\n";
        return;
    }
    if (::fsync(fd) != 0 && errno != EINVAL)
        DebugTrace() << "Cannot sync the folder: " << folder << "\n";
    ::close(fd);
}

// Bytes of the file read with the header: enough for the text part of any
// usual log, so one read brings header and text.
constexpr std::size_t FIRST_READ = 4096;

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

template <class T> bool TLogVector<T>::load() {
    if (count == 0)
        loaded = true;
    if (loaded)
        return true;
    if (!source)
        return false;
    const std::uint64_t size = source->size();
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(T);
    // A damaged count must not make us allocate or read beyond the file.
    if (offset > size || bytes > size - offset)
        return false;
    std::vector<T> elements(count);
    if (!source->read(offset, elements.data(), bytes))
        return false;
    data = std::move(elements);
    loaded = true;
    return true;
}

template struct TLogVector<std::int32_t>;
template struct TLogVector<std::uint32_t>;
template struct TLogVector<char>;
template struct TLogVector<unsigned char>;
template struct TLogVector<std::int16_t>;
template struct TLogVector<std::uint16_t>;
template struct TLogVector<float>;
template struct TLogVector<double>;

LogFile::LogFile(const std::string& fileName) : m_fileName(fileName) {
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

    std::string first(static_cast<std::size_t>(std::min<std::uint64_t>(source->size(), FIRST_READ)), '\0');
    first.resize(source->readSome(0, first.data(), first.size()));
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
    // Records end with 0x1E; a last piece without it is dropped.
    m_entries.reserve(m_entries.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), RS)));
    const std::string_view all(text);
    std::size_t start = 0;
    for (std::size_t end = all.find(RS); end != std::string_view::npos; end = all.find(RS, start)) {
        parseRecord(all.substr(start, end - start), header.offset());
        start = end + 1;
    }
    m_loaded = true;
    m_loadError.clear();
    releaseSourceWhenRead();
}

void LogFile::releaseSourceWhenRead() {
    if (!m_source)
        return;
    for (const value_type& e : m_entries) {
        const bool unread = std::visit(
            [](const auto& v) {
                if constexpr (requires { v.loaded; })
                    return !v.loaded;
                else
                    return false;
            },
            e.value);
        if (unread)
            return;
    }
    for (value_type& e : m_entries)
        std::visit(
            [](auto& v) {
                if constexpr (requires { v.source; })
                    v.source = nullptr;
            },
            e.value);
    m_source.reset();
}

void LogFile::parseRecord(std::string_view record, std::uint64_t binaryOffset) {
    const std::size_t tagEnd = record.find(' ');
    const std::string_view tag = record.substr(0, tagEnd);
    std::size_t i = 0;
    while (i < 13 && tag != TAGS[i])
        ++i;
    const std::size_t nameEnd =
        tagEnd == std::string_view::npos ? std::string_view::npos : record.find(' ', tagEnd + 1);
    value_type entry;
    if (!VERIFY(i < 13)) {
        DebugTrace() << "Unknown typeTag: " << std::string(tag).c_str() << "\n";
    } else if (nameEnd != std::string_view::npos) {
        const std::string_view text = record.substr(nameEnd + 1);
        if (makeValue(i, text, m_source.get(), binaryOffset, entry.value)) {
            entry.key = std::string(record.substr(0, nameEnd));
            if (i <= STRING_TAG) {
                entry.original = std::string(text);
                entry.hasOriginal = true;
            }
            m_entries.push_back(std::move(entry));
            return;
        }
    }
    // Whatever cannot be understood is kept as it stands and written back.
    entry.value = TRawRecord{std::string(record)};
    m_entries.push_back(std::move(entry));
}

LogFile::value_type* LogFile::find(const char* name, const char* tag) {
    const std::size_t tagLen = std::strlen(tag);
    const std::size_t nameLen = std::strlen(name);
    for (value_type& e : m_entries) {
        if (e.key.size() == tagLen + 1 + nameLen && e.value.index() != RAW_INDEX &&
            e.key.compare(0, tagLen, tag) == 0 && e.key[tagLen] == ' ' &&
            e.key.compare(tagLen + 1, nameLen, name) == 0)
            return &e;
    }
    return nullptr;
}

const LogFile::value_type* LogFile::find(const char* name, const char* tag) const {
    return const_cast<LogFile*>(this)->find(name, tag);
}

template <class T> void LogFile::setScalar(const char* name, const char* tag, const T& value) {
    if (value_type* e = find(name, tag)) {
        e->value = value;
        e->hasOriginal = false;
        e->original.clear();
        e->changed = true;
    } else {
        m_entries.push_back(value_type{makeKey(name, tag), Value(value), {}, false, true});
    }
    m_modified = true;
}

template <class T> void LogFile::setVector(const char* name, const char* tag, const std::vector<T>& value) {
    TLogVector<T> v;
    v.count = static_cast<std::uint32_t>(value.size());
    v.data = value;
    v.loaded = true;
    if (value_type* e = find(name, tag)) {
        e->value = std::move(v);
        e->changed = true;
    } else {
        m_entries.push_back(value_type{makeKey(name, tag), Value(std::move(v)), {}, false, true});
    }
    m_modified = true;
    releaseSourceWhenRead();
}

void LogFile::setInt(const char* name, int value) {
    setScalar<std::int32_t>(name, TAGS[INT_TAG], value);
}
void LogFile::setDouble(const char* name, double value) {
    setScalar<double>(name, TAGS[FLOAT_TAG], value);
}
void LogFile::setBool(const char* name, bool value) {
    setScalar<bool>(name, TAGS[BOOL_TAG], value);
}
void LogFile::setString(const char* name, const std::string& value) {
    setScalar<std::string>(name, TAGS[STRING_TAG], cleanString(value));
}
void LogFile::setIntVector(const char* name, const std::vector<int>& value) {
    setVector<std::int32_t>(name, TAGS[INTVECTOR_TAG], value);
}
void LogFile::setByteVector(const char* name, const std::vector<unsigned char>& value) {
    setVector<unsigned char>(name, TAGS[BYTEVECTOR_TAG], value);
}

bool LogFile::getInt(const char* name, int& value) const {
    const value_type* e = find(name, TAGS[INT_TAG]);
    return e && (value = std::get<std::int32_t>(e->value), true);
}

bool LogFile::getDouble(const char* name, double& value) const {
    const value_type* e = find(name, TAGS[FLOAT_TAG]);
    return e && (value = std::get<double>(e->value), true);
}

bool LogFile::getBool(const char* name, bool& value) const {
    const value_type* e = find(name, TAGS[BOOL_TAG]);
    return e && (value = std::get<bool>(e->value), true);
}

bool LogFile::getString(const char* name, std::string& value) const {
    const value_type* e = find(name, TAGS[STRING_TAG]);
    return e && (value = SwToolkit::toUtf8FromUtf8OrCp1252(std::get<std::string>(e->value)), true);
}

template <class T> bool LogFile::getVector(const char* name, const char* tag, std::vector<T>& value) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        value_type* e = find(name, tag);
        if (!e)
            return false;
        auto& v = std::get<TLogVector<T>>(e->value);
        if (v.load()) {
            value = v.data;
            releaseSourceWhenRead();
            return true;
        }
        // The version the entries came from is gone: take the one there is now.
        if (attempt > 0 || !sourceReplaced() || !reload())
            return false;
    }
    return false;
}

bool LogFile::getIntVector(const char* name, std::vector<int>& value) {
    return getVector<std::int32_t>(name, TAGS[INTVECTOR_TAG], value);
}

bool LogFile::getByteVector(const char* name, std::vector<unsigned char>& value) {
    return getVector<unsigned char>(name, TAGS[BYTEVECTOR_TAG], value);
}

bool LogFile::preloadAll() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool all = true;
        for (value_type& e : m_entries)
            std::visit(
                [&all](auto& v) {
                    if constexpr (requires { v.load(); })
                        all = v.load() && all;
                },
                e.value);
        if (all || attempt > 0 || !sourceReplaced() || !reload())
            return all;
    }
    return false;
}

bool LogFile::sourceReplaced() const {
    return m_source && m_source->replaced();
}

bool LogFile::reload() {
    LogFile fresh(m_fileName);
    if (!fresh.m_loaded)
        return false;
    for (value_type& mine : m_entries) {
        if (!mine.changed)
            continue;
        auto same =
            std::find_if(fresh.m_entries.begin(), fresh.m_entries.end(), [&mine](const value_type& e) {
                return e.value.index() != RAW_INDEX && e.key == mine.key;
            });
        if (same != fresh.m_entries.end())
            *same = std::move(mine);
        else
            fresh.m_entries.push_back(std::move(mine));
    }
    m_entries = std::move(fresh.m_entries);
    fresh.m_entries.clear();
    m_source = std::move(fresh.m_source);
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
    std::vector<unsigned char> binary;
    for (const value_type& e : m_entries) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, TRawRecord>) {
                    text += v.text;
                } else {
                    text += e.key;
                    text.push_back(' ');
                    if (e.hasOriginal) {
                        text += e.original;
                    } else if constexpr (std::is_same_v<V, std::string>) {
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
                }
                text.push_back(RS);
            },
            e.value);
    }
    if (!writeFile(text, binary))
        return false;
    for (value_type& e : m_entries)
        e.changed = false;
    m_modified = false;
    m_loaded = true;
    m_loadError.clear();
    // Every vector is in memory now: the old file is not needed any more.
    releaseSourceWhenRead();
    return true;
}

bool LogFile::writeFile(const std::string& text, const std::vector<unsigned char>& binary) {
    if (!VERIFY(text.size() <= std::numeric_limits<std::uint32_t>::max() - LogFileHeader::SIZE))
        return false;
    LogFileHeader header;
    header.offsetValue = static_cast<std::uint32_t>(LogFileHeader::SIZE + text.size());
    unsigned char raw[LogFileHeader::SIZE];
    header.encode(raw);

    // Keep the mode of the file we replace; a new file gets the usual 0666 less umask.
    struct stat old {};
    const bool existed = ::stat(m_fileName.c_str(), &old) == 0;
    const std::string folder = TemporaryFile::folderOf(m_fileName);
    TemporaryFile::removeStaleOnce(folder);
    std::string temp;
    const int fd = TemporaryFile::create(m_fileName, temp);
    if (fd < 0) {
        m_lastError = errno != 0 ? errno : EIO;
        return VERIFY(fd >= 0);
    }
    // The errno of the first step that fails is the reason the caller shows.
    int error = 0;
    const auto step = [&error](bool done) {
        if (!done && error == 0)
            error = errno != 0 ? errno : EIO;
        return done;
    };
    bool ok = step(writeAll(fd, raw, sizeof raw)) && step(writeAll(fd, text.data(), text.size())) &&
              step(writeAll(fd, binary.data(), binary.size()));
    if (ok && existed)
        ok = step(::fchmod(fd, old.st_mode & 07777) == 0);
    ok = ok && step(::fsync(fd) == 0);
    ok = step(::close(fd) == 0) && ok;
    ok = ok && step(::rename(temp.c_str(), m_fileName.c_str()) == 0);
    m_lastError = error;
    if (!VERIFY(ok))
        ::unlink(temp.c_str());
    TemporaryFile::release(temp);
    if (ok)
        syncFolder(folder);
    return ok;
}

} // namespace Norvak::Storage
