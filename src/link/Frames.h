#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The RKM5 wire format, shared by both transports and the simulated units: a command or a
// reply is STX, its text, ETX. Over TCP each frame is followed by CR LF and the unit's prompt
// ">>" stands after each reply; on a serial line the frames are bare.

inline constexpr char kStx = '\x02';
inline constexpr char kEtx = '\x03';
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kPrompt = ">>";
// What closes a reply on a telnet session: its line end and the prompt behind it.
inline constexpr std::string_view kReplyEnd = "\r\n>>";

// STX text ETX.
std::string Frame(std::string_view text);

// The ends at which a telnet session's incoming data is cut, longest first: a reply's line
// end with its prompt, a line end alone, the ": " of a login prompt, the prompt alone.
enum class TelnetEnd { None, LineEndAndPrompt, LineEnd, ColonBlank, Prompt };
// Which of those ends the data finishes with.
TelnetEnd TelnetEndOf(std::string_view data);
// How many bytes that end takes.
std::size_t LengthOf(TelnetEnd end);
bool StartsWithPrompt(std::string_view data);
bool EndsWithPrompt(std::string_view data);

// Takes one reply frame as its bytes arrive, in pieces of any size: an STX first, at most
// textLimit bytes of text, the ETX. What follows the ETX is not taken: it belongs to no reply.
class FrameDecoder {
public:
    enum class Status { NeedMore, Complete, NoStx, TooLong };

    explicit FrameDecoder(std::size_t textLimit) : m_limit(textLimit) {}

    // Takes bytes from the front of data until the frame is complete or wrong; an empty piece
    // changes nothing.
    Status Feed(std::string_view data);
    Status Current() const { return m_status; }
    // The text so far, without STX; once complete, the reply's text.
    const std::string& Text() const { return m_text; }
    // All bytes taken over every Feed, STX and ETX included.
    std::size_t Consumed() const { return m_consumed; }

private:
    std::size_t m_limit;
    Status m_status = Status::NeedMore;
    bool m_started = false;
    std::size_t m_consumed = 0;
    std::string m_text;
};
