#pragma once

#include "link/CRkmio.h"
#include "platform/UniqueFd.h"
#include "platform/WaitHook.h"

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// An RKM5 unit on a serial line (RS232, a USB adapter, an RS485 converter): a command goes
// out as one bare STX/ETX frame and the reply comes back as one. No session, no login.
// The port is a non-blocking terminal held exclusively while open; every wait is a poll.
class CRKM5Serio : public CRkmio {
public:
    CRKM5Serio() = default;
    CRKM5Serio(const CRKM5Serio&) = delete;
    CRKM5Serio& operator=(const CRKM5Serio&) = delete;
    ~CRKM5Serio() override;

    int Close() override;
    int SendCmd(const std::string& command) override;
    int GetResponse(std::string& reply) override;
    int IsOpen() override { return m_bOpen; }
    std::size_t CommandLimit() const override;

    // Opens the port (named as SerialDevicePath takes it) at the baud rate with 8 data bits;
    // parity, stop bits and flow control stay as the port has them.
    int Open(const std::string& portName, int baudRate);

    // Reads what is waiting, at most maximum bytes; 0 when nothing is there. Internal to
    // GetResponse; failures are thrown.
    int ReadChunk(char* buffer, int maximum);

    // Closes the port's descriptor and returns close's result with its errno; close(2)
    // unless set, so that a test can have a port that refuses to close.
    using PortCloser = std::function<int(int fd)>;
    void SetPortCloser(PortCloser closer) { m_closer = std::move(closer); }

    // The idle polls of 100 ms a whole reply may use up; 50 unless set, so that a test can
    // shorten the budget.
    void SetIdlePolls(int polls) { m_idlePolls = polls; }
    // The longest a whole reply may take, however it comes; 30 s unless set.
    void SetReplyLimitMs(int ms) { m_replyLimitMs = ms; }

    // Where the waits on this port are reported, and who they are on; no hook lets each run
    // its course.
    WaitReports& Waits() { return m_waits; }

    std::string m_strPort;
    std::string m_strMessage;
    std::int32_t m_nError = 0;
    std::int32_t m_nSysError = 0;
    std::int32_t m_bOpen = 0;

private:
    int FailOpen(int code, int sysError, std::string message);
    [[noreturn]] void Throw(int code, int sysError, std::string message);
    [[noreturn]] void FailResponse(std::string& reply, const std::string& collected);
    int ReleasePort(int& error);
    void WaitForInput(int timeoutMs);
    // Polls the port for events at most timeoutMs in reported slices; false when nothing came
    // in time or the wait was told to stop.
    bool PollReported(short events, int timeoutMs, const std::string& what);

    char m_rxBuf[1024] = {};
    char m_txBuf[256] = {};
    UniqueFd m_port;
    PortCloser m_closer;
    termios m_savedSettings = {};
    bool m_bSettingsChanged = false;
    bool m_bExclusive = false;
    WaitReports m_waits;
    int m_idlePolls = 50;
    int m_replyLimitMs = 30000;
    // The command whose reply GetResponse reads.
    std::string m_command;
};
