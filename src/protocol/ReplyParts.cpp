/*
 * Splits a reply into a head and a status part at its first ';' using NextToken, reads the code
 * that follows the first blank of the status part, and tests replies for the marker text.
 */
#include "protocol/ReplyParts.h"

#include "platform/Numbers.h"
#include "protocol/NextToken.h"

namespace {
constexpr std::string_view kVantelmark = "Vantelmark";
}

ReplyParts SplitReplyStatus(std::string_view reply) {
    ReplyParts parts;
    // With no ';' the whole reply is the head and HasStatus stays false.
    if (reply.find(';') == std::string_view::npos) {
        parts.Head = std::string(reply);
        return parts;
    }
    parts.HasStatus = true;
    std::int32_t position = 0;
    parts.Head = NextToken(reply, ";", position);
    parts.StatusPart = NextToken(reply, "", position);
    return parts;
}

std::int32_t StatusPartCode(std::string_view statusPart) {
    std::int32_t position = 0;
    // Skips the first blank-separated word; the code is read from the rest.
    NextToken(statusPart, " ", position);
    return ReadInteger(NextToken(statusPart, "", position));
}

bool BeginsWithVantelmark(std::string_view reply) {
    // A reply shorter than the marker gives a shorter substring, and so false.
    return reply.substr(0, kVantelmark.size()) == kVantelmark;
}

bool MentionsVantelmark(std::string_view text) {
    return text.find(kVantelmark) != std::string_view::npos;
}
