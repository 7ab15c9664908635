/*
 * Handles the simulator's session bytes. SimFd owns a descriptor, SimInputBuffer turns arriving
 * pieces into framed commands or bare lines, and ShapeReply turns reply text into the timed writes
 * a transport performs. ShapeReply applies the faults common to both lines: silence, delay,
 * padding, a missing STX, a stray frame first, and closing. It hands the rest to ShapeTcp or
 * ShapeSerial, which differ in line ends, the prompt and how a reply is split.
 */
#include "SimFrames.h"

#include "SimUnit.h"

#include <unistd.h>

SimFd& SimFd::operator=(SimFd&& other) noexcept {
    if (this != &other) {
        // Reset closes whatever this object held, then takes the other's descriptor, which is left
        // at -1 so its destructor closes nothing; self-move is skipped because Reset would close
        // the descriptor it keeps.
        Reset(std::exchange(other.m_fd, -1));
    }
    return *this;
}

void SimFd::Reset(int fd) {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

void SimInputBuffer::Append(const char* data, std::size_t size) {
    // On overflow all pending bytes are dropped, not just the excess, and the new piece is kept; a
    // piece larger than kLimit keeps only its last kLimit bytes. With 4000 pending and 200
    // arriving, the buffer then holds just the 200.
    if (m_pending.size() + size > kLimit) {
        m_pending.clear();
        m_overflowed = true;
        if (size > kLimit) {
            data += size - kLimit;
            size = kLimit;
        }
    }
    m_pending.append(data, size);
}

std::optional<SimInput> SimInputBuffer::Next() {
    for (;;) {
        if (m_pending.empty()) {
            return std::nullopt;
        }
        if (m_pending[0] == kStx) {
            const auto etx = m_pending.find(kEtx, 1);
            const auto lf = m_pending.find('\n', 1);
            // An ETX before the next LF completes the frame, and both markers are removed; if the
            // LF comes first, the frame ends at the line instead.
            if (etx != std::string::npos && (lf == std::string::npos || etx < lf)) {
                SimInput input{SimInput::Kind::Frame, m_pending.substr(1, etx - 1)};
                m_pending.erase(0, etx + 1);
                return input;
            }
            if (lf == std::string::npos) {
                return std::nullopt;
            }
            // A frame whose ETX got lost still ends at its line end.
            std::string text = m_pending.substr(1, lf - 1);
            if (!text.empty() && text.back() == '\r') {
                text.pop_back();
            }
            m_pending.erase(0, lf + 1);
            return SimInput{SimInput::Kind::Frame, std::move(text)};
        }
        const auto lf = m_pending.find('\n');
        if (lf == std::string::npos) {
            return std::nullopt;
        }
        std::string line = m_pending.substr(0, lf);
        m_pending.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The line end behind a frame arrives as an empty line; it carries nothing.
        if (!line.empty()) {
            return SimInput{SimInput::Kind::Line, std::move(line)};
        }
    }
}

std::string SimOversizedText(const std::string& text) {
    constexpr std::size_t kSize = 600;
    // A space separates text from padding, and each added character is the last digit of the
    // current length: "abc" becomes "abc 4567890123..." up to 600 characters; text of 600 or more
    // is returned unchanged.
    std::string padded = text.size() < kSize ? text + " " : text;
    while (padded.size() < kSize) {
        padded += static_cast<char>('0' + padded.size() % 10);
    }
    return padded;
}

namespace {

// The reply over a telnet session. With a split reply the terminators go out together in the
// last segment: a client that stops reading at a line end must not see one before the frame
// is complete.
void ShapeTcp(const SimFaults& faults, const std::string& head, const std::string& text,
              bool closing, SimShapedReply& reply) {
    const std::string end =
        (faults.ReplyWithoutEtx ? "" : std::string(1, kEtx)) + std::string(kLineEnd);
    const std::string prompt =
        std::string(kPrompt) +
        (faults.StaleBytesAfterReply ? kSimStrayFrame + std::string(kReplyEnd) : std::string());
    const bool promptApart = faults.PromptInSeparateSegment;
    const std::string tail = promptApart ? end : end + prompt;
    if (closing) {
        const std::string frame = head + text + tail;
        // Only the first half of the complete frame goes out before the close, so the client sees
        // a cut-off reply and never the prompt.
        reply.Segments.push_back({frame.substr(0, frame.size() / 2)});
        reply.CloseAfter = true;
        return;
    }
    const int promptPause = promptApart ? faults.PromptDelayMs : -1;
    if (faults.SplitReply) {
        // For text "abcd", STX "ab" and "cd" are written, each followed by SplitDelayMs, then the
        // tail; an empty half, as with empty text, is not written.
        for (const std::string& segment :
             {head + text.substr(0, text.size() / 2), text.substr(text.size() / 2)}) {
            if (!segment.empty()) {
                reply.Segments.push_back({segment, faults.SplitDelayMs});
            }
        }
        reply.Segments.push_back({tail, promptPause});
    } else {
        reply.Segments.push_back({head + text + tail, promptPause});
    }
    if (promptApart) {
        reply.Segments.push_back({prompt});
    }
}

// The reply on a serial line. Written together with the reply, the stray frame is on the line
// before the client can have seen the reply's end, whatever the scheduling.
void ShapeSerial(const SimFaults& faults, const std::string& head, const std::string& text,
                 bool closing, SimShapedReply& reply) {
    const std::string tail = faults.ReplyWithoutEtx ? "" : std::string(1, kEtx);
    const std::string frame =
        head + text + tail + (faults.StaleBytesAfterReply ? kSimStrayFrame : std::string());
    if (closing) {
        reply.Segments.push_back({frame.substr(0, frame.size() / 2)});
        reply.CloseAfter = true;
        return;
    }
    if (faults.SplitReply) {
        // The last piece takes the remainder: a 10-byte frame splits into 3, 3 and 4 bytes, and
        // only the first two are followed by a pause.
        const std::size_t third = frame.size() / 3;
        const std::string pieces[] = {frame.substr(0, third), frame.substr(third, third),
                                      frame.substr(2 * third)};
        for (std::size_t i = 0; i < 3; ++i) {
            if (!pieces[i].empty()) {
                reply.Segments.push_back({pieces[i], i < 2 ? faults.SplitDelayMs : -1});
            }
        }
        return;
    }
    reply.Segments.push_back({frame});
}

} // namespace

SimShapedReply ShapeReply(const SimFaults& faults, const std::string& command, std::string text,
                          SimLine line) {
    SimShapedReply reply;
    if (faults.Silent) {
        return reply;
    }
    reply.DelayMs = faults.ReplyDelayMs;
    if (faults.OversizedReply) {
        text = SimOversizedText(text);
    }
    const std::string head = faults.ReplyWithoutStx ? "" : std::string(1, kStx);
    // The close hits every command, or only the one whose text equals CloseMidReplyTo.
    const bool closing = faults.CloseMidReply ||
                         (!faults.CloseMidReplyTo.empty() && command == faults.CloseMidReplyTo);
    if (!faults.StrayBeforeReply.empty()) {
        const std::string end = line == SimLine::Tcp ? std::string(kReplyEnd) : std::string();
        // The stray frame goes first with a 10 ms pause after it; on a telnet session it also
        // carries the reply end.
        reply.Segments.push_back({Frame(faults.StrayBeforeReply) + end, 10});
    }
    if (line == SimLine::Tcp) {
        ShapeTcp(faults, head, text, closing, reply);
    } else {
        ShapeSerial(faults, head, text, closing, reply);
    }
    return reply;
}
