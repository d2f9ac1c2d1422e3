#pragma once
#include <cstdint>
#include <memory>
#include <span>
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

// The elements of one vector record. Elements of a record read from a file
// stay on disk until first asked for.
template <class T> struct TLogVector {
    using value_type = T;

    LogFileSource* source = nullptr; // the owning LogFile's file version; null when made in memory
    std::uint64_t offset = 0;        // absolute file offset of the first element
    std::uint32_t count = 0;
    std::vector<T> data;
    // The elements as packZeroRuns keeps them, for vectors taken with the
    // text part; unpacked on every read, so a log read once stays small.
    std::string packed;
    bool isPacked = false;
    bool loaded = true;

    // True when data holds the elements. A count the file cannot hold fails
    // like an unreadable vector, without reading or allocating anything.
    bool load();
    // The elements into `out`, from memory, the packed bytes or the file.
    bool read(std::vector<T>& out);
    // Whether the elements can be had without the file.
    bool inMemory() const { return loaded || isPacked; }
};

// One tagged log file in memory: an ordered list of records, each a key (type
// tag, blank, field name) and a typed value. The text part is read when the
// object is built and kept packed: the values as they stand, the keys, which
// every log repeats, once in the program. A value is read from it when asked
// for, and only values set or vectors read are kept apart from it. The
// elements of vectors are read when first asked for, always from the version
// of the file the text part came from; vectors named at construction come
// with the text part instead, kept packed. When that version is gone because
// another writer replaced the file, the record is read again from the new
// version, with the changes not saved yet put back on top of it. Saving
// writes a new file beside the old one and renames it over, so a failed save
// leaves the old file as it was.
class LogFile {
public:
    using Value = std::variant<std::int32_t, std::uint32_t, double, bool, std::string,
                               TLogVector<std::int32_t>, TLogVector<std::uint32_t>, TLogVector<char>,
                               TLogVector<unsigned char>, TLogVector<std::int16_t>, TLogVector<std::uint16_t>,
                               TLogVector<float>, TLogVector<double>>;

    // The 13 type tags, in the order of the alternatives of Value.
    static const char* const TAGS[13];

    // `keptWithText` names vectors (without their tags) whose elements are
    // read with the text part and kept packed: small ones that every view
    // asks for, so that asking never opens the file again.
    explicit LogFile(const std::string& fileName, std::span<const char* const> keptWithText = {});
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
    // The keys of all records in file order; a record kept as it stands
    // (unknown tag, a value that does not parse) gives its whole text.
    std::vector<std::string> keys() const;
    // Values kept apart from the text part: set and not saved yet, or
    // vectors whose elements are in memory.
    std::size_t valuesKeptApart() const { return m_apart.size(); }
    // The bytes the text part takes in memory, packed.
    std::size_t textBytes() const { return m_text.size(); }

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
    // The places in TAGS of the types the accessors read and write.
    enum Tag : std::size_t {
        INT_TAG = 0,
        FLOAT_TAG = 2,
        BOOL_TAG = 3,
        STRING_TAG = 4,
        INTVECTOR_TAG = 5,
        BYTEVECTOR_TAG = 8
    };
    static bool isVectorTag(std::size_t tag) { return tag >= INTVECTOR_TAG && tag < 13; }

    // One record, 8 bytes: where its value stands in the packed text and
    // the shared key it has, or where it stands whole with its key; or that
    // it is new and its key and value are kept apart.
    struct Record {
        static constexpr std::uint32_t NOT_IN_TEXT = 0xFFFFFFFFu;
        static constexpr std::uint8_t RAW = 13;
        std::uint32_t begin = NOT_IN_TEXT;
        std::uint16_t key = 0xFFFF; // in the program's table of keys; 0xFFFF: in the text
        std::uint8_t tag = RAW;
        bool apart = false; // its value is in m_apart
    };
    // A value kept apart from the text part.
    struct Apart {
        std::uint32_t record = 0;
        // Set since the last load or save: kept when the record is read again.
        bool changed = false;
        Value value;
    };
    // The key of a record not in the text part.
    struct NewKey {
        std::uint32_t record = 0;
        std::string key;
    };

    void load();
    void keepWithText(std::string_view first);
    std::string_view recordText(std::size_t i) const;
    std::string_view keyOf(std::size_t i) const;
    std::string_view valueText(std::size_t i) const;
    int find(const char* name, const char* tag) const;
    Apart* apartOf(std::size_t record);
    // Adds a record after those of the text part, its value kept apart.
    void addRecord(std::string key, std::uint8_t tag, Value value);
    const Apart* apartOf(std::size_t record) const;
    template <class T> void setValue(const char* name, std::size_t tag, T value);
    template <class T> bool getScalar(const char* name, std::size_t tag, T& value) const;
    template <class T> bool getVector(const char* name, std::size_t tag, std::vector<T>& value);
    // The vector of a record, taken apart from the text part so that its
    // elements can be kept; null when the record holds none.
    template <class T> TLogVector<T>* vectorOf(std::size_t record);
    bool preloadAll();
    bool hasUnreadVectors() const;
    // After the file was replaced: the records of the new version, this
    // record's unsaved changes on top. False when the new version does not load.
    bool reload();
    bool sourceReplaced() const;
    // Lets the file go once no vector needs it any more.
    void releaseSourceWhenRead();
    // Takes `text`, just written, as the text part: values set are read from
    // it from now on, only vectors stay apart.
    void repack(const std::string& text);
    // Splits a text part into records and writes their packed text to
    // `packed`; `trace` reports the records kept as they stand.
    static std::vector<Record> index(std::string_view all, bool trace, std::string& packed);
    int findKey(std::string_view key) const;
    // Calls f with the vector of a record of a vector tag.
    template <class F> void withVector(std::size_t record, F f);

    std::string m_fileName;
    std::unique_ptr<LogFileSource> m_source;
    std::string m_loadError;
    // The text part packed: each record's value (its key is shared) or,
    // for a record kept as it stands, its whole text, each ended by 0x1E.
    std::string m_text;
    std::vector<Record> m_records;
    std::vector<Apart> m_apart;
    std::vector<NewKey> m_newKeys;
    std::uint64_t m_binaryOffset = 0;
    // Records at the front of m_records that stand in m_text.
    std::uint32_t m_textRecords = 0;
    std::span<const char* const> m_keptWithText;
    unsigned m_version = 0;
    bool m_modified = false;
    bool m_loaded = false;
    bool m_detached = false;
    int m_lastError = 0;
};

} // namespace Norvak::Storage
