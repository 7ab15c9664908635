// lumatrel-agent at scale: one agent with many simulated units, all monitored, published to a
// mosquitto broker on loopback and read back by a subscriber in this process. Prints the time
// from a poll's start to its reading at the subscriber (median and 99th percentile; the poll's
// three exchanges are inside it, so it bounds the time from the unit's reply), the agent's CPU
// share of one core and its resident memory; then, with one of 20 units silent, the largest
// gap between two readings of a live unit.
// Last, a plant of 50 stations with 20 units each on one broker, the stations as agent
// processes: the messages per second, the agents' and the broker's CPU, and the readings that
// did not arrive.
// LUMATREL_BENCH_PLANT_STATIONS sets the number of stations (50 by default);
// LUMATREL_BENCH_AGENT_SECONDS sets how long each run measures (60 by default),
// LUMATREL_BENCH_PLANT_SECONDS the plant's (as long as the others unless given; 600 for the
// sustained run).

#include "BenchUtil.h"
#include "SimTcpServer.h"
#include "SimUnit.h"
#include "readings/ReadingsCsv.h"
#include "support/LocalServices.h"
#include "support/TempFolder.h"
#include "telemetry/MosquittoSession.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "2026-12-13T15:18:55.541Z" as milliseconds since the epoch.
std::int64_t ParseUtc(const std::string& text) {
    std::tm tm{};
    int ms = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &ms) != 7) {
        return 0;
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<std::int64_t>(::timegm(&tm)) * 1000 + ms;
}

pid_t Spawn(std::vector<std::string> args, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "bench_agent: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// User and system CPU time of a process in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Run {
    std::vector<double> LatencyMs;
    std::map<std::string, std::vector<std::int64_t>> TimesByUnit;
    // The agents' CPU time together and the broker's, in percent of one core.
    double CpuPercent = 0;
    double BrokerCpuPercent = 0;
    // The largest agent's resident memory.
    double ResidentMb = 0;
    double Seconds = 0;
};

// Readings of a unit that did not arrive: beyond the first, every gap of more than a period
// and a half between two readings counts the polls missing in it.
std::size_t MissingReadings(const Run& run) {
    std::size_t missing = 0;
    for (const auto& [topic, times] : run.TimesByUnit) {
        for (std::size_t i = 1; i < times.size(); ++i) {
            const std::int64_t gap = times[i] - times[i - 1];
            if (gap > 4500) {
                missing += static_cast<std::size_t>((gap + 1500) / 3000 - 1);
            }
        }
    }
    return missing;
}

Run Measure(const std::filesystem::path& folder, int stations, int units, int silent, int seconds) {
    const int brokerPort = FreePort();
    const std::string conf = (folder / "broker.conf").string();
    std::ofstream(conf) << (::geteuid() == 0 ? "user root\n" : "") << "listener " << brokerPort
                        << " 127.0.0.1\nallow_anonymous true\n";
    const pid_t broker =
        Spawn({ProgramPath("mosquitto"), "-c", conf}, (folder / "broker.log").string());
    while (!Accepts(brokerPort)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The subscriber connects before the simulated units open their thousands of descriptors:
    // libmosquitto waits with select(), which takes descriptors below 1024 only.
    Run run;
    std::mutex mutex;
    bool measuring = false;
    BrokerSettings settings;
    settings.Address = BrokerAddress{"127.0.0.1", brokerPort, false};
    settings.ClientId = "bench-subscriber";
    settings.StatusTopic = "bench/subscriber";
    BrokerHandlers handlers;
    handlers.Message = [&](const std::string& topic, const std::string& payload) {
        const std::int64_t now = NowMs();
        const auto body = nlohmann::json::parse(payload, nullptr, false);
        if (!body.is_object() || !body.contains("time")) {
            return;
        }
        const std::int64_t time = ParseUtc(body["time"].get<std::string>());
        std::lock_guard<std::mutex> lock(mutex);
        if (measuring) {
            run.LatencyMs.push_back(static_cast<double>(now - time));
            run.TimesByUnit[topic].push_back(time);
        }
    };
    MosquittoSession subscriber(settings, handlers);
    subscriber.Subscribe("lumatrel/+/+/readings");
    subscriber.Start();
    while (!subscriber.Connected()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::unique_ptr<SimUnit>> sims;
    std::vector<std::unique_ptr<SimTcpServer>> servers;
    std::vector<std::string> configPaths;
    for (int station = 0; station < stations; ++station) {
        std::string config = "[General]\r\nCount_RKM5=" + std::to_string(units) + "\r\n";
        for (int n = 0; n < units; ++n) {
            SimIdentity identity;
            identity.SerialNumber = std::to_string(40001 + n);
            sims.push_back(std::make_unique<SimUnit>(identity));
            servers.push_back(std::make_unique<SimTcpServer>(*sims.back()));
            config += "[interface_Rkm5_" + std::to_string(n) +
                      "]\r\nSerNr=" + identity.SerialNumber +
                      "\r\nUsedIf=TCP\r\nIpAdr=127.0.0.1\r\nIpPort=" +
                      std::to_string(servers.back()->Port()) + "\r\nmanualIp=1\r\n";
        }
        configPaths.push_back((folder / ("station" + std::to_string(station) + ".ini")).string());
        std::ofstream(configPaths.back(), std::ios::binary) << config;
    }

    std::vector<pid_t> agents;
    for (int station = 0; station < stations; ++station) {
        const std::string name = "station" + std::to_string(station);
        agents.push_back(
            Spawn({LUMATREL_AGENT_PATH, "--config", configPaths[static_cast<std::size_t>(station)],
                   "--broker", "mqtt://127.0.0.1:" + std::to_string(brokerPort), "--station", name,
                   "--log", (folder / (name + ".log")).string()},
                  (folder / (name + ".out")).string()));
    }
    std::fprintf(stderr, "bench_agent: %d agents with %d units each started\n", stations, units);
    // Connecting takes its time; the measure begins when it is over.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    for (int n = 0; n < silent; ++n) {
        SimFaults faults;
        faults.Silent = true;
        sims[static_cast<std::size_t>(n)]->SetFaults(faults);
    }
    double cpuBefore = 0;
    for (const pid_t agent : agents) {
        cpuBefore += CpuSeconds(agent);
    }
    const double brokerCpuBefore = CpuSeconds(broker);
    const auto start = Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex);
        measuring = true;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    {
        std::lock_guard<std::mutex> lock(mutex);
        measuring = false;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double cpuAfter = 0;
    for (const pid_t agent : agents) {
        cpuAfter += CpuSeconds(agent);
        run.ResidentMb = std::max(run.ResidentMb, ResidentMb(std::to_string(agent)));
    }
    run.CpuPercent = 100.0 * (cpuAfter - cpuBefore) / wall;
    run.BrokerCpuPercent = 100.0 * (CpuSeconds(broker) - brokerCpuBefore) / wall;
    run.Seconds = wall;
    for (const pid_t agent : agents) {
        Stop(agent);
    }
    subscriber.Stop(std::chrono::milliseconds(0));
    Stop(broker);
    return run;
}

double Percentile(std::vector<double> samples, double p) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
    return samples[index];
}

} // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    // Each line goes out as it is printed, so that a long run shows what it measured so far.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* env = std::getenv("LUMATREL_BENCH_AGENT_SECONDS");
    const int seconds = env != nullptr ? std::max(10, std::atoi(env)) : 60;
    const TempFolder scratch("lumatrel-bench-agent");
    const std::filesystem::path& folder = scratch.Path();

    std::filesystem::create_directories(folder / "100");
    const Run plant = Measure(folder / "100", 1, 100, 0, seconds);
    PrintBench("agent_100_units_reading_latency_p50", Percentile(plant.LatencyMs, 0.5), "ms");
    PrintBench("agent_100_units_reading_latency_p99", Percentile(plant.LatencyMs, 0.99), "ms");
    PrintBench("agent_100_units_cpu", plant.CpuPercent, "percent_of_one_core");
    PrintBench("agent_100_units_rss", plant.ResidentMb, "MB");
    PrintBench("agent_100_units_readings_per_second",
               static_cast<double>(plant.LatencyMs.size()) / seconds, "messages/s");

    std::filesystem::create_directories(folder / "silent");
    const Run silent = Measure(folder / "silent", 1, 20, 1, seconds);
    double largestGap = 0;
    for (const auto& [topic, times] : silent.TimesByUnit) {
        for (std::size_t i = 1; i < times.size(); ++i) {
            largestGap = std::max(largestGap, static_cast<double>(times[i] - times[i - 1]));
        }
    }
    PrintBench("agent_20_units_1_silent_largest_live_gap", largestGap, "ms");

    // A plant: 50 stations of 20 units on one broker, the stations as processes.
    const char* plantEnv = std::getenv("LUMATREL_BENCH_PLANT_SECONDS");
    const int plantSeconds = plantEnv != nullptr ? std::max(10, std::atoi(plantEnv)) : seconds;
    // Every simulated unit holds a listener and a session.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    std::filesystem::create_directories(folder / "plant");
    const char* stationsEnv = std::getenv("LUMATREL_BENCH_PLANT_STATIONS");
    const int stations = stationsEnv != nullptr ? std::max(1, std::atoi(stationsEnv)) : 50;
    const Run whole = Measure(folder / "plant", stations, 20, 0, plantSeconds);
    std::size_t units = whole.TimesByUnit.size();
    PrintBench("plant_50x20_units_publishing", static_cast<double>(units), "units");
    PrintBench("plant_50x20_messages_per_second",
               static_cast<double>(whole.LatencyMs.size()) / whole.Seconds, "messages/s");
    PrintBench("plant_50x20_agents_cpu", whole.CpuPercent, "percent_of_one_core");
    PrintBench("plant_50x20_broker_cpu", whole.BrokerCpuPercent, "percent_of_one_core");
    PrintBench("plant_50x20_reading_latency_p99", Percentile(whole.LatencyMs, 0.99), "ms");
    PrintBench("plant_50x20_missing_readings", static_cast<double>(MissingReadings(whole)),
               "readings");
    return 0;
}
