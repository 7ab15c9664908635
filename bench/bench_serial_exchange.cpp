// The serial exchange over a pseudo-terminal against a simulated unit, and the bare echo
// round trip over the same pseudo-terminal, measured in turns. Goal: the median exchange at
// most 3 ms and at most 10 times the bare echo.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "SimSerialPort.h"
#include "SimUnit.h"
#include "link/CRKM5Rs232IoError.h"
#include "link/CRKM5Serio.h"
#include "platform/UniqueFd.h"

namespace {

constexpr int kWarmUp = 20;
constexpr int kRounds = 400;
const std::string kCommand = "VR";

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One command and its reply through the serial link; negative on failure.
double TimeExchange(CRKM5Serio& link) {
    std::string reply;
    const auto start = Clock::now();
    try {
        link.SendCmd(kCommand);
        link.GetResponse(reply);
    } catch (const CRKM5Rs232IoError& error) {
        std::fprintf(stderr, "exchange failed: %s\n", error.m_strMessage.c_str());
        return -1.0;
    }
    return Ms(start, Clock::now());
}

// The same frame written and its echo read back, with nothing but poll in between.
double TimeEcho(int fd) {
    const std::string frame = "\x02" + kCommand + "\x03";
    const auto start = Clock::now();
    if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        return -1.0;
    }
    size_t got = 0;
    char buffer[64];
    while (got < frame.size()) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 1000) != 1) {
            return -1.0;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            got += static_cast<size_t>(n);
        }
    }
    return Ms(start, Clock::now());
}

} // namespace

int main() {
    SimUnit unit;
    SimSerialPort port(unit);

    // The echo's descriptor is opened first: once the link has the port, no other open gets it.
    const UniqueFd echoFd(::open(port.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    termios raw{};
    if (!echoFd.Valid() || ::tcgetattr(echoFd.Get(), &raw) != 0) {
        std::perror("echo port");
        return 1;
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(echoFd.Get(), TCSANOW, &raw);
    CRKM5Serio link;
    if (link.Open(port.SlavePath(), 115200) != 0) {
        std::fprintf(stderr, "%s\n", link.m_strMessage.c_str());
        return 1;
    }

    // An exchange, then the bare echo, in turns; the simulated unit answers or echoes.
    std::vector<double> exchange;
    std::vector<double> echo;
    for (int i = 0; i < kWarmUp + kRounds; ++i) {
        port.SetEcho(false);
        const double exchangeMs = TimeExchange(link);
        port.SetEcho(true);
        const double echoMs = exchangeMs < 0 ? -1.0 : TimeEcho(echoFd.Get());
        if (exchangeMs < 0 || echoMs < 0) {
            std::fprintf(stderr, "%s failed\n", exchangeMs < 0 ? "exchange" : "echo");
            return 1;
        }
        if (i >= kWarmUp) {
            exchange.push_back(exchangeMs);
            echo.push_back(echoMs);
        }
    }

    std::printf("BENCH serial_exchange %.3f ms\n", MedianMs(exchange));
    std::printf("BENCH serial_echo %.3f ms\n", MedianMs(echo));
    PrintRatio("serial_exchange_vs_echo", MedianRatio(exchange, echo));
    return 0;
}
