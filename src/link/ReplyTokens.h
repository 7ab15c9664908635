#pragma once

#include <string>
#include <string_view>

// The token a unit's reply to a command of its vocabulary begins with ("il" for "ILA B", "lc"
// for "LC 0"); empty for any other command, whose reply is not known.
std::string ReplyTokenOf(std::string_view command);

// Whether a reply frame answers another command of the vocabulary than the one sent: its first
// token is the reply token of another command. Its own reply (with or without a status part),
// and a frame whose token no command of the vocabulary gets, are not stray.
bool IsStrayReply(std::string_view command, std::string_view frameText);
