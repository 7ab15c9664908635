/*
 * Tracks the unit pages being reconnected, one Retry each, keyed by page pointer and holding its
 * own timer id. Lost enters a page and Schedule starts its timer. A tick goes through OnTick to
 * Try, which runs the page's connect with m_trying set, so a loss reported back into Lost during
 * that connect counts as this try failing. Success removes the entry through End. Failure raises
 * Failures and Attempt and schedules the next delay from the RetrySchedule. Chosen, Forget and
 * switching off also remove entries, and Timers() makes the timer host on first use.
 */
#include "system/AutoReconnect.h"

#include "platform/Format.h"
#include "system/CTabDlg.h"
#include "unit/CLumatrelDlg.h"

AutoReconnect::AutoReconnect(CTabDlg& system, TimerFactory& timers, RetrySchedule schedule)
    : m_system(system), m_schedule(std::move(schedule)), m_timerFactory(timers) {}

// Every entry was scheduled at least once, which made the timer host, so m_timers is set whenever
// the map is not empty.
AutoReconnect::~AutoReconnect() {
    for (const auto& [page, retry] : m_retries) {
        m_timers->StopTimer(retry.TimerId);
    }
}

TimerHost& AutoReconnect::Timers() {
    if (!m_timers) {
        m_timers = m_timerFactory.CreateTimers([this](int id) { OnTick(id); });
    }
    return *m_timers;
}

void AutoReconnect::SetEnabled(bool enabled) {
    m_enabled = enabled;
    if (enabled) {
        return;
    }
    // End erases the entry through Forget, so taking begin() on each round empties the map.
    while (!m_retries.empty()) {
        End(*m_retries.begin()->first, "-> Automatic reconnect switched off");
    }
    m_system.ShowReconnectNote("");
}

bool AutoReconnect::Lost(CLumatrelDlg& page, const std::string& lostText) {
    // Only pages of the unit view that sit in a tab are taken. In the module view the loss is left
    // to be told.
    if (!m_enabled || m_system.ViewMode != 0 || m_system.TabOf(page) < 0) {
        return false;
    }
    if (&page == m_trying) {
        // The try that runs fails; it schedules the next itself.
        page.AppendLog("-> " + lostText, 0);
        return true;
    }
    // A page lost again while it is still being tried keeps its timer id. Its count starts over at
    // attempt 1 with the first delay.
    auto [it, fresh] = m_retries.try_emplace(&page);
    Retry& retry = it->second;
    if (fresh) {
        retry.TimerId = m_nextTimerId++;
    }
    retry.Failures = 0;
    retry.Attempt = 1;
    retry.Who = page.WaitWho();
    page.AppendLog(Format("-> %s; reconnecting automatically, next try in %d s", lostText.c_str(),
                          m_schedule.DelaySeconds(0)),
                   0);
    Schedule(page, retry);
    return true;
}

void AutoReconnect::Chosen(CLumatrelDlg& page) {
    // The page's own connect during Try is not the operator's choice, so it leaves the retries
    // alone.
    if (&page == m_trying || m_retries.count(&page) == 0) {
        return;
    }
    End(page, "-> Automatic reconnect ended by the operator");
    m_system.ShowReconnectNote("");
}

void AutoReconnect::Forget(const CLumatrelDlg& page) {
    const auto it = m_retries.find(const_cast<CLumatrelDlg*>(&page));
    if (it != m_retries.end()) {
        m_timers->StopTimer(it->second.TimerId);
        m_retries.erase(it);
    }
}

std::optional<ReconnectState> AutoReconnect::StateOf(const CLumatrelDlg& page) const {
    const auto it = m_retries.find(const_cast<CLumatrelDlg*>(&page));
    if (it == m_retries.end()) {
        return std::nullopt;
    }
    return ReconnectState{it->second.Attempt, it->second.Failures > 0,
                          m_schedule.DelaySeconds(it->second.Failures)};
}

std::optional<int> AutoReconnect::TimerOf(const CLumatrelDlg& page) const {
    const auto it = m_retries.find(const_cast<CLumatrelDlg*>(&page));
    if (it == m_retries.end()) {
        return std::nullopt;
    }
    return it->second.TimerId;
}

void AutoReconnect::Schedule(CLumatrelDlg& page, Retry& retry) {
    const int seconds = m_schedule.DelaySeconds(retry.Failures);
    Timers().StartTimer(retry.TimerId, m_schedule.DelayMs(retry.Failures));
    TitleTab(page, retry);
    m_system.ShowReconnectNote(
        Format("%s lost, reconnecting: try %d in %d s", retry.Who.c_str(), retry.Attempt, seconds));
}

void AutoReconnect::TitleTab(CLumatrelDlg& page, const Retry& retry) {
    // A suffixFlag of -1 keeps the title as given, with no number suffix.
    const int position = m_system.TabOf(page);
    if (position >= 0) {
        m_system.SetTabTitleAt(
            position, Format("NC:%s\nreconnecting, try %d", page.SerNr.c_str(), retry.Attempt), 0,
            -1);
    }
}

void AutoReconnect::End(CLumatrelDlg& page, const std::string& logLine) {
    Forget(page);
    page.AppendLog(logLine, 0);
}

void AutoReconnect::OnTick(int id) {
    for (auto& [page, retry] : m_retries) {
        if (retry.TimerId != id) {
            continue;
        }
        // The timer is stopped on each tick and is started again only by a reschedule.
        m_timers->StopTimer(id);
        if (m_trying != nullptr || m_system.ViewMode != 0) {
            // Another try still waits on its unit, or the module view borrows the links: this
            // one comes a delay later.
            m_timers->StartTimer(id, m_schedule.DelayMs(retry.Failures));
            return;
        }
        // Returns right after Try, because Try may erase entries and so invalidate this loop's
        // iterator.
        Try(*page, retry);
        return;
    }
}

void AutoReconnect::Try(CLumatrelDlg& page, Retry& retry) {
    const int position = m_system.TabOf(page);
    // A page that is no longer in a tab is dropped without a try.
    if (position < 0) {
        Forget(page);
        return;
    }
    const int attempt = retry.Attempt;
    page.AppendLog(Format("-> Reconnecting automatically, try %d", attempt), 0);
    // The page's connect titles the selected tab, as "Connect all" has it.
    const int selected = m_system.TabCtrl.GetCurSel();
    m_system.TabCtrl.SelectPage(position);
    m_trying = &page;
    if (page.SelectedIf == "RS232") {
        page.ConnectRs232();
    } else {
        page.ConnectTcp();
    }
    m_trying = nullptr;
    m_system.TabCtrl.SelectPage(selected);
    // The operator may have ended the retries while the try waited.
    const auto it = m_retries.find(&page);
    if (it == m_retries.end()) {
        return;
    }
    if (page.Link != nullptr) {
        // Who is copied because End erases the entry that both it and retry refer to.
        const std::string who = it->second.Who;
        End(page, Format("-> Reconnected automatically at try %d", attempt));
        m_system.ShowReconnectNote(Format("%s reconnected at try %d", who.c_str(), attempt));
        return;
    }
    Retry& next = it->second;
    // Example: after the first failed try, Failures 1 picks the schedule's second delay and the
    // tab says try 2.
    ++next.Failures;
    ++next.Attempt;
    page.AppendLog(
        Format("-> No connection, next try in %d s", m_schedule.DelaySeconds(next.Failures)), 0);
    Schedule(page, next);
}
