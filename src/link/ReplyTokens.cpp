/*
 * Maps a command to the token its reply starts with and uses that to spot stray replies. The
 * command's first word is upper-cased in ASCII and looked up in the fixed table. A frame is stray
 * when its first word before any ';' is the reply token of a different table command. Several
 * commands share a token (ILA, ILB and ILC all give "il"), so replies among them are never told
 * apart.
 */
#include "link/ReplyTokens.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

struct TokenEntry {
    std::string_view Command;
    std::string_view Reply;
};

constexpr std::array<TokenEntry, 19> kTokens = {{
    {"IF", "if"},  {"VR", "vr"}, {"ID", "id"}, {"ILA", "il"}, {"ILB", "il"},
    {"ILC", "il"}, {"MO", "mo"}, {"IY", "iy"}, {"LC", "lc"},  {"TE", "te"},
    {"VT", "vt"},  {"ER", "er"}, {"FA", "fa"}, {"FB", "fb"},  {"FC", "fc"},
    {"IP", "ip"},  {"ST", "st"}, {"SD", "sd"}, {"SV", "sv"},
}};

// The text's first word between spaces, "" when it holds none.
std::string FirstWord(std::string_view text) {
    // Only spaces separate words; a tab counts as part of a word.
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find(' ', begin);
    // npos is passed on as the length, so the word runs to the end. "  LC 0" gives begin 2, end 4,
    // "LC".
    return std::string(text.substr(begin, end == std::string_view::npos ? end : end - begin));
}

bool IsReplyToken(std::string_view token) {
    return std::any_of(kTokens.begin(), kTokens.end(),
                       [&](const TokenEntry& entry) { return entry.Reply == token; });
}

} // namespace

std::string ReplyTokenOf(std::string_view command) {
    std::string word = FirstWord(command);
    // Only ASCII a to z are raised, so "lc 0" finds "LC".
    std::transform(word.begin(), word.end(), word.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    for (const TokenEntry& entry : kTokens) {
        if (entry.Command == word) {
            return std::string(entry.Reply);
        }
    }
    return {};
}

bool IsStrayReply(std::string_view command, std::string_view frameText) {
    const std::string expected = ReplyTokenOf(command);
    // For a command outside the table, no frame counts as stray.
    if (expected.empty()) {
        return false;
    }
    // "lc;ok" for "LC 0" gives "lc" and is its own reply. "il 1" for "LC 0" is stray. "xy" for "LC
    // 0" is not, since no command gets "xy".
    const std::string token = FirstWord(frameText.substr(0, frameText.find(';')));
    return token != expected && IsReplyToken(token);
}
