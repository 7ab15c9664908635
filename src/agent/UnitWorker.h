#pragma once

#include "dialogs/CancellingDialogRunner.h"
#include "platform/IdleTimers.h"
#include "platform/NetworkAdapters.h"
#include "platform/PageView.h"
#include "platform/Pause.h"
#include "platform/Prompter.h"
#include "platform/RetrySchedule.h"
#include "platform/WaitHook.h"
#include "telemetry/BrokerSession.h"
#include "telemetry/CommandRequest.h"
#include "telemetry/Payloads.h"
#include "telemetry/Topics.h"
#include "unit/CLumatrelDlg.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class AgentLog;
class IniFile;

// What every unit of the agent shares.
struct AgentContext {
    BrokerSession& Broker;
    AgentLog& Log;
    const StationTopics& Topics;
    bool OffAtExit = false;
    // Whether the units take requests on their "cmd" topics; their states say so.
    bool AllowCommands = false;
    // The monitoring timers' period and the reconnect delays, in milliseconds.
    int PollPeriodMs = 3000;
    RetrySchedule Retries{};
};

// One unit of the configuration on a thread of its own, with a page of its own: it connects,
// polls as the page's monitoring timers do, publishes what it reads, reconnects a lost unit by
// itself and runs the commands sent to it. A unit that never answers holds up only its own
// thread.
class UnitWorker {
public:
    // Unit n of the configuration file; the page takes its settings from it here.
    UnitWorker(int n, const IniFile& file, AgentContext& context);
    UnitWorker(const UnitWorker&) = delete;
    UnitWorker& operator=(const UnitWorker&) = delete;
    ~UnitWorker();

    // The unit's topic level: its serial number as the configuration names it, else
    // "unit-<n>" counting from 1.
    const std::string& Name() const { return m_name; }
    void Start();
    // Asks the thread to close the unit's session and end; Join waits for it.
    void RequestStop();
    void Join();
    // A request from the unit's command topic; answered on its result topic.
    void Submit(const CommandRequest& request);

    // The most requests that wait for a unit; more are answered at once as refused.
    static constexpr std::size_t kMaxWaitingRequests = 32;

private:
    class Prompts;
    class LogView;
    class StopWaits;

    void Run();
    bool Connect();
    void Poll();
    void RunRequest(const CommandRequest& request);
    void Close();
    void PublishState();
    void PublishLine(const std::string& line);
    void Answer(const CommandResult& result);
    // Sleeps until then, running requests as they come; false when the agent is stopping.
    bool WaitUntil(std::chrono::steady_clock::time_point then);
    bool Stopping();

    AgentContext& m_context;
    std::string m_name;
    std::unique_ptr<Prompts> m_prompts;
    std::unique_ptr<LogView> m_view;
    std::unique_ptr<StopWaits> m_waits;
    SleepPause m_pause;
    IdleTimerFactory m_timers;
    CancellingDialogRunner m_dialogs;
    FixedNetworkAdapters m_adapters{{}};
    std::unique_ptr<CLumatrelDlg> m_page;

    std::string m_connection = "connecting";
    int m_attempt = 0;
    bool m_everConnected = false;
    std::optional<int> m_retryInSeconds;
    std::array<std::optional<bool>, 4> m_switched;
    std::optional<std::int32_t> m_errorCode;
    std::string m_lastState;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<CommandRequest> m_requests;
    bool m_stop = false;
    std::thread m_thread;
};
