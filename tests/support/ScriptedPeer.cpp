/*
 * Implements a loopback TCP peer that plays a test's script. The constructor binds a listening
 * socket and starts Run on a thread. Run accepts one connection, carries out the steps in order,
 * then reads lines until "q", a failed read or a Close/Reset step. Received lines are appended
 * under m_mutex, so Lines can copy them from the test thread while Run is still going. Hold steps
 * wait on m_releasedChanged until Release sets m_released. The destructor joins through Join,
 * which releases first, and only then closes the listener. Every wait is bounded by kWaitMs.
 */
#include "support/ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

// The address is zeroed, so port 0 lets the kernel pick a free port; getsockname then reads the
// chosen port back into sa.
int ListenOnLoopback(std::uint16_t& port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    // SO_REUSEADDR lets the address be bound again while earlier connections on it still linger in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen failed");
    }
    // sin_port is in network byte order; ntohs turns it into the host-order number callers use.
    port = ntohs(sa.sin_port);
    return fd;
}

namespace {

// Everything a peer waits for is bounded, so a broken test cannot hang the suite.
constexpr int kWaitMs = 15000;

} // namespace

// Each prompt is followed by ExpectLine, so the peer waits for the user name and password lines;
// their text is recorded but not checked.
std::vector<ScriptedPeer::Step> ScriptedPeer::Login() {
    return {Send("Login as 'u' password 'p': "), ExpectLine(), Send("Password: "), ExpectLine(),
            Send("\r\nWelcome\r\n>>")};
}

ScriptedPeer::ScriptedPeer(std::vector<Step> steps, bool answerQuit)
    : m_steps(std::move(steps)), m_answerQuit(answerQuit) {
    // The listener exists before the thread starts, so Port() is valid as soon as construction
    // returns.
    m_listen = ListenOnLoopback(m_port);
    m_thread = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
    // The thread must end before m_listen is closed, because Run polls and accepts on it.
    Join();
    if (m_listen >= 0) {
        ::close(m_listen);
    }
}

void ScriptedPeer::Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_releasedChanged.notify_all();
}

// Releasing first wakes a thread blocked in a Hold step, instead of leaving it to wait out
// kWaitMs.
void ScriptedPeer::Join() {
    Release();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::vector<std::string> ScriptedPeer::Lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

// Hands out one CRLF-terminated line from m_pending and reads only when no whole line is buffered;
// bytes past it stay for the next call. For example, pending "a\r\nb" yields "a" and keeps "b".
bool ScriptedPeer::ReadLine(int fd, std::string& line) {
    // One deadline covers every recv in this call, so a trickle of bytes without CR LF still ends
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
        const auto end = m_pending.find("\r\n");
        if (end != std::string::npos) {
            line = m_pending.substr(0, end);
            m_pending.erase(0, end + 2);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd pfd{fd, POLLIN, 0};
        // A timeout makes poll return 0, so an expired deadline, a timeout and a poll error all
        // end the read with false.
        if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0) {
            return false;
        }
        char buf[512];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return false;
        }
        m_pending.append(buf, static_cast<size_t>(n));
    }
}

void ScriptedPeer::Run() {
    pollfd lp{m_listen, POLLIN, 0};
    // With no connection within kWaitMs, the thread simply ends.
    if (::poll(&lp, 1, kWaitMs) <= 0) {
        return;
    }
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    bool open = true;
    for (const Step& step : m_steps) {
        if (step.What == Step::Send) {
            ::send(fd, step.Data.data(), step.Data.size(), MSG_NOSIGNAL);
        } else if (step.What == Step::ExpectLine) {
            std::string line;
            // A failed read ends the script but leaves open true, so the closing read loop below
            // still runs.
            if (!ReadLine(fd, line)) {
                break;
            }
        } else if (step.What == Step::Pause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(step.Ms));
        } else if (step.What == Step::NoDelay) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        } else if (step.What == Step::Hold) {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The predicate returns at once if Release already ran; after kWaitMs the script goes
            // on unreleased.
            m_releasedChanged.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                       [this] { return m_released; });
        } else {
            if (step.What == Step::Reset) {
                // A linger of {on, 0 seconds} makes the close below send RST instead of an orderly
                // FIN.
                const linger abort{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            open = false;
            break;
        }
    }
    std::string line;
    // Any line other than "q" is only recorded by ReadLine; a timeout or end of stream also ends
    // the loop.
    while (open && ReadLine(fd, line)) {
        if (line == "q") {
            if (m_answerQuit) {
                ::send(fd, "bye\r\n", 5, MSG_NOSIGNAL);
            }
            break;
        }
    }
    ::close(fd);
}

// Nothing listens on the port once this returns, but it is only known to be free at the moment of
// the bind.
std::uint16_t UnusedLoopbackPort() {
    std::uint16_t port = 0;
    const int fd = ListenOnLoopback(port);
    ::close(fd);
    return port;
}
