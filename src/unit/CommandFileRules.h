#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The comment rules of command sequence files, line by line: "//" drops the rest of a line;
// "/*" keeps what stands before it and, unless the line also holds "*/", skips every
// following line up to and including the first one that holds "*/". What is left of a line,
// blanks included, is one command; an empty rest sends nothing.
class CommandFileFilter {
public:
    // The command a line leaves, or nothing.
    std::optional<std::string> TakeLine(std::string_view line);
    bool InBlockComment() const { return m_inBlock; }

private:
    bool m_inBlock = false;
};

// Calls take(line) for each line of the bytes, read as the INI reader reads its files: a UTF-8
// byte order mark in front belongs to no line; a carriage return, a line feed or the two
// together end a line, and a last line without an end still counts.
template <typename Take> void ForEachCommandFileLine(std::string_view bytes, Take&& take) {
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        bytes.remove_prefix(kUtf8Mark.size());
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        take(bytes.substr(start, end - start));
        start = end + 1;
        if (end < bytes.size() && bytes[end] == '\r' && start < bytes.size() &&
            bytes[start] == '\n') {
            ++start;
        }
    }
}
