/*
 * Sends commands to the unit over the current link and turns a broken link into a lost connection.
 * Every exchange goes through LockedExchange. It checks the link, the command length and whether
 * the run is stopping, then sends and reads the reply under the exchange lock and hands the reply
 * to an interpreter. The wrappers differ only in the interpreter they pass and in the log lines
 * used when the link fails.
 */
#include "unit/CLumatrelDlg.h"

#include "link/CRkmio.h"
#include "link/CRkmioError.h"
#include "platform/CodePage.h"
#include "platform/Format.h"
#include "platform/LocalTime.h"
#include "platform/Prompter.h"
#include "platform/WaitHook.h"
#include "unit/ExchangeLock.h"
#include "unit/PageHost.h"

// Logs both lines, drops the link and resets the display; the message box appears only when there
// is no host or the host's ConnectionLost returns false.
void CLumatrelDlg::LoseConnection(const std::string& message, const std::string& exceptionLine,
                                  const std::string& lostText, int target) {
    AppendLog(message, target);
    AppendLog(exceptionLine, target);
    DropLink();
    ResetUnitDisplay();
    if (SystemWindow == nullptr || !SystemWindow->ConnectionLost(*this, lostText)) {
        m_services.prompter.ShowMessage(lostText);
    }
}

std::string CLumatrelDlg::LostSerNr() {
    KeepReportedSerNr();
    return FromCp1252(ToCp1252(SerNr));
}

// The length is counted after conversion to CP1252 and checked against the link's limit; with no
// link any length passes. With a limit of 80, an 81-byte command is refused with a log line and
// false.
bool CLumatrelDlg::CommandFitsLink(const std::string& command, int target) {
    const std::size_t length = ToCp1252(command).size();
    if (Link == nullptr || length <= Link->CommandLimit()) {
        return true;
    }
    AppendLog(Format("++ Error: Command not sent, it is %d characters long; a command may be at "
                     "most %d characters long",
                     static_cast<int>(length), static_cast<int>(Link->CommandLimit())),
              target);
    return false;
}

bool CLumatrelDlg::LockedExchange(const std::string& command, std::string& reply, int target,
                                  const char* tcpLine, const char* serialLine,
                                  const std::function<void()>& interpret) {
    if (Link == nullptr || !CommandFitsLink(command, target)) {
        return false;
    }
    WaitHook* const hook = m_services.waits;
    if (hook != nullptr && hook->HoldsCommands()) {
        AppendLog(Format("++ Not sent, the run is stopping: %s", command.c_str()), target);
        return false;
    }
    // The lock is recursive, so the same thread may take it again; it stays held while interpret
    // runs below.
    std::unique_lock<std::recursive_mutex> lock(ExchangeLock());
    try {
        Link->SendCmd(command);
        Link->GetResponse(reply);
    } catch (const CRkmioError& error) {
        // Released before the error is handled, so that logging, dropping the link and showing a
        // message happen outside the lock.
        lock.unlock();
        // When the link is still open and the wait hook asks to keep it, only this command is
        // given up. Otherwise the connection is treated as lost, with wording for the line the
        // error came from.
        if (Link->IsOpen() != 0 && hook != nullptr && hook->KeepsLinkAfterStop()) {
            AppendLog(Format("++ Waiting stopped, no reply taken to: %s", command.c_str()), target);
            return false;
        }
        const std::string serial = LostSerNr();
        const bool onSerialLine = error.OnSerialLine();
        LoseConnection(error.m_strMessage, onSerialLine ? serialLine : tcpLine,
                       onSerialLine
                           ? Format("RS232 connection lost RKM5 SerialNumber: %s", serial.c_str())
                           : Format("TCP connection lost RKM5 SerialNumber: %s", serial.c_str()),
                       target);
        return false;
    }
    // Reached only after a reply was read without error, so the interpreters never see a failed
    // exchange; true tells the caller the reply is valid.
    interpret();
    return true;
}

void CLumatrelDlg::ExchangeCommand(const std::string& command, std::string& reply, int target) {
    if (Link == nullptr) {
        return;
    }
    LockedExchange(command, reply, target, "  Exception: IO-error on Tcp interface",
                   "  Exception: IO-error on RS232 interface",
                   [&] { InterpretReply(reply, command, target); });
    // Runs whether or not the exchange succeeded, but not when there is no link.
    ShowEntries();
}

void CLumatrelDlg::SendLogged(const std::string& command, AfterSend after,
                              const std::string& logLine) {
    AppendLog(logLine.empty() ? "Sending: " + command : logLine, 0);
    std::string reply;
    ExchangeCommand(command, reply, 0);
    // The reply stays empty when the command was not sent; AppendLog then adds no window entry.
    if (after == AfterSend::LogReply || after == AfterSend::LogReplyAndShowEntries) {
        AppendLog(reply, 0);
    }
    if (after == AfterSend::ShowEntries || after == AfterSend::LogReplyAndShowEntries) {
        ShowEntries();
    }
}

void CLumatrelDlg::ExchangeTemperature(const std::string& command, std::string& reply) {
    LockedExchange(command, reply, 0,
                   "  Exception: IO-error temperature monitoring on Tcp interface",
                   "   Exception: IO-error on RS232 interface (Temperatuere monitoring)",
                   [&] { InterpretTemperature(reply); });
}

void CLumatrelDlg::ExchangeVoltage(const std::string& command, std::string& reply) {
    LockedExchange(command, reply, 0,
                   "   Exception: IO-error led voltage monitoring on Tcp interface",
                   "   Exception: IO-error on RS232 interface (Voltage monitoring)",
                   [&] { InterpretVoltage(reply); });
}
