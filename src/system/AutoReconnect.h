#pragma once

#include "platform/RetrySchedule.h"
#include "platform/TimerHost.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class CLumatrelDlg;
class CTabDlg;

// Where the automatic reconnect of one lost unit stands.
struct ReconnectState {
    // The number of the next try, from 1.
    int Attempt = 1;
    // Whether a try has failed already: "reconnecting" then, "lost" before.
    bool Retried = false;
    int RetryInSeconds = 0;
};

// The system window's automatic reconnect: a unit page of the unit view that loses its link
// is tried again on the retry schedule, each try the page's own connect with its waits, until
// it is back or the operator connects or disconnects it. While it is tried the tab says so
// and the lost-connection message becomes a log line and a note in the status line.
class AutoReconnect {
public:
    AutoReconnect(CTabDlg& system, TimerFactory& timers, RetrySchedule schedule = {});
    AutoReconnect(const AutoReconnect&) = delete;
    AutoReconnect& operator=(const AutoReconnect&) = delete;
    ~AutoReconnect();

    bool Enabled() const { return m_enabled; }
    // Switched off, every unit still tried is left lost.
    void SetEnabled(bool enabled);

    // page lost its link (its log has the reason, its tab "NC:"): true when the retries take
    // it, so that no message box is shown; false leaves the loss to be told as before.
    bool Lost(CLumatrelDlg& page, const std::string& lostText);
    // The operator connects or disconnects page: its retries end.
    void Chosen(CLumatrelDlg& page);
    // page is about to be deleted.
    void Forget(const CLumatrelDlg& page);

    std::optional<ReconnectState> StateOf(const CLumatrelDlg& page) const;
    // The timer that brings page's next try, for tests that play the clock; none when page is
    // not being tried.
    std::optional<int> TimerOf(const CLumatrelDlg& page) const;
    TimerHost& Timers();

private:
    struct Retry {
        int TimerId = 0;
        std::size_t Failures = 0;
        int Attempt = 1;
        std::string Who;
    };
    void OnTick(int id);
    void Try(CLumatrelDlg& page, Retry& retry);
    void Schedule(CLumatrelDlg& page, Retry& retry);
    void TitleTab(CLumatrelDlg& page, const Retry& retry);
    void End(CLumatrelDlg& page, const std::string& logLine);

    CTabDlg& m_system;
    RetrySchedule m_schedule;
    TimerFactory& m_timerFactory;
    // Made at the first loss, so that a window that never reconnects holds no timers for it.
    std::unique_ptr<TimerHost> m_timers;
    std::map<CLumatrelDlg*, Retry> m_retries;
    bool m_enabled = false;
    int m_nextTimerId = 1;
    // The page whose try runs now: its own connect is no choice of the operator's, and a link
    // it loses on the way is that try failing.
    CLumatrelDlg* m_trying = nullptr;
};
