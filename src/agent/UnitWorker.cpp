/*
 * Runs one unit on its own thread: Run connects, polls on a fixed period, retries a lost link
 * after a delay, and finally closes the session. Between polls and retries, WaitUntil sleeps and
 * runs the requests queued by Submit. m_mutex guards the stop flag and the request queue that
 * RequestStop and Submit share with that thread. The nested classes adapt the page's hooks:
 * Prompts and LogView turn messages and log lines into published lines and capture them as a
 * request's error and reply, and StopWaits cuts long waits short at a stop. The constructor must
 * read the settings before Start sets the view and starts the thread.
 */
#include "agent/UnitWorker.h"

#include "agent/AgentLog.h"
#include "link/CRkmio.h"
#include "platform/IniFile.h"
#include "platform/UtcClock.h"
#include "readings/ReadingHistory.h"
#include "telemetry/PageState.h"

#include <algorithm>
#include <type_traits>
#include <variant>

// Message boxes become log lines and events; the one question a request can meet (the
// operating mode's) is answered Yes, as the operator who sent the request chose it.
class UnitWorker::Prompts : public Prompter {
public:
    explicit Prompts(UnitWorker& worker) : m_worker(worker) {}

    // Every message is published; while a request runs, any captured message makes that request
    // fail in RunRequest.
    void ShowMessage(const std::string& text, MessageIcon) override {
        m_worker.PublishLine("message: " + text);
        if (Capturing) {
            Messages.push_back(text);
        }
    }
    // The question and its fixed answer both go into the log, so the choice can be seen there.
    bool AskYesNo(const std::string& text) override {
        m_worker.PublishLine("question: " + text + " Yes");
        return true;
    }
    // No file name is ever given for an open or save dialog.
    std::optional<std::string> AskOpenFileName(const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> AskSaveFileName(const FileDialogRequest&) override {
        return std::nullopt;
    }

    bool Capturing = false;
    std::vector<std::string> Messages;

private:
    UnitWorker& m_worker;
};

// Publishes each log line of the page as it is written.
class UnitWorker::LogView : public PageView {
public:
    explicit LogView(UnitWorker& worker) : m_worker(worker) {}
    void Refresh() override {}
    // The range is clipped to the entries that exist: with first 5, count 3 and six entries, only
    // entry 5 is published.
    void LogAppended(std::size_t first, std::size_t count) override {
        const auto& entries = m_worker.m_page->Controls.LogEntries;
        for (std::size_t i = first; i < first + count && i < entries.size(); ++i) {
            m_worker.PublishLine(entries[i]);
            if (Capturing) {
                Lines.push_back(entries[i]);
            }
        }
    }
    void LogCleared() override {}

    bool Capturing = false;
    std::vector<std::string> Lines;

private:
    UnitWorker& m_worker;
};

// At a stop, a wait that has lasted a while (a unit that does not answer, a connect that does
// not get through) ends at once; a unit that answers finishes its exchange, so that its
// session can still be closed. The closing itself runs its course.
class UnitWorker::StopWaits : public WaitHook {
public:
    explicit StopWaits(UnitWorker& worker) : m_worker(worker) {}
    // Returning false ends the wait, which happens only outside Close, after 500 ms and once a
    // stop is requested; a stop at 200 ms still waits until 500 ms.
    bool Waiting(const WaitProgress& progress) override {
        return Closing || progress.ElapsedMs < kGraceMs || !m_worker.Stopping();
    }
    // Once Close sets Closing, a stop is no longer reported, so the closing exchange is not cut
    // short.
    bool StopRequested() override { return !Closing && m_worker.Stopping(); }

    static constexpr int kGraceMs = 500;
    bool Closing = false;

private:
    UnitWorker& m_worker;
};

namespace {

// Puts a newline between lines with none at the end; an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

} // namespace

UnitWorker::UnitWorker(int n, const IniFile& file, AgentContext& context)
    : m_context(context), m_prompts(std::make_unique<Prompts>(*this)),
      m_view(std::make_unique<LogView>(*this)), m_waits(std::make_unique<StopWaits>(*this)) {
    // The services refer to members declared before m_page, so m_page is destroyed before any of
    // them.
    UnitServices services{*m_prompts, m_pause, m_timers, m_dialogs, m_adapters};
    // Nothing here saves a log or a configuration: the user's profile is never touched.
    services.profilePath = "/dev/null";
    services.waits = m_waits.get();
    m_page = std::make_unique<CLumatrelDlg>(services);
    // The page is initialised before its settings are read, and the name is taken only after that,
    // from the settings just read.
    m_page->OnInitDialog();
    m_page->ReadInterfaceSettings(n, file);
    m_page->ReadCommandList(n, file);
    m_page->ReadChannelMap(n, file);
    m_name = PageUnitName(*m_page, n + 1);
}

// Stopping and joining here keeps the thread from outliving the members that Run uses.
UnitWorker::~UnitWorker() {
    RequestStop();
    Join();
}

void UnitWorker::Start() {
    // The name is final: log lines may be published from now on.
    m_page->SetView(m_view.get());
    m_thread = std::thread([this] { Run(); });
}

// The flag is set under the mutex so that WaitUntil's predicate sees it, and the notify wakes a
// thread that is already waiting.
void UnitWorker::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

void UnitWorker::Join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool UnitWorker::Stopping() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

// A request that cannot be queued, because the worker is stopping or 32 requests are already
// waiting, is answered at once on the caller's thread.
void UnitWorker::Submit(const CommandRequest& request) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stop && m_requests.size() < kMaxWaitingRequests) {
            m_requests.push_back(request);
            m_wake.notify_all();
            return;
        }
    }
    CommandResult result;
    result.Id = request.Id;
    result.Op = request.Op;
    result.Error = "unit " + m_name + " is busy: " + std::to_string(kMaxWaitingRequests) +
                   " requests wait already";
    result.TimeMs = SystemUtcMilliseconds();
    Answer(result);
}

// Each line goes both to the agent log, prefixed with the unit name, and to the unit's log topic.
void UnitWorker::PublishLine(const std::string& line) {
    m_context.Log.Write(m_name + ": " + line);
    m_context.Broker.PublishEvent(OutboundMessage{
        m_context.Topics.Log(m_name), LogPayload(SystemUtcMilliseconds(), line), 0, false});
}

void UnitWorker::Answer(const CommandResult& result) {
    m_context.Log.Write(m_name + ": request " + result.Id + " (" + result.Op +
                        "): " + (result.Ok ? std::string("ok") : result.Error));
    m_context.Broker.PublishEvent(OutboundMessage{m_context.Topics.CommandResult(m_name),
                                                  CommandResultPayload(result), 1, false});
}

// ChangedStatePayload is given m_lastState; when it returns no payload, nothing is published.
void UnitWorker::PublishState() {
    UnitState state =
        PageUnitState(*m_page, UnitLinkState{m_name, m_connection, m_attempt, m_retryInSeconds,
                                             m_switched, m_errorCode});
    state.Commands = m_context.AllowCommands;
    if (std::optional<std::string> payload =
            ChangedStatePayload(std::move(state), SystemUtcMilliseconds(), m_lastState)) {
        m_context.Broker.PublishState(
            OutboundMessage{m_context.Topics.State(m_name), std::move(*payload), 1, true});
    }
}

// The switch states and the error code belong to the previous session, so they are cleared; any
// interface other than "TCP" uses RS232, and success means only that the page now holds a link.
bool UnitWorker::Connect() {
    CLumatrelDlg& page = *m_page;
    m_switched.fill(std::nullopt);
    m_errorCode.reset();
    if (page.SelectedIf == "TCP") {
        page.ConnectTcp();
    } else {
        page.ConnectRs232();
    }
    return page.Link != nullptr;
}

// One timestamp and one row cover all three timers. A failed PollInto returns before publishing,
// which drops the partial row, and nothing is published when no timer is running. The error code
// is taken from timer 3 only, and a zero code keeps the previous one.
void UnitWorker::Poll() {
    CLumatrelDlg& page = *m_page;
    const std::int64_t time = SystemUtcMilliseconds();
    ReadingRow row;
    bool polled = false;
    for (int id : {1, 2, 3}) {
        if (page.Link == nullptr || !page.MonitorTimerRunning(id)) {
            continue;
        }
        polled = true;
        if (!page.PollInto(id, row)) {
            return;
        }
        if (id == 3 && page.LastErrorCode) {
            m_errorCode = page.LastErrorCode;
        }
    }
    if (polled) {
        m_context.Broker.PublishReading(m_name,
                                        OutboundMessage{m_context.Topics.Readings(m_name),
                                                        ReadingsPayload(time, row), 1, false});
    }
}

void UnitWorker::RunRequest(const CommandRequest& request) {
    CLumatrelDlg& page = *m_page;
    CommandResult result;
    result.Id = request.Id;
    result.Op = request.Op;
    if (page.Link == nullptr) {
        result.Error = "unit " + m_name + " is not connected (" + m_connection + ")";
        result.TimeMs = SystemUtcMilliseconds();
        Answer(result);
        return;
    }
    // Capturing starts before the action, so every message and log line it produces belongs to
    // this request.
    m_prompts->Capturing = true;
    m_prompts->Messages.clear();
    m_view->Capturing = true;
    m_view->Lines.clear();
    std::optional<std::pair<int, bool>> switched;
    std::visit(
        [&](const auto& action) {
            using Action = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<Action, CurrentRequest>) {
                // The request fills the page's controls and then calls the same handler that the
                // control would trigger.
                page.Controls.Channels[static_cast<std::size_t>(action.Channel)].CurrentEdit =
                    std::to_string(action.Milliamps);
                page.ApplyCurrent(action.Channel);
            } else if constexpr (std::is_same_v<Action, SwitchRequest>) {
                page.Controls.Channels[static_cast<std::size_t>(action.Channel)].OnOff = action.On;
                page.SwitchChannel(action.Channel);
                switched = std::make_pair(action.Channel, action.On);
            } else if constexpr (std::is_same_v<Action, ModeRequest>) {
                page.ChooseOperatingMode(action.Mode);
            } else {
                // The remaining alternative is a command line: it is chosen in the command box
                // first and then sent.
                page.Controls.CommandBox.Text = action.Line;
                page.OnCommandChosen();
                page.SendCommandLine();
            }
        },
        request.Action);
    m_prompts->Capturing = false;
    m_view->Capturing = false;
    result.Reply = Joined(m_view->Lines);
    // A lost link takes precedence over messages, and messages take precedence over success; a
    // switch state is recorded only on success.
    if (page.Link == nullptr) {
        result.Error = "the connection to unit " + m_name + " was lost";
    } else if (!m_prompts->Messages.empty()) {
        result.Error = Joined(m_prompts->Messages);
    } else {
        result.Ok = true;
        if (switched) {
            m_switched[static_cast<std::size_t>(switched->first)] = switched->second;
        }
    }
    result.TimeMs = SystemUtcMilliseconds();
    Answer(result);
}

// Each request runs with the mutex released, so Submit can queue more in the meantime. The
// function returns true only at the deadline with an empty queue. Because the stop flag is checked
// before the queue, requests still waiting at a stop are never run.
bool UnitWorker::WaitUntil(std::chrono::steady_clock::time_point then) {
    for (;;) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait_until(lock, then, [this] { return m_stop || !m_requests.empty(); });
        if (m_stop) {
            return false;
        }
        if (m_requests.empty()) {
            return true;
        }
        const CommandRequest request = std::move(m_requests.front());
        m_requests.pop_front();
        lock.unlock();
        RunRequest(request);
        // A lost link ends the wait: the caller reconnects.
        if (m_page->Link == nullptr && m_connection == "connected") {
            return true;
        }
        PublishState();
    }
}

void UnitWorker::Close() {
    CLumatrelDlg& page = *m_page;
    // This must come before any exchange, so that StopWaits lets the closing run to its end.
    m_waits->Closing = true;
    if (page.Link != nullptr) {
        if (m_context.OffAtExit) {
            if (page.SelectedIf == "TCP") {
                page.DisconnectTcp();
            } else {
                page.DisconnectRs232();
            }
        } else {
            // The lights stay as they are: only the session ends.
            page.StopMonitorTimers();
            const int result = page.Link->Close();
            PublishLine(result == 0 ? ">> Session closed, the LEDs left as they are"
                                    : ">> Session could not be closed cleanly, error " +
                                          std::to_string(result));
            page.Link.reset();
        }
    }
    m_connection = "stopped";
    m_retryInSeconds.reset();
    m_switched.fill(std::nullopt);
    PublishState();
}

void UnitWorker::Run() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(m_context.PollPeriodMs);
    PublishState();
    std::size_t failures = 0;
    while (!Stopping()) {
        if (m_page->Link == nullptr) {
            // Counts the tries since the last success; it is reset once a connect succeeds.
            ++m_attempt;
            PublishLine("connecting, try " + std::to_string(m_attempt));
            if (!Connect()) {
                if (Stopping()) {
                    break;
                }
                // failures picks the delay: the first failed try uses DelayMs(0), the next
                // DelayMs(1), and so on.
                const int delayMs = m_context.Retries.DelayMs(failures);
                m_retryInSeconds = m_context.Retries.DelaySeconds(failures);
                ++failures;
                // Once a unit has been connected, later tries are reported as "reconnecting".
                m_connection = m_everConnected ? "reconnecting" : "connecting";
                PublishLine("no connection, next try in " + std::to_string(*m_retryInSeconds) +
                            " s");
                PublishState();
                if (!WaitUntil(Clock::now() + std::chrono::milliseconds(delayMs))) {
                    break;
                }
                continue;
            }
            failures = 0;
            m_attempt = 0;
            m_everConnected = true;
            m_retryInSeconds.reset();
            m_connection = "connected";
            PublishLine("connected");
            PublishState();
        }
        // The first poll runs at once. With a 3000 ms period, due becomes 3000 after the first
        // poll; if that poll ends at 3500, due moves to 6500.
        auto due = Clock::now();
        while (m_page->Link != nullptr) {
            Poll();
            PublishState();
            // A poll can lose the link, and breaking here avoids waiting a whole period first.
            if (m_page->Link == nullptr) {
                break;
            }
            due += period;
            // A poll that overran its period (a slow unit) starts the next one a period on.
            if (due < Clock::now()) {
                due = Clock::now() + period;
            }
            if (!WaitUntil(due)) {
                break;
            }
        }
        if (Stopping()) {
            break;
        }
        // The first try comes a delay after the loss, as every later one does; till then the
        // state says "lost", so that a subscriber sees the loss itself.
        const int delayMs = m_context.Retries.DelayMs(0);
        // DelayMs(0) has just been used for this wait, so the next failed connect takes
        // DelayMs(1).
        failures = 1;
        m_connection = "lost";
        m_switched.fill(std::nullopt);
        m_retryInSeconds = m_context.Retries.DelaySeconds(0);
        PublishLine("connection lost, next try in " + std::to_string(*m_retryInSeconds) + " s");
        PublishState();
        if (!WaitUntil(Clock::now() + std::chrono::milliseconds(delayMs))) {
            break;
        }
    }
    // Every way out of the loop, including a stop during a connect, ends with the session closed
    // and "stopped" published.
    Close();
}
