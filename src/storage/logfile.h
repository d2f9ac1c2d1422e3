#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Norvak::Storage {

// The 8 bytes in front of every tagged log file: "$NLF" and the offset of the
// binary part (8 plus the length of the text part), little-endian.
struct LogFileHeader {
    static constexpr std::size_t SIZE = 8;

    char magic[4] = {'$', 'N', 'L', 'F'};
    std::uint32_t offsetValue = 0;

    bool verify() const;
    std::uint32_t offset() const { return offsetValue; }
    void encode(unsigned char out[SIZE]) const;
    static LogFileHeader decode(const unsigned char in[SIZE]);
};

class LogFileSource;

// The elements of one vector entry. Elements of an entry read from a file stay
// on disk until first asked for.
template <class T> struct TLogVector {
    LogFileSource* source = nullptr; // the owning LogFile's file version; null when made in memory
    std::uint64_t offset = 0;        // absolute file offset of the first element
    std::uint32_t count = 0;
    std::vector<T> data;
    bool loaded = true;

    // True when data holds the elements. A count the file cannot hold fails
    // like an unreadable vector, without reading or allocating anything.
    bool load();
};

// A record kept exactly as it was read: unknown tags, numbers that do not parse.
struct TRawRecord {
    std::string text;
};

// One tagged log file in memory: an ordered list of entries, each a key (type
// tag, blank, field name) and a typed value. The text part is read when the
// object is built, the vectors when first asked for, always from the version
// of the file the text part came from. When that version is gone because
// another writer replaced the file, the record is read again from the new
// version, with the changes not saved yet put back on top of it. Saving
// writes a new file beside the old one and renames it over, so a failed save
// leaves the old file as it was.
class LogFile {
public:
    using Value = std::variant<std::int32_t, std::uint32_t, double, bool, std::string,
                               TLogVector<std::int32_t>, TLogVector<std::uint32_t>, TLogVector<char>,
                               TLogVector<unsigned char>, TLogVector<std::int16_t>, TLogVector<std::uint16_t>,
                               TLogVector<float>, TLogVector<double>, TRawRecord>;

    struct value_type {
        std::string key;
        Value value;
        // The value text as read, written back while the value is unchanged, so
        // entries the program never touches survive a save byte for byte.
        std::string original;
        bool hasOriginal = false;
        // Set since the last load or save: kept when the record is read again.
        bool changed = false;
    };

    // The 13 type tags, in the order of the alternatives of Value.
    static const char* const TAGS[13];

    explicit LogFile(const std::string& fileName);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Writes the file when it has a name and is modified. Returns false when
    // the file could not be written; the old file and `modified` then stay.
    bool save();
    // Why the last save failed, as an errno value (EIO when no call of the
    // system said); 0 after a save that succeeded.
    int lastError() const { return m_lastError; }

    bool isLoaded() const { return m_loaded; }
    // Why a file that is there did not load: it cannot be opened or is no
    // log file. Empty once loaded, and for a missing file or one of the
    // header alone, which are empty records rather than failures.
    const std::string& loadError() const { return m_loadError; }
    bool isModified() const { return m_modified; }
    // Counts the times the record was read again from a replaced file, so
    // that values taken from the old version can tell they are stale.
    unsigned version() const { return m_version; }
    // The file was deleted for good: from now on save() writes nothing, so a
    // last holder letting go cannot bring the file back.
    void detachFromFile() { m_detached = true; }
    const std::string& fileName() const { return m_fileName; }
    const std::vector<value_type>& entries() const { return m_entries; }

    static std::string makeKey(const char* name, const char* tag);

    void setInt(const char* name, int value);
    bool getInt(const char* name, int& value) const;
    void setDouble(const char* name, double value);
    bool getDouble(const char* name, double& value) const;
    void setBool(const char* name, bool value);
    bool getBool(const char* name, bool& value) const;
    // 0x1E and NUL cannot stand in the file: each becomes a blank.
    void setString(const char* name, const std::string& value);
    // Text that is not valid UTF-8 (written on Windows) is read as Windows-1252.
    bool getString(const char* name, std::string& value) const;
    void setIntVector(const char* name, const std::vector<int>& value);
    bool getIntVector(const char* name, std::vector<int>& value);
    void setByteVector(const char* name, const std::vector<unsigned char>& value);
    bool getByteVector(const char* name, std::vector<unsigned char>& value);

private:
    void load();
    void parseRecord(std::string_view record, std::uint64_t binaryOffset);
    value_type* find(const char* name, const char* tag);
    const value_type* find(const char* name, const char* tag) const;
    template <class T> void setScalar(const char* name, const char* tag, const T& value);
    template <class T> void setVector(const char* name, const char* tag, const std::vector<T>& value);
    template <class T> bool getVector(const char* name, const char* tag, std::vector<T>& value);
    bool preloadAll();
    // After the file was replaced: the entries of the new version, this
    // record's unsaved changes on top. False when the new version does not load.
    bool reload();
    bool sourceReplaced() const;
    // Lets the file go once no vector needs it any more.
    void releaseSourceWhenRead();
    bool writeFile(const std::string& text, const std::vector<unsigned char>& binary);

    std::string m_fileName;
    std::unique_ptr<LogFileSource> m_source;
    std::string m_loadError;
    unsigned m_version = 0;
    bool m_modified = false;
    bool m_loaded = false;
    bool m_detached = false;
    int m_lastError = 0;
    std::vector<value_type> m_entries;
};

} // namespace Norvak::Storage
