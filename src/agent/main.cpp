// lumatrel-agent: a station's RKM5 units kept connected and watched without a display, their
// state, readings and log published to an MQTT broker, and commands taken from it when
// allowed.

#include "agent/AgentLog.h"
#include "agent/UnitWorker.h"
#include "platform/FormatSystemError.h"
#include "platform/IniFile.h"
#include "telemetry/CommandRequest.h"
#include "telemetry/MosquittoSession.h"
#include "telemetry/Topics.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

// Printed to standard output for --help, and to standard error after the message of any
// UsageError.
const char* const kUsage =
    R"(Usage: lumatrel-agent --config FILE --broker mqtt://HOST[:PORT] | mqtts://HOST[:PORT]
                      [--station NAME] [--username NAME --password-file FILE]
                      [--ca-file FILE] [--allow-commands] [--off-at-exit] [--log FILE|-]
       lumatrel-agent --help

Loads a Lumatrel configuration (the INI file the window saves), connects every unit in it,
polls each as the window's monitoring does ("TE", "VT" and "ER" every 3000 ms, as the unit's
monitoring switches say) and publishes to the broker under lumatrel/<station>/:
  status                  "online" (retained); "offline" as the will and at a stop
  <unit>/state            the unit's state, retained, on every change
  <unit>/readings         one message per poll (QoS 1), kept while the broker is away
  <unit>/log              the unit's log lines as they are written
  <unit>/cmd, cmd/result  requests and their answers, with --allow-commands only
<unit> is the unit's serial number as the configuration names it, else unit-<n>. A lost
unit is tried again after 1, 2, 5, 10 and 30 s, then every 30 s. Runs until SIGTERM or
SIGINT; then each session is closed ("q") and the lights are left as they are, unless
--off-at-exit switches them off first as the window does.

  --config FILE          the configuration to load
  --broker URL           mqtt://HOST[:PORT] (port 1883) or mqtts://HOST[:PORT] (TLS, 8883)
  --station NAME         the station's topic level; the host name unless given
  --username NAME        the name the broker is logged in to with
  --password-file FILE   the password, the file's first line (never on the command line)
  --ca-file FILE         the CA certificates a TLS broker is checked against
  --allow-commands       take requests from <unit>/cmd
  --off-at-exit          switch every unit's LEDs off before its session is closed
  --log FILE|-           where the agent's log goes (appended to FILE); "-", the default,
                         is standard output
  --help                 show this text

Exit status: 0 stopped by a signal; 1 the configuration, the password file or the log could
not be read or written; 2 wrong usage.
)";

// The most units one agent runs; a configuration holding more loads this many. Each unit holds a
// descriptor, and libmosquitto waits with select(), which takes descriptors below 1024 only.
constexpr int kMaxAgentUnits = 500;

// Thrown by ParseOptions and by Run for a malformed broker URL; main catches it, prints the text
// and the usage, and exits with status 2.
struct UsageError {
    std::string Text;
};

// A Station left unset makes Run use the host name; Log "-" means standard output.
struct Options {
    std::string Config;
    std::string Broker;
    std::optional<std::string> Station;
    std::string Username;
    std::optional<std::string> PasswordFile;
    std::string CaFile;
    bool AllowCommands = false;
    bool OffAtExit = false;
    std::string Log = "-";
};

// Walks argv once, so a later option overwrites an earlier one of the same name. The checks that
// need the whole command line (config, broker, username with password file) run only after the
// loop.
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument whatever it looks like, moving the shared i past it. For
        // example, "--config --broker" makes "--broker" the configuration path, and the check
        // after the loop then reports --broker as missing.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw UsageError{arg + " needs a value"};
            }
            return argv[++i];
        };
        if (arg == "--config") {
            options.Config = value();
        } else if (arg == "--broker") {
            options.Broker = value();
        } else if (arg == "--station") {
            options.Station = value();
            if (options.Station->empty()) {
                throw UsageError{"--station: no name given"};
            }
        } else if (arg == "--username") {
            options.Username = value();
        } else if (arg == "--password-file") {
            options.PasswordFile = value();
        } else if (arg == "--ca-file") {
            options.CaFile = value();
        } else if (arg == "--allow-commands") {
            options.AllowCommands = true;
        } else if (arg == "--off-at-exit") {
            options.OffAtExit = true;
        } else if (arg == "--log") {
            options.Log = value();
        } else if (arg == "--password") {
            throw UsageError{"a password is never given on the command line: use --password-file"};
        } else {
            throw UsageError{"unknown option: " + arg};
        }
    }
    if (options.Config.empty()) {
        throw UsageError{"--config is missing"};
    }
    if (options.Broker.empty()) {
        throw UsageError{"--broker is missing"};
    }
    // A username without a password file is accepted and the password stays empty; the reverse has
    // no name to log in with.
    if (options.PasswordFile && options.Username.empty()) {
        throw UsageError{"--password-file belongs to --username"};
    }
    return options;
}

// The password file's first line, without its line end; none with error set.
std::optional<std::string> ReadPassword(const std::string& path, std::string& error) {
    // Opened in binary mode, so a CRLF file keeps its '\r', which is stripped below:
    // "secret\r\nmore" gives "secret". An empty first line is an error even when later lines hold
    // text.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "Cannot read " + path + ": " + FormatSystemError(errno);
        return std::nullopt;
    }
    std::string line;
    std::getline(file, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.empty()) {
        error = "no password in " + path;
        return std::nullopt;
    }
    return line;
}

// Steps run in a fixed order: open the log, check the broker URL and password, load the
// configuration, build the session and the workers, start them, wait for a stop signal, then stop
// the workers before the session. Returns 1 for anything that could not be read or written.
int Run(const Options& options) {
    std::FILE* logFile = stdout;
    if (options.Log != "-") {
        // Appended, never truncated. The failure goes to standard error because there is no log to
        // write it to yet.
        logFile = std::fopen(options.Log.c_str(), "ab");
        if (logFile == nullptr) {
            std::fprintf(stderr, "lumatrel-agent: Cannot write %s: %s\n", options.Log.c_str(),
                         FormatSystemError(errno).c_str());
            return 1;
        }
    }
    AgentLog log(logFile, options.Log != "-");

    std::string error;
    const std::optional<BrokerAddress> address = ParseBrokerUrl(options.Broker, error);
    if (!address) {
        // Reaches main as wrong usage (status 2), not as status 1.
        throw UsageError{error};
    }
    std::string password;
    if (options.PasswordFile) {
        const std::optional<std::string> read = ReadPassword(*options.PasswordFile, error);
        if (!read) {
            log.Write("agent: " + error);
            return 1;
        }
        password = *read;
    }

    // A file that is not there would load as an empty image, and that as one default unit.
    if (!std::ifstream(options.Config, std::ios::binary)) {
        // The errno here is the one left by the failed open in the condition above.
        log.Write("agent: configuration could not be read: " + options.Config + ": " +
                  FormatSystemError(errno));
        return 1;
    }
    IniFile file;
    if (!file.Load(options.Config)) {
        log.Write("agent: configuration could not be read: " + options.Config + ": " +
                  file.LastError());
        return 1;
    }
    if (!file.HasSection("General")) {
        log.Write("agent: no configuration found in " + options.Config);
        return 1;
    }
    std::string refusal;
    // Default 1, range 0 to INT32_MAX. A refusal is only logged; the run goes on with whatever
    // count ReadInt returned.
    int count = file.ReadInt("General", "Count_RKM5", 1, 0,
                             std::numeric_limits<std::int32_t>::max(), refusal);
    if (!refusal.empty()) {
        log.Write("agent: " + refusal);
    }
    // With 800 units configured, this logs the cut and runs units 0 to 499 only.
    if (count > kMaxAgentUnits) {
        log.Write("agent: the configuration holds " + std::to_string(count) +
                  " RKM5 units, only the first " + std::to_string(kMaxAgentUnits) + " are loaded");
        count = kMaxAgentUnits;
    }
    // Zero or fewer units ends the run with status 1 before any broker connection is made.
    if (count <= 0) {
        log.Write("agent: no unit in " + options.Config);
        return 1;
    }

    const StationTopics topics(options.Station ? *options.Station : HostName());
    BrokerSettings settings;
    settings.Address = *address;
    // For example, station "lab" gives client id "lumatrel-agent-lab".
    settings.ClientId = "lumatrel-agent-" + topics.Station();
    settings.Username = options.Username;
    settings.Password = password;
    settings.CaFile = options.CaFile;
    settings.StatusTopic = topics.Status();

    // Maps each unit's name to its worker. The mutex guards the handler's lookups against the
    // inserts in the worker loop below.
    std::map<std::string, UnitWorker*> byName;
    std::mutex byNameMutex;
    std::unique_ptr<MosquittoSession> session;
    BrokerHandlers handlers;
    handlers.Log = [&log](const std::string& line) { log.Write("agent: " + line); };
    // Runs for each received message. Anything that is not a command topic is ignored. A valid
    // request for a known unit goes to that worker, and no result is published here. An unknown
    // unit or an unparsable request is logged and answered at once on the unit's cmd/result topic
    // (QoS 1, not retained).
    handlers.Message = [&](const std::string& topic, const std::string& payload) {
        const std::string unit = topics.UnitOfCommandTopic(topic);
        if (unit.empty()) {
            return;
        }
        const auto parsed = ParseCommandRequest(payload);
        UnitWorker* worker = nullptr;
        {
            std::lock_guard<std::mutex> lock(byNameMutex);
            const auto it = byName.find(unit);
            worker = it == byName.end() ? nullptr : it->second;
        }
        CommandResult result;
        if (const auto* request = std::get_if<CommandRequest>(&parsed)) {
            if (worker != nullptr) {
                worker->Submit(*request);
                return;
            }
            result.Id = request->Id;
            result.Op = request->Op;
            result.Error = "no unit " + unit + " at this station";
        } else {
            const RequestError& refused = std::get<RequestError>(parsed);
            result.Id = refused.Id;
            result.Op = refused.Op;
            result.Error = refused.Error;
        }
        result.TimeMs = SystemUtcMilliseconds();
        log.Write("agent: request to " + unit + " refused: " + result.Error);
        // Reads session through the captured unique_ptr, which is filled in on the line below
        // before the session exists to deliver anything.
        session->PublishEvent(
            OutboundMessage{topics.CommandResult(unit), CommandResultPayload(result), 1, false});
    };
    session = std::make_unique<MosquittoSession>(settings, handlers);

    // Shared by every worker through references to session, log and topics; all of these outlive
    // the workers, which are cleared before Run returns.
    AgentContext context{*session, log, topics};
    context.OffAtExit = options.OffAtExit;
    context.AllowCommands = options.AllowCommands;
    std::vector<std::unique_ptr<UnitWorker>> workers;
    for (int n = 0; n < count; ++n) {
        auto worker = std::make_unique<UnitWorker>(n, file, context);
        std::string name = worker->Name();
        // The first unit to claim a name keeps it. If units 1 and 3 name the same serial, the
        // message says "unit 3" and that worker is destroyed at the end of this iteration.
        if (byName.count(name) != 0) {
            log.Write("agent: unit " + std::to_string(n + 1) + " names serial number " + name +
                      " as an earlier unit does; it is not run");
            continue;
        }
        byName[name] = worker.get();
        workers.push_back(std::move(worker));
    }
    // Without this subscription the handler receives no command topics, so --allow-commands gates
    // requests here as well as through the context.
    if (options.AllowCommands) {
        session->Subscribe(topics.CommandFilter());
    }
    log.Write("agent: station " + topics.Station() + ", " + std::to_string(workers.size()) +
              " units, broker " + options.Broker +
              (options.AllowCommands ? ", commands allowed" : ""));
    // The session starts first, then each worker in configuration order.
    session->Start();
    for (auto& worker : workers) {
        worker->Start();
    }

    sigset_t stopSignals;
    ::sigemptyset(&stopSignals);
    ::sigaddset(&stopSignals, SIGINT);
    ::sigaddset(&stopSignals, SIGTERM);
    int signal = 0;
    // SIGINT and SIGTERM are blocked in main before any thread exists, so only this call receives
    // them. A failing sigwait is simply retried.
    while (::sigwait(&stopSignals, &signal) != 0) {
    }
    log.Write("agent: stopping on signal " + std::to_string(signal) +
              (options.OffAtExit ? ", the LEDs switched off" : ", the LEDs left as they are"));
    // Every worker is asked to stop before any is joined, so they wind down together rather than
    // one after another.
    for (auto& worker : workers) {
        worker->RequestStop();
    }
    for (auto& worker : workers) {
        worker->Join();
    }
    // Stopped only after every worker has joined, with at most 5 s allowed.
    session->Stop(std::chrono::seconds(5));
    // No request reaches a worker from here on: the session's thread has ended.
    workers.clear();
    log.Write("agent: stopped");
    return 0;
}

} // namespace

// SIGPIPE is ignored so a write to a closed socket fails instead of ending the process. The stop
// signals are blocked here, before Run starts any thread, so every thread inherits the blocked
// mask.
int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    // Every thread leaves the stop signals to the main thread's sigwait.
    sigset_t stopSignals;
    ::sigemptyset(&stopSignals);
    ::sigaddset(&stopSignals, SIGINT);
    ::sigaddset(&stopSignals, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        // --help wins wherever it appears, even as an option's value: "--station --help" shows the
        // help text.
        for (int i = 1; i < argc; ++i) {
            if (std::string_view(argv[i]) == "--help") {
                std::fputs(kUsage, stdout);
                return 0;
            }
        }
        return Run(ParseOptions(argc, argv));
    } catch (const UsageError& error) {
        // The reason comes first, then the full usage text, both on standard error.
        std::fprintf(stderr, "lumatrel-agent: %s\n%s", error.Text.c_str(), kUsage);
        return 2;
    }
}
