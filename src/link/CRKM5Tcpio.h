#pragma once

#include "link/CIntervalTimer.h"
#include "link/CRkmio.h"
#include "link/Frames.h"
#include "platform/UniqueFd.h"
#include "platform/WaitHook.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class Pause;

// A telnet-style session with an RKM5 unit over TCP: login from the prompt, then STX/ETX
// command frames followed by CR LF, replies followed by CR LF and the prompt ">>".
class CRKM5Tcpio : public CRkmio {
public:
    explicit CRKM5Tcpio(Pause& pause);
    CRKM5Tcpio(const CRKM5Tcpio&) = delete;
    CRKM5Tcpio& operator=(const CRKM5Tcpio&) = delete;
    ~CRKM5Tcpio() override;

    int Close() override;
    int SendCmd(const std::string& command) override;
    int GetResponse(std::string& reply) override;
    int IsOpen() override { return m_bOpen; }
    std::size_t CommandLimit() const override;

    // A dotted IPv4 address, or a host name resolved to its first IPv4 address. Looking the
    // name up and connecting take at most five seconds together.
    int Open(const std::string& address, int port);

    // Looks a host name up, however long it takes: its first IPv4 address in network byte
    // order, or nothing. Runs on a thread of its own, which may outlive the link when the
    // answer comes too late. The system's resolver unless set.
    using NameResolver = std::function<std::optional<std::uint32_t>(const std::string& name)>;
    void SetResolver(NameResolver resolver) { m_resolver = std::move(resolver); }

    // Where the waits of this session are reported, and who they are on; no hook lets each
    // run its course.
    WaitReports& Waits() { return m_waits; }

    // Polling receive: returns 0 once the data held ends with a terminator, which is cut off.
    int ReceiveData(char* buffer, int size, int& count, int timeoutMs);
    // Polling send of count bytes with CR LF appended; size is the buffer's capacity.
    int SendData(char* buffer, int size, int& count, int timeoutMs);
    // The clock the time limits of the polling loops are measured on; the steady clock unless
    // set.
    void SetClock(CIntervalTimer::Clock clock) {
        m_replyTimer.SetClock(clock);
        m_timer.SetClock(std::move(clock));
    }
    // The longest a whole reply may take, however many reads it comes in; 30 s unless set.
    void SetReplyLimitMs(int ms) { m_replyLimitMs = ms; }
    // The longest one of a loop's 1000 polls waits; 10 ms unless set.
    void SetPollMs(int ms) { m_pollMs = ms; }

    std::string m_strAddress;
    char m_szAddress[20] = {};
    std::int32_t m_nLastError = 0;
    std::string m_strMessage;
    std::int32_t m_bOpen = 0;

private:
    int FailOpen(int code, std::string message);
    void CloseSocket();
    bool WaitFor(short events, int timeoutMs);
    bool ConnectBounded(const std::string& address, int port);
    std::optional<std::uint32_t> ResolveBy(const std::string& name, LinkClock::time_point deadline);
    // Reads and drops what is already waiting on the socket, noting it in the trace.
    void DiscardWaiting();
    void NoteDiscarded(const char* bytes, int count);
    // One further read of a reply, behind the n bytes held; 0, or the reply's failure code.
    int ReadFurther(int& n, int& further);
    // One read of the reply at its place in the buffer, within the read's 3 s and the
    // reply's whole time; 0, or the reply's failure code.
    int ReadReply(char* into, int size, int& count);
    // Drops the complete frame at the front of the buffer and starts the next one with what
    // is behind it, reading on while nothing is; 0, or the reply's failure code.
    int ReadOnToNextFrame(FrameDecoder& frame, int& n, int& further);

    Pause& m_pause;
    WaitReports m_waits;
    // What ReceiveData and SendData are waiting for, as the wait reports name it.
    std::string m_waitWhat;
    // The command whose reply GetResponse reads.
    std::string m_command;
    NameResolver m_resolver;
    bool m_bLayerStarted = false;
    UniqueFd m_socket;
    std::int32_t m_nCount = 0;
    CIntervalTimer m_timer;
    // Runs from the start of a reply, whose waits are reported as one.
    CIntervalTimer m_replyTimer;
    int m_replyLimitMs = 30000;
    int m_pollMs = 10;
    // What ReceiveData's wait reports add to its own time: the reply's time before the read.
    int m_reportBaseMs = 0;
    // How the last wait of ReceiveData or SendData ended, and the time it had.
    enum class WaitEnd { Data, TimedOut, PollsUsed, Stopped };
    WaitEnd m_waitEnd = WaitEnd::Data;
    int m_waitLimitMs = 0;
    // The reason in words behind a failure whose error code is a system error number, in
    // brackets behind a blank; empty when the code is 0. what: what did not happen in time,
    // limitMs: the time it had.
    std::string ReasonInWords(const char* what, int limitMs) const;
    double m_dResolutionUs = 0.0;
    std::int32_t m_nBufSize = 512;
    char m_sendBuf[512] = {};
    char m_recvBuf[512] = {};
    char m_szUser[34] = {};
    char m_szPassword[34] = {};
    // The terminator the last ReceiveData cut off; after a bare CR LF the prompt is still due.
    TelnetEnd m_lastCut = TelnetEnd::None;
    // The last reply (or the greeting) came without its prompt: a ">>" in front of the next
    // reply is that prompt.
    bool m_bPromptOwed = false;
};
