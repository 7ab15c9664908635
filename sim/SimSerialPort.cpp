/*
 * Simulates the unit on a pseudo-terminal. The constructor opens a raw pty pair, optionally links
 * a path to the slave, and starts a thread that reads the master and cuts STX…ETX frames out of
 * the stream. The thread writes back the replies ShapeReply builds from the unit's answer. A wake
 * pipe lets Stop and Vanish interrupt every poll the thread makes. The mutex keeps the master from
 * being closed during Inject or WriteAll, and it also backs the condition Vanish waits on.
 */
#include "SimSerialPort.h"

#include "SimUnit.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// Longest command frame kept; anything longer is no command of this protocol and dropped.
constexpr size_t kFrameLimit = 1024;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("SimSerialPort: " + what + ": " + std::strerror(errno));
}

} // namespace

SimSerialPort::SimSerialPort(SimUnit& unit, std::string linkName)
    : m_unit(unit), m_linkName(std::move(linkName)) {
    m_master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!m_master.Valid()) {
        Fail("posix_openpt");
    }
    if (::grantpt(m_master.Get()) != 0 || ::unlockpt(m_master.Get()) != 0) {
        Fail("unlockpt");
    }
    std::array<char, 128> name{};
    if (::ptsname_r(m_master.Get(), name.data(), name.size()) != 0) {
        Fail("ptsname_r");
    }
    m_slavePath = name.data();
    const int flags = ::fcntl(m_master.Get(), F_GETFL, 0);
    if (flags < 0 || ::fcntl(m_master.Get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        Fail("fcntl");
    }
    // Holding a slave descriptor open keeps the master readable between clients; closing it in
    // CloseMaster is what makes the device disappear.
    m_slaveHold.Reset(::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!m_slaveHold.Valid()) {
        Fail("open " + m_slavePath);
    }
    termios raw{};
    if (::tcgetattr(m_slaveHold.Get(), &raw) != 0) {
        Fail("tcgetattr");
    }
    ::cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(m_slaveHold.Get(), TCSANOW, &raw) != 0) {
        Fail("tcsetattr");
    }
    int wake[2] = {-1, -1};
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        Fail("pipe2");
    }
    m_wakeRead.Reset(wake[0]);
    m_wakeWrite.Reset(wake[1]);
    if (!m_linkName.empty()) {
        struct stat st {};
        // An existing symlink at the path is replaced, but any other file there is refused with
        // EEXIST rather than removed.
        if (::lstat(m_linkName.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                errno = EEXIST;
                Fail("link " + m_linkName);
            }
            ::unlink(m_linkName.c_str());
        }
        if (::symlink(m_slavePath.c_str(), m_linkName.c_str()) != 0) {
            Fail("link " + m_linkName);
        }
        m_linkMade = true;
    }
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

SimSerialPort::~SimSerialPort() {
    Stop();
    if (m_linkMade) {
        ::unlink(m_linkName.c_str());
    }
}

void SimSerialPort::Stop() {
    m_stop.store(true);
    if (m_wakeWrite.Valid()) {
        const char byte = 's';
        [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite.Get(), &byte, 1);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SimSerialPort::CloseMaster() {
    std::lock_guard lock(m_mutex);
    // Marked first: a client sees the hang-up while close is still running.
    m_vanished.store(true);
    m_master.Reset();
    m_slaveHold.Reset();
    m_vanishDone.notify_all();
}

void SimSerialPort::Vanish() {
    // The serving thread closes the master itself, so that it never polls a closed descriptor;
    // once it has ended, nobody polls and the master is closed here.
    m_vanishWanted.store(true);
    const char byte = 'v';
    [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite.Get(), &byte, 1);
    {
        std::unique_lock lock(m_mutex);
        // Returns once the thread has closed the master or has ended without doing so; Run's
        // notify covers the second case.
        m_vanishDone.wait(lock, [this] { return m_vanished.load() || !m_running; });
    }
    if (!m_vanished.load()) {
        CloseMaster();
    }
}

void SimSerialPort::Inject(const std::string& bytes) {
    std::lock_guard lock(m_mutex);
    size_t done = 0;
    // Injected bytes reach the client as if the unit sent them; each wait for room is capped at
    // 100 ms, and a hard error gives up silently.
    while (m_master.Valid() && done < bytes.size()) {
        const ssize_t n = ::write(m_master.Get(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd pfd{m_master.Get(), POLLOUT, 0};
            ::poll(&pfd, 1, 100);
        } else {
            return;
        }
    }
}

bool SimSerialPort::Pause(int milliseconds) {
    pollfd pfd{m_wakeRead.Get(), POLLIN, 0};
    // True only if the whole time passed with no wake byte and no stop; a vanish byte also cuts
    // the pause short.
    return ::poll(&pfd, 1, milliseconds) == 0 && !m_stop.load();
}

bool SimSerialPort::WriteAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = -1;
        int error = 0;
        {
            // The lock covers one write only, so CloseMaster can run between writes and the
            // validity check sees it.
            std::lock_guard lock(m_mutex);
            if (!m_master.Valid()) {
                return false;
            }
            n = ::write(m_master.Get(), bytes.data() + done, bytes.size() - done);
            error = errno;
        }
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && error != EAGAIN && error != EINTR) {
            return false;
        }
        // The client does not read: wait for room, but stay stoppable.
        std::array<pollfd, 2> fds{{{m_master.Get(), POLLOUT, 0}, {m_wakeRead.Get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            return false;
        }
        // A stop or vanish request fails the write, so a client that never reads cannot hold the
        // thread.
        if (m_stop.load() || m_vanishWanted.load()) {
            return false;
        }
    }
    return true;
}

bool SimSerialPort::Answer(const std::string& command) {
    // Faults are read before the command is recorded, so a test that has seen the command
    // arrive knows which faults applied to it.
    const SimFaults faults = m_unit.Faults();
    const SimShapedReply reply =
        ShapeReply(faults, command, m_unit.Respond(command), SimLine::Serial);
    if (reply.DelayMs > 0 && !Pause(reply.DelayMs)) {
        return false;
    }
    bool sent = true;
    for (const SimSegment& segment : reply.Segments) {
        if (!WriteAll(segment.Bytes) ||
            (segment.PauseAfterMs >= 0 && !Pause(segment.PauseAfterMs))) {
            sent = false;
            break;
        }
    }
    // The close happens even after a failed write, and returning false makes Take drop the rest of
    // the bytes read.
    if (reply.CloseAfter) {
        // On the serial line the device vanishes in the middle of the exchange.
        CloseMaster();
        return false;
    }
    return sent;
}

// Bytes outside a frame are line noise; a frame is STX, the command, ETX.
void SimSerialPort::Take(const char* data, size_t size) {
    for (size_t i = 0; i < size && !m_vanished.load(); ++i) {
        const char c = data[i];
        // An STX restarts the frame, discarding any unfinished one, and an ETX answers the
        // collected text.
        if (c == kStx) {
            m_frame.clear();
            m_inFrame = true;
        } else if (!m_inFrame) {
            continue;
        } else if (c == kEtx) {
            m_inFrame = false;
            if (!Answer(m_frame)) {
                return;
            }
        } else if (m_frame.size() < kFrameLimit) {
            m_frame.push_back(c);
        } else {
            // An over-long frame is abandoned, and its remaining bytes are ignored until the next
            // STX.
            m_inFrame = false;
        }
    }
}

void SimSerialPort::Run() {
    Serve();
    std::lock_guard lock(m_mutex);
    // Clearing m_running under the mutex releases a Vanish that waits on a thread which ended on
    // its own.
    m_running = false;
    m_vanishDone.notify_all();
}

void SimSerialPort::Serve() {
    std::array<char, 4096> buffer{};
    while (!m_stop.load()) {
        if (m_vanishWanted.load()) {
            CloseMaster();
            return;
        }
        std::array<pollfd, 2> fds{{{m_master.Get(), POLLIN, 0}, {m_wakeRead.Get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            char drain[16];
            // Draining the pipe keeps poll from waking on the same byte again; the loop then
            // rechecks stop and vanish.
            while (::read(m_wakeRead.Get(), drain, sizeof drain) > 0) {
            }
            continue;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const ssize_t n = ::read(m_master.Get(), buffer.data(), buffer.size());
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            return;
        }
        // In echo mode each byte read is written straight back and no frame is answered.
        if (m_echo.load()) {
            if (!WriteAll(std::string(buffer.data(), static_cast<size_t>(n)))) {
                return;
            }
            continue;
        }
        Take(buffer.data(), static_cast<size_t>(n));
        if (m_vanished.load()) {
            return;
        }
    }
}
