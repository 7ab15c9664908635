#include "link/CRKM5Tcpio.h"

#include "link/CRKM5TcpIoError.h"
#include "link/Frames.h"
#include "link/ReplyTokens.h"
#include "link/StaleBytes.h"
#include "platform/CodePage.h"
#include "platform/Format.h"
#include "platform/Pause.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kPolls = 1000;
constexpr int kConnectLimitMs = 5000;
constexpr size_t kNameLimit = 30;
// A reply is read at most this often: the first read and the further ones.
constexpr int kReplyReads = 100;
// Each read of a reply waits this long at most.
constexpr int kReadLimitMs = 3000;

// The pieces of a text between apostrophes; runs of apostrophes separate once.
std::vector<std::string> SplitAtApostrophes(const char* text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\'') {
            if (!piece.empty()) {
                pieces.push_back(piece);
                piece.clear();
            }
        } else {
            piece += *p;
        }
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    return pieces;
}

void CopyName(char (&dest)[34], const std::string& name) {
    const size_t n = std::min(name.size(), kNameLimit);
    std::memcpy(dest, name.data(), n);
    dest[n] = '\0';
}

} // namespace

CRKM5Tcpio::CRKM5Tcpio(Pause& pause) : m_pause(pause) {}

CRKM5Tcpio::~CRKM5Tcpio() {
    // A session whose wait the operator stopped is being given up: what is left of it is
    // closed without making the operator wait again, for the drain or the pause.
    if (m_waits.EverStopped()) {
        m_waits.StopFromNowOn();
    }
    Close();
}

void CRKM5Tcpio::CloseSocket() {
    m_socket.Reset();
    m_bLayerStarted = false;
    m_bOpen = 0;
}

int CRKM5Tcpio::FailOpen(int code, std::string message) {
    m_strMessage = std::move(message);
    CloseSocket();
    return code;
}

bool CRKM5Tcpio::WaitFor(short events, int timeoutMs) {
    pollfd pfd{m_socket.Get(), events, 0};
    return ::poll(&pfd, 1, timeoutMs) > 0;
}

namespace {

std::optional<std::uint32_t> SystemResolve(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    const std::uint32_t address =
        reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return address;
}

} // namespace

std::optional<std::uint32_t> CRKM5Tcpio::ResolveBy(const std::string& name,
                                                   LinkClock::time_point deadline) {
    // The lookup runs on its own thread so that a resolver that does not answer costs no more
    // than the connect's bound; the state it fills is shared, so a late answer harms nothing.
    struct Lookup {
        std::mutex Mutex;
        std::condition_variable Done;
        bool Finished = false;
        std::optional<std::uint32_t> Address;
    };
    auto lookup = std::make_shared<Lookup>();
    NameResolver resolve = m_resolver ? m_resolver : NameResolver(SystemResolve);
    try {
        std::thread([lookup, resolve = std::move(resolve), name] {
            std::optional<std::uint32_t> address = resolve(name);
            std::lock_guard lock(lookup->Mutex);
            lookup->Address = address;
            lookup->Finished = true;
            lookup->Done.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        m_nLastError = error.code().value();
        return std::nullopt;
    }
    // Waited for in slices, so that the wait is reported and can be stopped like the connect.
    const auto start = LinkClock::now();
    std::unique_lock lock(lookup->Mutex);
    for (;;) {
        const auto slice =
            std::min(deadline, LinkClock::now() + std::chrono::milliseconds(kWaitSliceMs));
        if (lookup->Done.wait_until(lock, slice, [&] { return lookup->Finished; })) {
            break;
        }
        lock.unlock();
        const bool goOn = LinkClock::now() < deadline &&
                          m_waits.Report("connect", MillisecondsSince(start), kConnectLimitMs);
        lock.lock();
        if (!goOn && !lookup->Finished) {
            m_nLastError = ETIMEDOUT;
            return std::nullopt;
        }
    }
    if (!lookup->Address) {
        m_nLastError = EHOSTUNREACH;
    }
    return lookup->Address;
}

bool CRKM5Tcpio::ConnectBounded(const std::string& address, int port) {
    // Looking the name up and connecting share one bound, so an unanswered unit or name costs
    // at most five seconds instead of the system's two-minute retry.
    const auto start = LinkClock::now();
    const auto deadline = start + std::chrono::milliseconds(kConnectLimitMs);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
        // Not a dotted address: take the name's first IPv4 address.
        if (address.empty()) {
            m_nLastError = EHOSTUNREACH;
            return false;
        }
        const std::optional<std::uint32_t> resolved = ResolveBy(address, deadline);
        if (!resolved) {
            return false;
        }
        sa.sin_addr.s_addr = *resolved;
    }
    const int flags = ::fcntl(m_socket.Get(), F_GETFL, 0);
    if (flags < 0 || ::fcntl(m_socket.Get(), F_SETFL, flags | O_NONBLOCK) < 0) {
        m_nLastError = errno;
        return false;
    }
    if (::connect(m_socket.Get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
        m_nLastError = 0;
        return true;
    }
    if (errno != EINPROGRESS) {
        m_nLastError = errno;
        return false;
    }
    // The bound is waited in slices, each reported, so that a unit that does not answer
    // can be given up before the bound.
    for (;;) {
        const int left = kConnectLimitMs - MillisecondsSince(start);
        if (left > 0 && WaitFor(POLLOUT, std::min(left, kWaitSliceMs))) {
            break;
        }
        if (left <= 0 || !m_waits.Report("connect", MillisecondsSince(start), kConnectLimitMs)) {
            m_nLastError = ETIMEDOUT;
            return false;
        }
    }
    int soError = 0;
    socklen_t len = sizeof soError;
    if (::getsockopt(m_socket.Get(), SOL_SOCKET, SO_ERROR, &soError, &len) != 0) {
        soError = errno;
    }
    m_nLastError = soError;
    return soError == 0;
}

int CRKM5Tcpio::Open(const std::string& address, int port) {
    if (m_bOpen != 0) {
        return 0;
    }
    // The connect and the login are one wait for the operator.
    WaitReports::Span wait(m_waits);
    if (m_timer.Init(m_dResolutionUs) != 0) {
        return FailOpen(-4024, "-> No high resolution performance counter in this system.");
    }
    m_bLayerStarted = true;
    m_strAddress = address;
    const std::string bytes = ToCp1252(address);
    const size_t n = std::min(bytes.size(), sizeof m_szAddress - 1);
    std::memcpy(m_szAddress, bytes.data(), n);
    m_szAddress[n] = '\0';

    m_socket.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!m_socket.Valid()) {
        m_nLastError = errno;
        return FailOpen(-4016, Format("++ Could not create socket, error code %d", m_nLastError));
    }
    m_waitWhat = "connect";
    if (!ConnectBounded(bytes, port)) {
        return FailOpen(-4018, Format("++ Could not connect to RKM on %s, error code %d",
                                      m_strAddress.c_str(), m_nLastError));
    }
    const int flags = ::fcntl(m_socket.Get(), F_GETFL, 0);
    const int rc = flags < 0 ? -1 : ::fcntl(m_socket.Get(), F_SETFL, flags | O_NONBLOCK);
    if (rc < 0) {
        m_nLastError = errno;
        return FailOpen(-4017, Format("++ ioctlsocket failed with error: %ld errorCode %ld\n",
                                      static_cast<long>(rc), static_cast<long>(m_nLastError)));
    }

    int count = 0;
    m_waitWhat = "login prompt";
    int res = ReceiveData(m_recvBuf, m_nBufSize, count, 5000);
    if (res != 0) {
        return FailOpen(
            -4019, Format("++ Error %d: reading telnet login prompt failed with error code %ld",
                          res, static_cast<long>(m_nLastError)));
    }
    const std::vector<std::string> pieces = SplitAtApostrophes(m_recvBuf);
    const bool quoted = std::strchr(m_recvBuf, '\'') != nullptr;
    if (pieces.empty() || !quoted || pieces.size() == 3) {
        // Nothing to log in with, a prompt that quotes no name, or a user name without its
        // password.
        return FailOpen(-4019,
                        Format("++ Error %d: Username/Passwrd too long, telnet login failed", 0));
    }
    if (pieces.size() <= 2) {
        // One name in apostrophes, alone or after other text, stands for the service login.
        CopyName(m_szUser, "admin");
        CopyName(m_szPassword, "plovermast");
    } else {
        CopyName(m_szUser, pieces[1]);
        CopyName(m_szPassword, pieces[3]);
    }

    count = static_cast<int>(std::strlen(m_szUser));
    m_waitWhat = "sending user name";
    res = SendData(m_szUser, 32, count, 2000);
    if (res != 0) {
        return FailOpen(
            -4022,
            Format("++ Error %d: sending user name for telnet login, failed with error code %ld",
                   res, static_cast<long>(m_nLastError)));
    }
    m_waitWhat = "password prompt";
    res = ReceiveData(m_recvBuf, m_nBufSize, m_nCount, 5000);
    if (res != 0) {
        return FailOpen(
            -4020, Format("++ Error %d: reading telnet password prompt, failed with error code %ld",
                          res, static_cast<long>(m_nLastError)));
    }
    count = static_cast<int>(std::strlen(m_szPassword));
    m_waitWhat = "sending password";
    res = SendData(m_szPassword, 32, count, 2000);
    if (res != 0) {
        return FailOpen(
            -4023,
            Format("++ Error %d: sending password for telnet login, failed with error code %ld",
                   res, static_cast<long>(m_nLastError)));
    }
    m_waitWhat = "greeting";
    res = ReceiveData(m_recvBuf, m_nBufSize, m_nCount, 2000);
    if (res != 0 && res != -4002) {
        return FailOpen(
            -4021, Format("++ Error %d: reading telnet password prompt, failed with error code %ld",
                          res, static_cast<long>(m_nLastError)));
    }
    // A greeting that ended at its line end still owes the prompt behind it.
    m_bPromptOwed = res == 0 && m_lastCut == TelnetEnd::LineEnd;
    m_bOpen = 1;
    m_strMessage = ">> Sucessfully logged in on RKM5 telent session";
    return 0;
}

int CRKM5Tcpio::ReceiveData(char* buffer, int size, int& count, int timeoutMs) {
    WaitReports::Span wait(m_waits);
    count = 0;
    m_nLastError = 0;
    m_lastCut = TelnetEnd::None;
    m_waitEnd = WaitEnd::Data;
    m_waitLimitMs = timeoutMs;
    m_timer.Start();
    int polls = kPolls;
    for (;;) {
        if (size - count < 1) {
            return -4003;
        }
        const ssize_t got =
            ::recv(m_socket.Get(), buffer + count, static_cast<size_t>(size - count), MSG_DONTWAIT);
        m_nLastError = got < 0 ? errno : 0;
        if (got == 0) {
            return -4025;
        }
        if (got < 0 && m_nLastError != EAGAIN && m_nLastError != EWOULDBLOCK &&
            m_nLastError != EINTR) {
            return -4001;
        }
        if (got > 0) {
            count += static_cast<int>(got);
            if (size - count < 1) {
                return -4003;
            }
            const TelnetEnd end = TelnetEndOf(std::string_view(buffer, static_cast<size_t>(count)));
            if (end != TelnetEnd::None) {
                m_lastCut = end;
                count -= static_cast<int>(LengthOf(end));
                buffer[count] = '\0';
                return 0;
            }
        }
        // Wait for more data, at most as long as the fixed poll interval.
        WaitFor(POLLIN, m_pollMs);
        --polls;
        const std::int64_t elapsed = m_timer.ElapsedMs();
        if (static_cast<std::uint32_t>(elapsed) >= static_cast<std::uint32_t>(timeoutMs) ||
            polls <= 0) {
            m_waitEnd = polls <= 0 ? WaitEnd::PollsUsed : WaitEnd::TimedOut;
            return -4002;
        }
        // Told to stop, the wait ends as its time limit would have ended it.
        if (!m_waits.Report(m_waitWhat, m_reportBaseMs + static_cast<int>(elapsed),
                            m_reportBaseMs + timeoutMs)) {
            m_waitEnd = WaitEnd::Stopped;
            return -4002;
        }
    }
}

int CRKM5Tcpio::SendData(char* buffer, int size, int& count, int timeoutMs) {
    if (!(count + 2 < size)) {
        return -4006;
    }
    buffer[count] = '\r';
    buffer[count + 1] = '\n';
    count += 2;
    buffer[count] = '\0';
    WaitReports::Span wait(m_waits);
    m_nLastError = 0;
    m_waitEnd = WaitEnd::Data;
    m_waitLimitMs = timeoutMs;
    m_timer.Start();
    int polls = kPolls;
    int sent = 0;
    for (;;) {
        const ssize_t n = ::send(m_socket.Get(), buffer + sent, static_cast<size_t>(count - sent),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        m_nLastError = n < 0 ? errno : 0;
        if (n == 0) {
            return -4025;
        }
        if (n < 0 && m_nLastError != EAGAIN && m_nLastError != EWOULDBLOCK &&
            m_nLastError != EINTR) {
            return -4005;
        }
        if (n > 0) {
            sent += static_cast<int>(n);
            if (sent == count) {
                return 0;
            }
        }
        WaitFor(POLLOUT, m_pollMs);
        --polls;
        const std::int64_t elapsed = m_timer.ElapsedMs();
        if (static_cast<std::uint32_t>(elapsed) >= static_cast<std::uint32_t>(timeoutMs) ||
            polls <= 0) {
            m_waitEnd = polls <= 0 ? WaitEnd::PollsUsed : WaitEnd::TimedOut;
            return -4010;
        }
        if (!m_waits.Report(m_waitWhat, static_cast<int>(elapsed), timeoutMs)) {
            m_waitEnd = WaitEnd::Stopped;
            return -4010;
        }
    }
}

std::size_t CRKM5Tcpio::CommandLimit() const {
    // STX, ETX, CR LF and the NUL behind them share the send buffer with the text.
    return sizeof m_sendBuf - 5;
}

int CRKM5Tcpio::SendCmd(const std::string& command) {
    if (m_bOpen == 0) {
        return -4007;
    }
    const std::string text = ToCp1252(command);
    // A command that cannot be framed never leaves, so the session has lost nothing by it.
    if (text.size() > CommandLimit()) {
        m_strMessage =
            Format("++ Error %d: Command of %d characters not sent, at most %d fit", -4006,
                   static_cast<int>(text.size()), static_cast<int>(CommandLimit()));
        return -4006;
    }
    m_command = command;
    DiscardWaiting();
    const std::string frame = Frame(text);
    int count = static_cast<int>(frame.size());
    std::memcpy(m_sendBuf, frame.data(), frame.size());
    m_waitWhat = "sending " + command;
    const int res = SendData(m_sendBuf, static_cast<int>(sizeof m_sendBuf), count, 2000);
    if (res != 0) {
        m_strMessage = Format("++ IO-Error %d thrown: SendCmd failed with WSA error code %ld", res,
                              static_cast<long>(m_nLastError)) +
                       ReasonInWords("not sent", m_waitLimitMs);
        CloseSocket();
        throw CRKM5TcpIoError{res, m_nLastError, m_strMessage};
    }
    return 0;
}

void CRKM5Tcpio::NoteDiscarded(const char* bytes, int count) {
    TraceStaleBytes(m_strAddress, std::string_view(bytes, static_cast<size_t>(count)));
}

void CRKM5Tcpio::DiscardWaiting() {
    // A unit answers only when asked: whatever waits now is a late reply, a stray frame or
    // the prompt of the last reply, and would otherwise pass for this command's reply.
    for (;;) {
        const ssize_t got = ::recv(m_socket.Get(), m_recvBuf, sizeof m_recvBuf, MSG_DONTWAIT);
        if (got <= 0) {
            // Nothing more, or an end or error that the exchange itself will meet and report.
            break;
        }
        NoteDiscarded(m_recvBuf, static_cast<int>(got));
        // The owed prompt may have been among them.
        if (EndsWithPrompt(std::string_view(m_recvBuf, static_cast<size_t>(got)))) {
            m_bPromptOwed = false;
        }
    }
}

std::string CRKM5Tcpio::ReasonInWords(const char* what, int limitMs) const {
    if (m_nLastError == 0) {
        return {};
    }
    if (m_waitEnd == WaitEnd::Stopped) {
        return " (stopped by the operator)";
    }
    if (m_waitEnd == WaitEnd::TimedOut) {
        // Tenths of seconds written out, so that the text does not follow the locale.
        return Format(" (%s within %d.%d s)", what, limitMs / 1000, limitMs % 1000 / 100);
    }
    if (m_waitEnd == WaitEnd::PollsUsed) {
        return Format(" (%s within %d polls)", what, kPolls);
    }
    return Format(" (%s)", std::strerror(m_nLastError));
}

int CRKM5Tcpio::ReadReply(char* into, int size, int& count) {
    count = 0;
    const int spent = static_cast<int>(m_replyTimer.ElapsedMs());
    const int left = m_replyLimitMs - spent;
    if (left <= 0) {
        // Up between two reads: as when the read that was due had timed out.
        m_nLastError = EAGAIN;
        m_waitEnd = WaitEnd::TimedOut;
        return -4026;
    }
    m_reportBaseMs = spent;
    const int res = ReceiveData(into, size, count, std::min(kReadLimitMs, left));
    m_reportBaseMs = 0;
    if (res == 0) {
        return 0;
    }
    // A read cut short by the reply's whole time fails the reply as its reads used up do.
    const bool wholeTimeUp = res == -4002 && m_waitEnd == WaitEnd::TimedOut && left < kReadLimitMs;
    return wholeTimeUp ? -4026 : -4008;
}

int CRKM5Tcpio::ReadFurther(int& n, int& further) {
    if (further-- == 0) {
        return -4026;
    }
    int more = 0;
    m_waitWhat = Format("reply to %s (read %d of %d)", m_command.c_str(), kReplyReads - further,
                        kReplyReads);
    const int code = ReadReply(m_recvBuf + n, m_nBufSize - n, more);
    if (code != 0) {
        return code;
    }
    n += more;
    return 0;
}

int CRKM5Tcpio::ReadOnToNextFrame(FrameDecoder& frame, int& n, int& further) {
    // The skipped frame goes, with its line end and prompt when they came with it.
    std::string_view rest(m_recvBuf + frame.Consumed(), static_cast<size_t>(n) - frame.Consumed());
    for (const std::string_view end : {kReplyEnd, kLineEnd, kPrompt}) {
        if (rest.substr(0, end.size()) == end) {
            rest.remove_prefix(end.size());
            break;
        }
    }
    std::memmove(m_recvBuf, rest.data(), rest.size());
    n = static_cast<int>(rest.size());
    m_recvBuf[n] = '\0';
    frame = FrameDecoder(sizeof m_recvBuf);
    // Nothing behind it yet, or only the prompt that was still due.
    while (n == 0) {
        const int code = ReadFurther(n, further);
        if (code != 0) {
            return code;
        }
        if (StartsWithPrompt(std::string_view(m_recvBuf, static_cast<size_t>(n)))) {
            n -= 2;
            std::memmove(m_recvBuf, m_recvBuf + 2, static_cast<size_t>(n) + 1);
        }
    }
    if (frame.Feed(std::string_view(m_recvBuf, static_cast<size_t>(n))) ==
        FrameDecoder::Status::NoStx) {
        return -4012;
    }
    return 0;
}

int CRKM5Tcpio::GetResponse(std::string& reply) {
    // All reads of one reply are one wait, however slowly its parts come.
    WaitReports::Span wait(m_waits);
    reply.clear();
    int n = 0;
    m_replyTimer.Start();
    m_waitWhat = "reply to " + m_command;
    int code = ReadReply(m_recvBuf, m_nBufSize, n);
    // The prompt of the last reply may come only now, alone or in front of this reply.
    const bool alone = n == 0 && m_lastCut == TelnetEnd::Prompt;
    const bool leading = StartsWithPrompt(std::string_view(m_recvBuf, static_cast<size_t>(n)));
    if (code == 0 && m_bPromptOwed && (alone || leading)) {
        NoteDiscarded(">>", 2);
        if (leading) {
            n -= 2;
            std::memmove(m_recvBuf, m_recvBuf + 2, static_cast<size_t>(n) + 1);
        }
        if (n == 0) {
            code = ReadReply(m_recvBuf, m_nBufSize, n);
        }
    }
    m_bPromptOwed = false;
    // The whole buffer bounds the text: ReceiveData refuses to fill it first.
    FrameDecoder frame(sizeof m_recvBuf);
    int further = kReplyReads - 1;
    if (code != 0) {
        // The read's failure stands.
    } else if (n < 1 || frame.Feed(std::string_view(m_recvBuf, static_cast<size_t>(n))) ==
                            FrameDecoder::Status::NoStx) {
        code = -4012;
    } else {
        for (;;) {
            while (code == 0 && frame.Current() == FrameDecoder::Status::NeedMore) {
                const int held = n;
                code = ReadFurther(n, further);
                frame.Feed(std::string_view(m_recvBuf + held, static_cast<size_t>(n - held)));
            }
            if (code != 0 || !IsStrayReply(m_command, frame.Text())) {
                break;
            }
            // The reply to another command, come late: this command's own may follow, in
            // the same data or in the reads left.
            TraceStrayFrame(m_strAddress, frame.Text());
            code = ReadOnToNextFrame(frame, n, further);
        }
    }
    if (code != 0) {
        m_strMessage = Format("++ IO-Error %d thrown: GetResponse failed with error code %ld", code,
                              static_cast<long>(m_nLastError)) +
                       (code == -4026 ? ReasonInWords("reply not complete", m_replyLimitMs)
                                      : ReasonInWords(n == 0 ? "no reply" : "no more of the reply",
                                                      m_waitLimitMs));
        throw CRKM5TcpIoError{code, m_nLastError, m_strMessage};
    }
    // The reply ends at its first ETX, as on the serial line: a frame the unit sent behind it
    // in the same segment belongs to no command.
    const std::string_view behind(m_recvBuf + frame.Consumed(),
                                  static_cast<size_t>(n) - frame.Consumed());
    const std::string_view ownEnd =
        behind.substr(0, kReplyEnd.size()) == kReplyEnd ? kReplyEnd : "";
    if (behind.size() > ownEnd.size()) {
        NoteDiscarded(behind.data() + ownEnd.size(),
                      static_cast<int>(behind.size() - ownEnd.size()));
    }
    m_bPromptOwed = m_lastCut == TelnetEnd::LineEnd;
    m_strMessage = Format(">> RKM5 Response complete 4, last IO error %ld", 0L);
    reply = FromCp1252(frame.Text());
    return 0;
}

int CRKM5Tcpio::Close() {
    if (m_bOpen == 0) {
        return 0;
    }
    WaitReports::Span wait(m_waits);
    m_waitWhat = "closing";
    char quit[10] = "q";
    int count = 1;
    int res = SendData(quit, static_cast<int>(sizeof quit), count, 2000);
    if (res != 0) {
        m_strMessage =
            Format("++ Error %d: failed to end telnet session for (q for quit), error code %ld",
                   res, static_cast<long>(m_nLastError));
        CloseSocket();
        return -4009;
    }
    if (::shutdown(m_socket.Get(), SHUT_WR) != 0) {
        m_nLastError = errno;
        m_strMessage = Format("++ Error %d: failed to shutdown socket, error code %ld", -1,
                              static_cast<long>(m_nLastError));
        CloseSocket();
        return -4011;
    }
    m_nBufSize = 512;
    m_nCount = 0;
    res = ReceiveData(m_recvBuf, 512, m_nCount, 2000);
    if (res != 0 && res != -4002) {
        m_strMessage = Format("++ Error %d: emptying recv queue, error code %ld", res,
                              static_cast<long>(m_nLastError));
        CloseSocket();
        return -4027;
    }
    m_waits.PauseFor(m_pause, "closing", 300);
    CloseSocket();
    return 0;
}
