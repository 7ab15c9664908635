#pragma once

// Runs lumatrel-cli as the process it is and collects what it printed, at its end or as it
// comes. For the integration tests only: LUMATREL_CLI_PATH names the program built beside
// them.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

struct CliRun {
    int Exit = -1;
    std::string Out;
    std::string Err;

    std::vector<std::string> OutLines() const {
        std::vector<std::string> lines;
        std::istringstream in(Out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    bool Printed(const std::string& line) const {
        const std::vector<std::string> lines = OutLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// lumatrel-cli as a running process: what it prints is read as it comes, so that a test can
// act (send a signal) at a chosen point of the run.
class CliProcess {
public:
    // The program with args, its environment this process's plus the NAME=VALUE texts given.
    CliProcess(const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {}) {
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<std::string> storage = {LUMATREL_CLI_PATH};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& s : storage) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> envStorage = environment;
        std::vector<char*> envp;
        for (std::string& s : envStorage) {
            envp.push_back(s.data());
        }
        for (char** e = environ; *e != nullptr; ++e) {
            envp.push_back(*e);
        }
        envp.push_back(nullptr);
        const int spawned =
            ::posix_spawn(&m_pid, LUMATREL_CLI_PATH, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_fds[0] = out[0];
        m_fds[1] = err[0];
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << LUMATREL_CLI_PATH;
            m_pid = -1;
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    ~CliProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Finish();
        }
        for (int& fd : m_fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // Reads what the program prints until ready(out, err) holds or it has closed both
    // streams; guardMs bounds a test that went wrong, it is no measure. True when ready.
    bool ReadUntil(const std::function<bool(const std::string&, const std::string&)>& ready,
                   int guardMs = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
        while (!ready(m_run.Out, m_run.Err)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || !ReadSome(static_cast<int>(left))) {
                return ready(m_run.Out, m_run.Err);
            }
        }
        return true;
    }
    void Signal(int signal) {
        if (m_pid > 0) {
            ::kill(m_pid, signal);
        }
    }
    // Reads everything up to the end and waits for the program to exit.
    const CliRun& Finish() {
        while (ReadSome(-1)) {
        }
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
        }
        return m_run;
    }

private:
    // False once both streams are closed or nothing came within timeoutMs.
    bool ReadSome(int timeoutMs) {
        pollfd fds[2] = {{m_fds[0], POLLIN, 0}, {m_fds[1], POLLIN, 0}};
        if (m_fds[0] < 0 && m_fds[1] < 0) {
            return false;
        }
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready <= 0) {
            return false;
        }
        std::string* sinks[2] = {&m_run.Out, &m_run.Err};
        for (int i = 0; i < 2; ++i) {
            if (m_fds[i] >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[4096];
                const ssize_t n = ::read(m_fds[i], buffer, sizeof buffer);
                if (n <= 0) {
                    ::close(m_fds[i]);
                    m_fds[i] = -1;
                } else {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_fds[2] = {-1, -1};
    CliRun m_run;
};

// Runs the program to its end.
inline CliRun RunCli(const std::vector<std::string>& args,
                     const std::vector<std::string>& environment = {}) {
    CliProcess process(args, environment);
    return process.Finish();
}
