#pragma once

// What the agent's tests run against: a mosquitto broker on a free loopback port with a
// configuration the test writes, mosquitto_sub and mosquitto_pub as an independent client,
// simulated units in this process, and the agent as the process it is (LUMATREL_AGENT_PATH).

#include "SimTcpServer.h"
#include "SimUnit.h"
#include "support/FileText.h"
#include "support/LocalServices.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace agent_rig {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// A guard against a test that went wrong, never a measure.
constexpr int kGuardMs = 30000;

// A TCP port on 127.0.0.1 that nothing listens on now; a test fails without one.
inline int FreePortOrFail() {
    const int port = ::FreePort();
    if (port == 0) {
        ADD_FAILURE() << "no free port";
    }
    return port;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A program with its standard output and error on one pipe, read line by line.
class Process {
public:
    explicit Process(std::vector<std::string> args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        // The stop signals are blocked in no child.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        if (::posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
            ADD_FAILURE() << "cannot start " << args[0];
            m_pid = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_fd = fds[0];
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        Kill(SIGKILL);
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    // Signals the process and waits for its end; its exit status, or -1 when killed.
    int Kill(int signal) {
        if (m_pid <= 0) {
            return m_exit;
        }
        ::kill(m_pid, signal);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_exit;
    }
    // Waits for the end without a signal.
    int Wait() {
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_exit;
    }

    // Reads lines until one satisfies match (returned) or the guard runs out (empty).
    std::string NextLine(const std::function<bool(const std::string&)>& match,
                         int guardMs = kGuardMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(guardMs);
        for (;;) {
            while (m_next < m_lines.size()) {
                const std::string& line = m_lines[m_next++];
                if (match(line)) {
                    return line;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0 || !ReadSome(static_cast<int>(left))) {
                return {};
            }
        }
    }
    pid_t Pid() const { return m_pid; }
    const std::vector<std::string>& Lines() const { return m_lines; }
    // The next NextLine looks at every line again from the first.
    void Rewind() { m_next = 0; }
    std::string Text() const {
        std::string all;
        for (const std::string& line : m_lines) {
            all += line + "\n";
        }
        return all;
    }
    // Takes in what has arrived within ms.
    void Drain(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0 || !ReadSome(static_cast<int>(left))) {
                return;
            }
        }
    }

private:
    bool ReadSome(int timeoutMs) {
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) <= 0) {
            return false;
        }
        char buffer[65536];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        m_partial.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
            m_lines.push_back(m_partial.substr(0, end));
            m_partial.erase(0, end + 1);
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    int m_exit = -1;
    std::string m_partial;
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
};

inline int RunToEnd(std::vector<std::string> args) {
    Process process(std::move(args));
    process.Drain(kGuardMs);
    return process.Wait();
}

// The broker, started by the test on a free loopback port and stopped with it.
struct BrokerOptions {
    std::string PasswordFile;
    std::string CaFile, CertFile, KeyFile;
    bool Persistence = false;
};

class Broker {
public:
    using Options = BrokerOptions;
    Broker(const TempFolder& folder, Options options = {})
        : m_options(std::move(options)), m_port(FreePortOrFail()) {
        std::string conf = "per_listener_settings false\n";
        if (::geteuid() == 0) {
            // Run as root, mosquitto would otherwise become another user who cannot read the
            // test's folder.
            conf += "user root\n";
        }
        conf += "listener " + std::to_string(m_port) + " 127.0.0.1\n";
        if (!m_options.PasswordFile.empty()) {
            conf += "allow_anonymous false\npassword_file " + m_options.PasswordFile + "\n";
        } else {
            conf += "allow_anonymous true\n";
        }
        if (!m_options.CertFile.empty()) {
            conf += "cafile " + m_options.CaFile + "\ncertfile " + m_options.CertFile +
                    "\nkeyfile " + m_options.KeyFile + "\n";
        }
        if (m_options.Persistence) {
            conf +=
                "persistence true\npersistence_location " + (folder.Path() / "").string() + "\n";
        }
        m_conf = folder.Path() / ("mosquitto-" + std::to_string(m_port) + ".conf");
        WriteFile(m_conf, conf);
        Start();
    }
    ~Broker() { Stop(); }

    int Port() const { return m_port; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(m_port); }

    void Start() {
        m_process = std::make_unique<Process>(
            std::vector<std::string>{ProgramPath("mosquitto"), "-c", m_conf.string()});
        const auto end = Clock::now() + std::chrono::milliseconds(kGuardMs);
        while (!Accepts(m_port) && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(Accepts(m_port)) << "the broker did not start:\n" << m_process->Text();
    }
    void Stop() {
        if (m_process) {
            m_process->Kill(SIGTERM);
            m_process.reset();
        }
    }

    // mosquitto_sub on the filter, printing "topic payload" lines, ready when returned: a
    // probe it was sent has come back.
    std::unique_ptr<Process> Subscribe(const std::string& filter,
                                       std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {
            ProgramPath("mosquitto_sub"), "-v", "-t", filter, "-t", "lumatrel-probe/#"};
        Connection(args);
        args.insert(args.end(), extra.begin(), extra.end());
        auto sub = std::make_unique<Process>(args);
        const std::string probe = "lumatrel-probe/" + std::to_string(++m_probes);
        const auto end = Clock::now() + std::chrono::milliseconds(kGuardMs);
        while (Clock::now() < end) {
            Publish(probe, "probe");
            if (!sub->NextLine([&](const std::string& line) { return line.rfind(probe, 0) == 0; },
                               200)
                     .empty()) {
                break;
            }
        }
        // What came before the probe (retained messages) is the test's to read.
        sub->Rewind();
        return sub;
    }
    // mosquitto_pub of one message, or of a file's content.
    void Publish(const std::string& topic, const std::string& message, bool fromFile = false,
                 bool retain = false) const {
        std::vector<std::string> args = {ProgramPath("mosquitto_pub"), "-t", topic, "-q", "1"};
        Connection(args);
        args.push_back(fromFile ? "-f" : "-m");
        args.push_back(message);
        if (retain) {
            args.push_back("-r");
        }
        EXPECT_EQ(RunToEnd(args), 0) << "mosquitto_pub " << topic;
    }
    // Adds what the command-line clients need to reach this broker.
    void Connection(std::vector<std::string>& args) const {
        args.insert(args.end(), {"-h", m_options.CertFile.empty() ? "127.0.0.1" : "localhost", "-p",
                                 std::to_string(m_port)});
        if (!ClientUser.empty()) {
            args.insert(args.end(), {"-u", ClientUser, "-P", ClientPassword});
        }
        if (!m_options.CaFile.empty()) {
            args.insert(args.end(), {"--cafile", m_options.CaFile});
        }
    }

    std::string ClientUser;
    std::string ClientPassword;

private:
    Options m_options;
    int m_port;
    std::filesystem::path m_conf;
    std::unique_ptr<Process> m_process;
    mutable int m_probes = 0;
};

// "topic payload" as mosquitto_sub -v prints it.
inline std::string TopicOf(const std::string& line) {
    return line.substr(0, line.find(' '));
}
inline json PayloadOf(const std::string& line) {
    const std::size_t space = line.find(' ');
    return json::parse(space == std::string::npos ? std::string() : line.substr(space + 1), nullptr,
                       false);
}
inline std::function<bool(const std::string&)> OnTopic(const std::string& topic) {
    return [topic](const std::string& line) { return TopicOf(line) == topic; };
}
// A state line of the unit with the connection given.
inline std::function<bool(const std::string&)> StateIs(const std::string& topic,
                                                       const std::string& connection) {
    return [topic, connection](const std::string& line) {
        return TopicOf(line) == topic && PayloadOf(line).value("connection", "") == connection;
    };
}

// A simulated unit on TCP, and its section of a configuration.
struct Unit {
    explicit Unit(const std::string& serial) : unit(Identity(serial)), server(unit) {}
    static SimIdentity Identity(const std::string& serial) {
        SimIdentity identity;
        identity.SerialNumber = serial;
        return identity;
    }
    SimUnit unit;
    SimTcpServer server;
};

// A configuration as the window saves it: one section per unit, by serial number and port.
inline std::string Configuration(const std::vector<std::pair<std::string, int>>& units) {
    std::string text =
        "[General]\r\nmodeView=0\r\nActualTab=0\r\nCount_RKM5=" + std::to_string(units.size()) +
        "\r\n\r\n";
    for (std::size_t n = 0; n < units.size(); ++n) {
        text += "[interface_Rkm5_" + std::to_string(n) +
                "]\r\nMonitorTemperature=On\r\nMonitorVoltage=On\r\nMonitorError=On\r\nSerNr=" +
                units[n].first +
                "\r\nUsedIf=TCP\r\nChannelAssignment=0\r\nOperatingMode=1\r\nIpAdr=127.0.0.1\r\n"
                "IpPort=" +
                std::to_string(units[n].second) + "\r\nmanualIp=1\r\n\r\n";
    }
    return text;
}

#ifdef LUMATREL_AGENT_PATH
// The agent on a configuration and a broker, its log in the test's folder; the window's tests
// use the broker alone.
class Agent {
public:
    Agent(const TempFolder& folder, const std::string& configuration, const std::string& broker,
          std::vector<std::string> extra = {}, const std::string& station = "st1")
        : m_log(folder.Path() / ("agent-" + std::to_string(++Count()) + ".log")) {
        const std::filesystem::path config =
            folder.Path() / ("agent-" + std::to_string(Count()) + ".ini");
        WriteFile(config, configuration);
        std::vector<std::string> args = {
            LUMATREL_AGENT_PATH, "--config", config.string(), "--broker",    broker,
            "--station",         station,    "--log",         m_log.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        m_process = std::make_unique<Process>(args);
    }
    int Stop(int signal = SIGTERM) { return m_process->Kill(signal); }
    std::string Log() const { return ReadFile(m_log); }
    // Waits until the log holds text.
    bool LogHas(const std::string& text, int guardMs = kGuardMs) const {
        const auto end = Clock::now() + std::chrono::milliseconds(guardMs);
        while (Log().find(text) == std::string::npos) {
            if (Clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    static int& Count() {
        static int count = 0;
        return count;
    }
    std::filesystem::path m_log;
    std::unique_ptr<Process> m_process;
};

#endif

} // namespace agent_rig
