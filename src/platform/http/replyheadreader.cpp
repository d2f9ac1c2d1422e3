#include "platform/http/replyheadreader.h"

#include <algorithm>
#include <cctype>

namespace Norvak::Platform {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view withoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// "HTTP/" digit "." digit, one blank, three digits of a status from 100 on,
// and nothing or a blank and the reason. 0 when the line is no such line.
int statusOf(std::string_view line) {
    if (line.size() < 12 || line.substr(0, 5) != "HTTP/" || !isDigit(line[5]) || line[6] != '.' ||
        !isDigit(line[7]) || line[8] != ' ' || line[9] < '1' || line[9] > '9' || !isDigit(line[10]) ||
        !isDigit(line[11]) || (line.size() > 12 && line[12] != ' '))
        return 0;
    return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

ReplyHeadReader::Verdict ReplyHeadReader::line(std::string_view text) {
    m_bytes += text.size();
    if (m_bytes > MAX_HEAD_BYTES)
        return Verdict::TooLarge;
    if (m_ended)
        return Verdict::Fine;
    const std::string_view line = withoutLineEnd(text);
    if (m_expectStatus) {
        m_status = statusOf(line);
        if (m_status == 0)
            return Verdict::NotHttp;
        m_expectStatus = false;
        m_length.clear();
        return Verdict::Fine;
    }
    if (!line.empty())
        return field(line);
    // The end of a head: an interim answer is followed by another one.
    // A 101 switches protocols, which an upload never asks for: it is final.
    if (m_status >= 100 && m_status <= 199 && m_status != 101)
        m_expectStatus = true;
    else
        m_ended = true;
    return Verdict::Fine;
}

// Several lengths, in one field or in several, must all be the same number:
// where the body ends is anybody's guess otherwise. A length of any number
// of digits is a length; one too long to count ends with the connection.
ReplyHeadReader::Verdict ReplyHeadReader::field(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !sameName(line.substr(0, colon), "Content-Length"))
        return Verdict::Fine;
    std::string_view values = line.substr(colon + 1);
    for (;;) {
        const std::size_t comma = values.find(',');
        std::string_view value = trimmed(values.substr(0, comma));
        if (value.empty() || !std::all_of(value.begin(), value.end(), isDigit))
            return Verdict::Malformed;
        while (value.size() > 1 && value.front() == '0')
            value.remove_prefix(1);
        if (m_length.empty())
            m_length = value;
        else if (m_length != value)
            return Verdict::Malformed;
        if (comma == std::string_view::npos)
            return Verdict::Fine;
        values.remove_prefix(comma + 1);
    }
}

} // namespace Norvak::Platform
