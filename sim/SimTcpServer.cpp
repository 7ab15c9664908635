/*
 * Serves one simulated unit over TCP on a loopback address. The constructor binds and listens,
 * then one thread in Run accepts a single connection at a time and hands it to Serve. Serve runs
 * the login exchange and then answers each command frame with the unit's reply, shaped by the
 * unit's current faults. A pipe carries the stop signal: Stop writes one byte to it, and every
 * blocking poll in Run, ReadInput, SendLocked and Pause also watches its read end, so the thread
 * leaves whatever it waits on. m_sendMutex serialises all writes and guards m_sessionFd for
 * Inject, while m_mutex guards the recorded login and the quit count.
 */
#include "SimTcpServer.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "SimFrames.h"
#include "SimUnit.h"

namespace {

// Reads errno only when it throws, so it must be called straight after the failing call, before
// anything else can overwrite errno.
[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Keeps the listener non-blocking, so accept4 in Run fails rather than hangs when a connection
// that poll reported is gone by the time it is accepted.
void SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ThrowErrno("fcntl");
    }
}

// Only UserAndPassword puts the identity's credentials into the prompt. The return after the
// switch covers a value outside the four named ones.
std::string LoginPrompt(SimPrompt prompt, const SimIdentity& identity) {
    switch (prompt) {
    case SimPrompt::UserAndPassword:
        return "Login as '" + identity.User + "' password '" + identity.Password + "': ";
    case SimPrompt::SingleName:
        return "Welcome to RKM5\r\nlogin as 'admin': ";
    case SimPrompt::Empty:
        return ": ";
    case SimPrompt::NoQuotes:
        return "login: ";
    }
    return ": ";
}

} // namespace

SimTcpServer::SimTcpServer(SimUnit& unit, std::uint16_t port, std::uint32_t loopbackAddress)
    : m_unit(unit) {
    if ((loopbackAddress >> 24) != 127) {
        throw std::invalid_argument("SimTcpServer serves loopback addresses only");
    }
    // These guards close the pipe and the socket if a step below throws, since no destructor runs
    // for a constructor that fails.
    SimFd wakeRead;
    SimFd wakeWrite;
    SimFd listener;
    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ThrowErrno("pipe2");
    }
    wakeRead.Reset(pipeFds[0]);
    wakeWrite.Reset(pipeFds[1]);

    listener.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.Valid()) {
        ThrowErrno("socket");
    }
    // SO_REUSEADDR lets a restarted simulator bind a port that still has connections in TIME_WAIT;
    // its result is not checked.
    const int yes = 1;
    ::setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(loopbackAddress);
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ThrowErrno("bind");
    }
    // A backlog of 4 holds the connections that arrive while a session is served, since Run serves
    // one at a time.
    if (::listen(listener.Get(), 4) != 0) {
        ThrowErrno("listen");
    }
    // With port 0 the kernel picks the port during bind, and getsockname reads it back so that
    // m_port names the real one.
    socklen_t length = sizeof address;
    if (::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ThrowErrno("getsockname");
    }
    SetNonBlocking(listener.Get());
    m_port = ntohs(address.sin_port);

    // The members are set before the thread starts because Run reads them from its first poll on.
    m_wakeFd[0] = pipeFds[0];
    m_wakeFd[1] = pipeFds[1];
    m_listenFd = listener.Get();
    m_thread = std::thread([this] { Run(); });
    // The thread runs: from here on the destructor owns the descriptors.
    wakeRead.Release();
    wakeWrite.Release();
    listener.Release();
}

// Stop joins the thread first, so no poll or send still uses these descriptors when they are
// closed.
SimTcpServer::~SimTcpServer() {
    Stop();
    for (int fd : {m_listenFd, m_wakeFd[0], m_wakeFd[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

int SimTcpServer::QuitCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_quits;
}

// Returns true as soon as m_quits reaches count, and false if timeoutMs passes first. Serve bumps
// m_quits under m_mutex before notifying, so no increment slips between the check and the wait.
bool SimTcpServer::WaitForQuits(int count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_quitSeen.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_quits >= count; });
}

void SimTcpServer::Stop() {
    // exchange lets only the first call write the byte, so repeated calls do not fill the pipe.
    if (!m_stop.exchange(true)) {
        // The byte stays in the pipe, so every later wait of the thread sees it too.
        const char byte = 's';
        [[maybe_unused]] auto written = ::write(m_wakeFd[1], &byte, 1);
    }
    // A join from the server thread itself would deadlock, so a Stop called there only signals.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
    }
}

std::string SimTcpServer::LastUser() const {
    std::lock_guard lock(m_mutex);
    return m_lastUser;
}

std::string SimTcpServer::LastPassword() const {
    std::lock_guard lock(m_mutex);
    return m_lastPassword;
}

void SimTcpServer::Run() {
    while (!m_stop) {
        std::array<pollfd, 2> fds{{{m_listenFd, POLLIN, 0}, {m_wakeFd[0], POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The wake pipe is checked before accept, so a stop wins even while a client is waiting.
        if (fds[1].revents != 0) {
            return;
        }
        SimFd client(::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!client.Valid()) {
            continue; // the peer may have given up before we got to it
        }
        ++m_sessions;
        {
            // The fd is published under m_sendMutex, so Inject can write to the session while
            // Serve runs.
            std::lock_guard lock(m_sendMutex);
            m_sessionFd = client.Get();
        }
        // SessionStarted and SessionEnded bracket Serve, so the unit counts as in a session while
        // this connection is served.
        m_unit.SessionStarted();
        Serve(client.Get());
        m_unit.SessionEnded();
        // The lock guard is destroyed before client at the end of the iteration. So the fd is
        // cleared under the lock before the socket closes, and Inject never writes to a closed or
        // reused descriptor.
        std::lock_guard lock(m_sendMutex);
        m_sessionFd = -1;
    }
}

void SimTcpServer::Serve(int fd) {
    // Faults are read afresh for each connection. Returning here lets Run close the socket
    // straight after accept.
    if (m_unit.Faults().RefuseConnections) {
        return;
    }
    SimInputBuffer input;
    if (!Login(fd, input)) {
        return;
    }
    SimInput next;
    // ReadInput returns false when the peer closes, on a socket error, or once Stop was called,
    // and any of these ends the session.
    while (ReadInput(fd, input, next)) {
        if (next.kind == SimInput::Kind::Frame) {
            if (!Answer(fd, next.text)) {
                return;
            }
        } else if (next.text == "q") {
            if (!m_unit.Faults().QuitWithoutLine) {
                SendAll(fd, kGoodbye);
            }
            ::shutdown(fd, SHUT_WR);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The quit is counted only after the shutdown, so a test woken by WaitForQuits
                // already has the goodbye and the end of stream sent.
                ++m_quits;
            }
            m_quitSeen.notify_all();
            return;
        }
        // Any other bare line means nothing to the unit and gets no answer.
    }
}

bool SimTcpServer::Login(int fd, SimInputBuffer& input) {
    const SimFaults faults = m_unit.Faults();
    const SimIdentity identity = m_unit.Identity();
    // With CloseDuringLogin the prompt still goes out; false then makes Run close the connection.
    if (!SendAll(fd, LoginPrompt(faults.Prompt, identity)) || faults.CloseDuringLogin) {
        return false;
    }
    SimInput user;
    // Bytes beyond the user line stay in input, so a client that sends user and password in one
    // write is still read line by line.
    if (!ReadInput(fd, input, user) || !SendAll(fd, kPasswordPrompt)) {
        return false;
    }
    SimInput password;
    if (!ReadInput(fd, input, password)) {
        return false;
    }
    {
        // The attempt is recorded before it is checked, so tests can read what a refused client
        // sent.
        std::lock_guard lock(m_mutex);
        m_lastUser = user.text;
        m_lastPassword = password.text;
    }
    // A prompt that names only one user stands for the unit's fixed service login.
    const bool fixed = faults.Prompt == SimPrompt::SingleName;
    const std::string expectedUser = fixed ? "admin" : identity.User;
    const std::string expectedPassword = fixed ? "plovermast" : identity.Password;
    // RefuseLogin is read again here rather than taken from the snapshot, so the fault still
    // refuses a login if it is switched on while the client types.
    if (m_unit.Faults().RefuseLogin || user.text != expectedUser ||
        password.text != expectedPassword) {
        SendAll(fd, kRefusal);
        return false;
    }
    return SendAll(fd, kGreeting);
}

bool SimTcpServer::Answer(int fd, const std::string& command) {
    // Faults are read before the command is recorded, so a test that has seen the command
    // arrive knows which faults applied to it.
    const SimFaults faults = m_unit.Faults();
    // Respond records the command in the unit and returns the reply text. ShapeReply turns that
    // text into segments, a delay and a close flag for the TCP line.
    const SimShapedReply reply = ShapeReply(faults, command, m_unit.Respond(command), SimLine::Tcp);
    // Pause returns false once Stop was called, which ends the session instead of sending a late
    // reply.
    if (reply.DelayMs > 0 && !Pause(reply.DelayMs)) {
        return false;
    }
    for (const SimSegment& segment : reply.Segments) {
        // A negative PauseAfterMs means there is no pause after that segment.
        if (!SendAll(fd, segment.Bytes) ||
            (segment.PauseAfterMs >= 0 && !Pause(segment.PauseAfterMs))) {
            return false;
        }
    }
    return !reply.CloseAfter;
}

bool SimTcpServer::ReadInput(int fd, SimInputBuffer& input, SimInput& next) {
    for (;;) {
        // Input left over from an earlier recv is handed out before polling again, since poll
        // would not report bytes that are already buffered.
        if (auto ready = input.Next()) {
            next = std::move(*ready);
            return true;
        }
        std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {m_wakeFd[0], POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (fds[1].revents != 0) {
            return false;
        }
        std::array<char, 1024> buffer;
        // The socket is non-blocking, so EAGAIN after a spurious wake-up just loops back to poll.
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got == 0) {
            return false;
        }
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return false;
        }
        input.Append(buffer.data(), static_cast<std::size_t>(got));
    }
}

bool SimTcpServer::Inject(const std::string& bytes) {
    // Holding m_sendMutex keeps injected bytes from landing in the middle of a reply that SendAll
    // is writing. Returns false when no session is open or the send fails.
    std::lock_guard lock(m_sendMutex);
    if (m_sessionFd < 0 || !SendLocked(m_sessionFd, bytes)) {
        return false;
    }
    // Switching the delay off pushes out what waits for the acknowledgement of the last
    // segment; switched on again, later sends coalesce as before.
    int flag = 1;
    ::setsockopt(m_sessionFd, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag);
    flag = 0;
    ::setsockopt(m_sessionFd, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag);
    return true;
}

bool SimTcpServer::SendAll(int fd, const std::string& data) {
    std::lock_guard lock(m_sendMutex);
    return SendLocked(fd, data);
}

bool SimTcpServer::SendLocked(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of SIGPIPE, so
        // the process keeps running and only the session ends.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        // A full send buffer waits here for room or for the stop byte. m_sendMutex stays held
        // meanwhile, so Inject waits too.
        std::array<pollfd, 2> fds{{{fd, POLLOUT, 0}, {m_wakeFd[0], POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            return false;
        }
        if (fds[1].revents != 0) {
            return false;
        }
    }
    return true;
}

// Sleeps ms milliseconds on the wake pipe, so a Stop cuts the pause short. The result tells the
// caller whether to go on.
bool SimTcpServer::Pause(int ms) {
    pollfd wake{m_wakeFd[0], POLLIN, 0};
    while (::poll(&wake, 1, ms) < 0) {
        if (errno != EINTR) {
            break;
        }
    }
    return !m_stop;
}
