/*
 * Runs a loopback peer that accepts one connection and answers slowly. It sends a login prompt and
 * takes any two lines as user name and password. Afterwards it records each STX-framed command.
 * After each command it starts trickling: every m_intervalMs with nothing received, it sends one
 * line, first the special line shown in Run, then "more". A wake pipe lets the destructor stop the
 * thread from any of its polls. Commands are copied out under m_mutex while Run appends.
 */
#include "support/TricklingPeer.h"

#include "support/ScriptedPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// True only when all of text went out in one send; MSG_NOSIGNAL turns a closed peer into an error
// instead of SIGPIPE.
bool SendAll(int fd, const std::string& text) {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

} // namespace

// A backlog of 1 suffices, since Run accepts only one connection.
TricklingPeer::TricklingPeer(int intervalMs) : m_intervalMs(intervalMs) {
    m_listen = ListenOnLoopback(m_port, 1);
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        ::close(m_listen);
        throw std::runtime_error("trickling peer: no wake pipe");
    }
    m_thread = std::thread([this] { Run(); });
}

TricklingPeer::~TricklingPeer() {
    const char stop = 's';
    (void)::write(m_wake[1], &stop, 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::vector<std::string> TricklingPeer::Commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

void TricklingPeer::Run() {
    pollfd listening[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // Waits without a time limit for either a connection or the stop byte.
    if (::poll(listening, 2, -1) <= 0 || listening[1].revents != 0) {
        return;
    }
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    enum class Step { User, Password, Commands } step = Step::User;
    SendAll(fd, "Login as 'u' password 'p': ");
    std::string pending;
    bool trickling = false;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // The timeout applies only while trickling, so ready == 0 means a whole interval passed
        // with nothing received.
        const int ready = ::poll(fds, 2, trickling ? m_intervalMs : -1);
        if (ready < 0 || fds[1].revents != 0) {
            break;
        }
        if (ready == 0) {
            // The counter restarts with each command, so the first line after every command is the
            // special one.
            const char* line = m_linesSent == 0 ? "\x02te 25-24\r\n" : "more\r\n";
            if (!SendAll(fd, line)) {
                break;
            }
            ++m_linesSent;
            continue;
        }
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        bool quit = false;
        // The first two complete lines advance the login whatever they contain; later lines are
        // checked in the order below.
        for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            if (step == Step::User) {
                step = Step::Password;
                SendAll(fd, "Password: ");
            } else if (step == Step::Password) {
                step = Step::Commands;
                SendAll(fd, "\r\nWelcome\r\n>>");
            } else if (line == "q") {
                SendAll(fd, "bye\r\n");
                quit = true;
            } else if (!line.empty() && line[0] == '\x02') {
                line.erase(0, 1);
                if (!line.empty() && line.back() == '\x03') {
                    line.pop_back();
                }
                {
                    std::lock_guard lock(m_mutex);
                    m_commands.push_back(line);
                }
                trickling = true;
                m_linesSent = 0;
            }
        }
        if (quit) {
            break;
        }
    }
    ::close(fd);
}
