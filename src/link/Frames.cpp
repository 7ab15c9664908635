/*
 * Builds and reads the RKM5 wire format. Frame wraps command text in STX and ETX. TelnetEndOf and
 * LengthOf say which terminator incoming telnet data ends with and how many bytes to cut off.
 * FrameDecoder takes a reply frame in pieces of any size and stops at its first ETX, so bytes
 * behind the ETX stay unconsumed for the caller.
 */
#include "link/Frames.h"

namespace {

bool EndsWith(std::string_view data, std::string_view tail) {
    return data.size() >= tail.size() && data.substr(data.size() - tail.size()) == tail;
}

} // namespace

std::string Frame(std::string_view text) {
    std::string frame;
    frame.reserve(text.size() + 2);
    frame += kStx;
    frame += text;
    frame += kEtx;
    return frame;
}

TelnetEnd TelnetEndOf(std::string_view data) {
    // The longest end is tested first. kReplyEnd itself ends with kPrompt, so testing the prompt
    // first would cut only ">>" and leave the CR LF in the data.
    if (EndsWith(data, kReplyEnd)) {
        return TelnetEnd::LineEndAndPrompt;
    }
    if (EndsWith(data, kLineEnd)) {
        return TelnetEnd::LineEnd;
    }
    if (EndsWith(data, ": ")) {
        return TelnetEnd::ColonBlank;
    }
    if (EndsWith(data, kPrompt)) {
        return TelnetEnd::Prompt;
    }
    return TelnetEnd::None;
}

std::size_t LengthOf(TelnetEnd end) {
    switch (end) {
    case TelnetEnd::LineEndAndPrompt:
        return kReplyEnd.size();
    case TelnetEnd::LineEnd:
    case TelnetEnd::ColonBlank:
    case TelnetEnd::Prompt:
        // Each of these three ends is two bytes long: CR LF, ": " or ">>".
        return 2;
    case TelnetEnd::None:
        break;
    }
    return 0;
}

bool StartsWithPrompt(std::string_view data) {
    // substr clamps to the data, so data shorter than the prompt, such as ">", compares unequal.
    return data.substr(0, kPrompt.size()) == kPrompt;
}

FrameDecoder::Status FrameDecoder::Feed(std::string_view data) {
    for (const char c : data) {
        // Once the status is Complete, NoStx or TooLong, later bytes are not taken and Consumed
        // stops growing.
        if (m_status != Status::NeedMore) {
            break;
        }
        if (!m_started) {
            if (c != kStx) {
                // A wrong first byte is not counted in Consumed.
                m_status = Status::NoStx;
                break;
            }
            m_started = true;
        } else if (c == kEtx) {
            m_status = Status::Complete;
        } else if (m_text.size() == m_limit) {
            m_status = Status::TooLong;
            break;
        } else {
            m_text.push_back(c);
        }
        // The ETX that completes the frame is counted before the loop stops.
        ++m_consumed;
    }
    return m_status;
}

bool EndsWithPrompt(std::string_view data) {
    return EndsWith(data, kPrompt);
}
