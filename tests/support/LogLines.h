#pragma once

#include "unit/CLumatrelDlg.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// What a log window holds, read the ways the tests read it: over the lines themselves, or over
// a page's log window.

// Whether the line stands anywhere in the log.
inline bool Logged(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// The lines from the first one equal to from on; none when no line is.
inline std::vector<std::string> LogFrom(const std::vector<std::string>& log,
                                        const std::string& from) {
    return {std::find(log.begin(), log.end(), from), log.end()};
}

// The lines from index from on; none when the log is shorter.
inline std::vector<std::string> LogSince(const std::vector<std::string>& log, std::size_t from) {
    return {log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())), log.end()};
}

inline bool Logged(const CLumatrelDlg& page, const std::string& line) {
    return Logged(page.Controls.LogEntries, line);
}

inline std::vector<std::string> LogFrom(const CLumatrelDlg& page, const std::string& from) {
    return LogFrom(page.Controls.LogEntries, from);
}

inline std::vector<std::string> LogSince(const CLumatrelDlg& page, std::size_t from) {
    return LogSince(page.Controls.LogEntries, from);
}
