#pragma once
// What reaches the test program's own error output, the terminal a person
// started the program from: for as long as the object lives, file
// descriptor 2, which programs started from here inherit, writes into a
// file, and `take` gives back what came.
#include <cstdio>
#include <string>
#include <unistd.h>

namespace Norvak::Test {

class ErrorOutputCapture {
public:
    ErrorOutputCapture() {
        std::fflush(stderr);
        m_file = std::tmpfile();
        if (m_file) {
            m_saved = ::dup(2);
            ::dup2(::fileno(m_file), 2);
        }
    }
    ~ErrorOutputCapture() {
        take();
        if (m_file)
            std::fclose(m_file);
    }
    ErrorOutputCapture(const ErrorOutputCapture&) = delete;
    ErrorOutputCapture& operator=(const ErrorOutputCapture&) = delete;

    // Puts the error output back and gives what was written meanwhile.
    std::string take() {
        if (m_saved < 0)
            return m_text;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
        std::rewind(m_file);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            m_text.append(buffer, n);
        return m_text;
    }

private:
    std::FILE* m_file = nullptr;
    int m_saved = -1;
    std::string m_text;
};

} // namespace Norvak::Test
