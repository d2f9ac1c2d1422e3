#include "toolkit/debugtrace.h"

#include "toolkit/errorlog.h"

namespace Norvak {

// The last character always stays free for the terminating NUL.
DebugTrace::DebugTrace() : m_buf(m_buffer, m_buffer + BUFFER_SIZE - 1), m_stream(&m_buf) {}

DebugTrace::~DebugTrace() {
    m_buffer[m_buf.used()] = '\0';
    m_buffer[BUFFER_SIZE - 1] = '\0';
    ErrorLog::writeLine(m_buffer);
}

std::ostream& DebugTrace::operator<<(const char* text) {
    if (text)
        m_stream << text;
    return m_stream;
}

} // namespace Norvak
