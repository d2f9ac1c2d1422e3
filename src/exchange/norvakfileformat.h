/*
 * Models one text data file in memory and declares the calls that fill, walk and write it. The
 * NDF_KEYS list yields the key enum, the size of the value array and the type by which a header
 * value is parsed. A read goes from path to bytes, then to marked header values, custom lines and
 * raw rows, and leaves the first row open. From there the caller takes cells with ReadValue or
 * ReadDateTime and moves on with NextRow. These calls share one row cursor and one cell cursor, so
 * an object serves one walk at a time.
 */
#pragma once
#include "toolkit/datetime.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Norvak::Training {

// The header keys of a data file, in the order they are written.
#define NDF_KEYS(X)                                                                                          \
    X(FILEVERSION, Real)                                                                                     \
    X(TYPE, Integer)                                                                                         \
    X(SOURCE, Text)                                                                                          \
    X(NAME, Text)                                                                                            \
    X(LAPCOUNT, Integer)                                                                                     \
    X(INTERVAL, Integer)                                                                                     \
    X(DATUM, Text)                                                                                           \
    X(DATE, DateTime)                                                                                        \
    X(AVGASC, Real)                                                                                          \
    X(AVGDSC, Real)                                                                                          \
    X(MAXASC, Real)                                                                                          \
    X(MAXDSC, Real)                                                                                          \
    X(TOTASC, Real)                                                                                          \
    X(TOTDSC, Real)                                                                                          \
    X(DISTANCE, Real)                                                                                        \
    X(AVGSPEED, Real)                                                                                        \
    X(MAXSPEED, Real)                                                                                        \
    X(DURATION, Real)                                                                                        \
    X(NOTES, Text)                                                                                           \
    X(ANGLE, Real)                                                                                           \
    X(MAXHR, Integer)                                                                                        \
    X(MINHR, Integer)                                                                                        \
    X(AVGHR, Integer)                                                                                        \
    X(HRLIMMIN, Integer)                                                                                     \
    X(HRLIMMAX, Integer)                                                                                     \
    X(INHRLIM, Real)                                                                                         \
    X(COLLECTIONID, Integer)                                                                                 \
    X(ACTIVITYID, Integer)                                                                                   \
    X(MINALT, Integer)                                                                                       \
    X(MAXALT, Integer)                                                                                       \
    X(AVGALT, Integer)                                                                                       \
    X(MINTEMP, Integer)                                                                                      \
    X(MAXTEMP, Integer)                                                                                      \
    X(AVGTEMP, Integer)                                                                                      \
    X(MINPRESS, Integer)                                                                                     \
    X(MAXPRESS, Integer)                                                                                     \
    X(AVGPRESS, Integer)                                                                                     \
    X(MINASC, Integer)                                                                                       \
    X(MINALTTIME, Real)                                                                                      \
    X(MAXALTTIME, Real)                                                                                      \
    X(MINHRTIME, Real)                                                                                       \
    X(MAXHRTIME, Real)                                                                                       \
    X(MINTEMPTIME, Real)                                                                                     \
    X(MAXTEMPTIME, Real)                                                                                     \
    X(MINPRESSTIME, Real)                                                                                    \
    X(MAXPRESSTIME, Real)                                                                                    \
    X(MINASCTIME, Real)                                                                                      \
    X(MAXASCTIME, Real)                                                                                      \
    X(STARTTIME, DateTime)                                                                                   \
    X(ENDTIME, DateTime)                                                                                     \
    X(EFFECTIVETRAININGTIME, Real)                                                                           \
    X(TOTENERGYCONSUMPTION, Real)                                                                            \
    X(TOTFATCONSUMPTION, Real)                                                                               \
    X(ASCTIME, Real)                                                                                         \
    X(DSCTIME, Real)                                                                                         \
    X(HRABOVETIME, Real)                                                                                     \
    X(HRBELOWTIME, Real)                                                                                     \
    X(HRINTIME, Real)                                                                                        \
    X(MAXVENTILATION, Real)                                                                                  \
    X(MAXOXYGENCONSUMPTION, Real)                                                                            \
    X(MAXBREATHINGFREQUENCY, Real)                                                                           \
    X(PERSONAL_YEAROFBIRTH, Integer)                                                                         \
    X(PERSONAL_LENGTH, Integer)                                                                              \
    X(PERSONAL_WEIGHT, Integer)                                                                              \
    X(PERSONAL_SMOKING, Flag)                                                                                \
    X(PERSONAL_GENDER, Flag)                                                                                 \
    X(PERSONAL_RESTINGHR, Integer)                                                                           \
    X(PERSONAL_MAXHR, Real)                                                                                  \
    X(PERSONAL_ACTIVITYCLASS, Real)                                                                          \
    X(PERSONAL_MAXOXYGENCONSUMPTION, Real)                                                                   \
    X(PERSONAL_MAXBREATHFREQUENCY, Real)                                                                     \
    X(PERSONAL_LUNGVOLUME, Real)                                                                             \
    X(PERSONAL_MAXVENTILATION, Real)                                                                         \
    X(PERSONAL_EPOCLEVEL1, Integer)                                                                          \
    X(PERSONAL_EPOCLEVEL2, Integer)                                                                          \
    X(PERSONAL_EPOCLEVEL3, Integer)                                                                          \
    X(PERSONAL_EPOCLEVEL4, Integer)                                                                          \
    X(CUSTOMTITLE1DATA, Real)                                                                                \
    X(CUSTOMTITLE2DATA, Real)                                                                                \
    X(CUSTOMTITLE3DATA, Real)                                                                                \
    X(PEAKEPOC, Real)                                                                                        \
    X(IBIFILE, Text)                                                                                         \
    X(HRLIMITHIGH, Integer)                                                                                  \
    X(HRLIMITLOW, Integer)                                                                                   \
    X(FEELING, Integer)                                                                                      \
    X(MOD_RESTHR, Integer)                                                                                   \
    X(MOD_WEIGHT, Real)                                                                                      \
    X(LOGTYPE, Integer)                                                                                      \
    X(BIKEDISTANCE, Real)                                                                                    \
    X(FOOTDISTANCE, Real)                                                                                    \
    X(GPSDISTANCE, Real)                                                                                     \
    X(TRAININGEFFECT, Real)                                                                                  \
    X(ISTESTLOG, Flag)                                                                                       \
    X(HRZONE1LIMIT, Integer)                                                                                 \
    X(HRZONE2LIMIT, Integer)                                                                                 \
    X(HRZONE3LIMIT, Integer)                                                                                 \
    X(HRZONEABOVELIMIT, Integer)                                                                             \
    X(HRZONE0TIME, Integer)                                                                                  \
    X(HRZONE1TIME, Integer)                                                                                  \
    X(HRZONE2TIME, Integer)                                                                                  \
    X(HRZONE3TIME, Integer)                                                                                  \
    X(HRZONE4TIME, Integer)

// An enumerator's number is its place in NDF_KEYS, starting at 0 without gaps, and serves as the
// index into the value array and the key table. A new key therefore needs just a line in that
// list, but a line put in the middle shifts the numbers of the keys after it.
enum class NdfKey : int {
// Drops the type and keeps the name; the key table expands the same list with both.
#define NDF_KEY_ENUM(name, type) name,
    NDF_KEYS(NDF_KEY_ENUM)
#undef NDF_KEY_ENUM
        Count
};

// Says which field of NdfValue holds a key's value and how its header text is parsed. The
// enumerators are spelled as in the second column of NDF_KEYS, because the key table builds
// NdfType values from it; a renamed one must change in both places.
enum class NdfType : unsigned char { Real, Integer, Text, DateTime, Flag };

// Count follows the last key, so with the first key at 0 its number equals how many keys there
// are. It must stay last in the enum.
inline constexpr std::size_t NDF_KEY_COUNT = static_cast<std::size_t>(NdfKey::Count);

// One header value: the field of the key's type holds it.
struct NdfValue {
    // The fields stand side by side and share no storage: setting one leaves the others as they
    // were, so ask keyType before choosing which one to read.
    double real = 0;
    int integer = 0;
    // For a text continued over several keys of the file, the parts stand here joined by a line
    // feed: NOTES=a and NOTES1=b give two lines, a and b.
    std::string text;
    // NaN after reading a value that was given but is no valid date. The key is present then as
    // well, so test for both.
    SwToolkit::TDateTime dateTime = 0;
    // Read from exactly "1" or "0"; any other text leaves the key not present.
    bool flag = false;
    // Tells a value that was set or read from a default or a leftover of earlier use.
    bool present = false;
};

// The text data file (".ndf") that carries one log between installations: a
// header of named values, one row of cells per lap, and free custom lines.
// Written in Windows-1252 with CR LF; read as UTF-8 when the file is valid
// UTF-8, else as Windows-1252. Numbers always use '.'.
class TNorvakFileFormat {
public:
    using MessageSink = std::function<void(const std::string&)>;

    // Outside input is bounded: a larger file is refused before it is parsed.
    static constexpr std::size_t MAX_FILE_SIZE = 16u * 1024u * 1024u;
    // Counts POINTS lines without the blank and ';' lines. Exactly 10000 are accepted and one more
    // makes the whole read fail as TooLarge. The empty row added after reading comes on top, so
    // rowCount() can reach 10001.
    static constexpr std::size_t MAX_ROWS = 10000;
    // ReadValue does not cut to this length, so a text read from a file can be longer.
    static constexpr std::size_t MAX_TEXT_CELL = 300;

    // Unreadable covers a failed open or read and a path that is no regular file. TooLarge stands
    // for too many bytes as well as too many rows. NoHeader means that FILEVERSION or TYPE is
    // missing or does not parse as its type.
    enum class ReadError { None, Unreadable, TooLarge, NoHeader };

    // A new object has no rows and no present key, yet NAME already reads "No name" and TYPE -1
    // through operator[].
    TNorvakFileFormat();

    // The text is the key's spelling in NDF_KEYS and lives as long as the program. NdfKey::Count
    // is not a key and must not be passed: it would index past the table.
    static const char* keyName(NdfKey key);
    static NdfType keyType(NdfKey key);

    // Gives the value for changing in place. Writing a field this way does not raise present, as
    // the setters do. NdfKey::Count lies one past the end of the array and must not be used here.
    NdfValue& operator[](NdfKey key) { return m_values[static_cast<std::size_t>(key)]; }
    const NdfValue& operator[](NdfKey key) const { return m_values[static_cast<std::size_t>(key)]; }

    // The setter must match the key's type: it fills its own field and raises present without
    // asking keyType, so a reader who goes by the type would look into another field.
    void setReal(NdfKey key, double value);
    void setInteger(NdfKey key, int value);
    void setText(NdfKey key, const std::string& value);
    void setDateTime(NdfKey key, SwToolkit::TDateTime value);
    void setFlag(NdfKey key, bool value);
    // Marks NAME as present, which tells a given name from the default "No name".
    void SetName(const std::string& name) { setText(NdfKey::NAME, name); }
    void SetNotes(const std::string& notes) { setText(NdfKey::NOTES, notes); }

    // Leaves rows and custom lines alone. The result is 0 in each case.
    int ClearHeader();
    // Drops rows, cells and both cursors but not the custom lines, which ReadFromBytes clears
    // itself.
    int ClearSamples();

    // Failures of a write are shown through the sink (none: not shown).
    void setMessageSink(MessageSink sink) { m_sink = std::move(sink); }

    // The number of rows held (the POINTS lines plus one empty row), or -1;
    // lastReadError() tells why.
    int ReadFromFile(const std::string& path);
    // The same over the bytes of a file.
    int ReadFromBytes(std::string_view bytes);
    // Speaks of the last read. ReadFromBytes sets it on each way out, and ReadFromFile starts with
    // Unreadable so that its early returns carry a reason. Before the first read it is None.
    ReadError lastReadError() const { return m_readError; }
    // The number of rows written, or -1. The file is replaced only once the
    // new one is complete.
    int WriteToFile(const std::string& path);
    // The whole file as it would be written, in Windows-1252.
    std::string toBytes() const;

    // The header form of a real; empty for NaN and infinities.
    static std::string MakeDoubleString(double value);
    // Rows.
    int NewRow();
    // Splits the next row and puts the cell cursor on its first cell. Answers the 0-based index of
    // that row, or -1 when there is none left. A read has already opened row 0, so calling this
    // first would skip it.
    int NextRow();
    // Answers the 1-based number of the cell taken, -1 the first time the row is used up, and -2
    // after that or without a row. `out` changes only on success.
    int ReadNextString(std::string& out);
    // A positive answer is the number of the cell taken. -2 means that the cell is no int; it is
    // used up all the same, so the next call reads the cell after it.
    int ReadValue(int& out);
    // The type of the argument picks the parser: a cell "12.5" is a value here but -2 for the int
    // form.
    int ReadValue(double& out);
    // Turns each written-out \r\n of the cell into a line break. An empty cell is a success with
    // an empty text here, while the number forms answer -2 for it.
    int ReadValue(std::string& out);
    // A date cell, or a time cell (one holding ':') as a fraction of a day.
    int ReadDateTime(SwToolkit::TDateTime& out);
    int WriteValue(int value);
    // A real needs this form with two arguments: a lone double would convert to the int overload
    // and lose its fraction.
    int WriteValue(int decimals, double value);
    int WriteValue(const std::string& value);
    // Two cells: the date and the time of day.
    int WriteDateTime(SwToolkit::TDateTime value);

    // After a read this includes the empty row at the end: three POINTS lines give 4. It is 0 when
    // the file had no POINTS section.
    std::size_t rowCount() const { return m_rows.size(); }

    // The cells of one POINTS line.
    static std::vector<std::string> splitRow(std::string_view line);
    // The Save-As name cleaning: ':' becomes '.', path and reserved characters '_'.
    static std::string cleanFileName(const std::string& name);
    // A date-time text of the file, read without any message: false when it is
    // no date and time of the calendar.
    static bool parseDateTime(std::string_view text, SwToolkit::TDateTime& out);

private:
    // The next cell of the current row: -3 without a row, -1 past its end,
    // else what ReadNextString answers.
    int ReadCell(std::string& cell);
    int appendCell(std::string cell);

    // Indexed by the number of an NdfKey, so its order is that of NDF_KEYS.
    std::array<NdfValue, NDF_KEY_COUNT> m_values;
    // After a read, the trimmed POINTS lines and one empty string. A row is split only when the
    // cursor reaches it.
    std::vector<std::string> m_rows;
    // The cells of the row at m_rowIndex alone. Whoever moves the row cursor must replace them in
    // the same step, as NextRow does.
    std::vector<std::string> m_cells;
    // The CUSTOM1 lines of the last read, trimmed and in file order.
    std::vector<std::string> m_customLines;
    // -1 without rows, else the open row. Once NextRow has run past the end it holds the number of
    // rows, so that further calls keep answering -1.
    int m_rowIndex = -1;
    // The next cell to read, 0-based; -1 when the row is used up or no row is open.
    int m_cellIndex = -1;
    ReadError m_readError = ReadError::None;
    MessageSink m_sink;
};

} // namespace Norvak::Training
