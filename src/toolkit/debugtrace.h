#pragma once
#include <ostream>
#include <streambuf>

namespace Norvak {

// One trace line, built with stream inserters in a fixed buffer and written to
// the error log when the object goes out of scope. No heap allocation. The
// message carries its own line end.
//   DebugTrace() << "Date error: " << day << "." << month << "\n";
class DebugTrace {
public:
    static constexpr int BUFFER_SIZE = 10240;

    DebugTrace();
    ~DebugTrace();
    DebugTrace(const DebugTrace&) = delete;
    DebugTrace& operator=(const DebugTrace&) = delete;

    std::ostream& operator<<(const char* text);
    std::ostream& stream() { return m_stream; }

private:
    // Writes into the fixed buffer and refuses what does not fit.
    class FixedBuf : public std::streambuf {
    public:
        FixedBuf(char* begin, char* end) { setp(begin, end); }
        std::size_t used() const { return static_cast<std::size_t>(pptr() - pbase()); }
    };

    char m_buffer[BUFFER_SIZE];
    FixedBuf m_buf;
    std::ostream m_stream;
};

} // namespace Norvak
