#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A unit on loopback TCP whose replies trickle in: it logs in (user "u", password "p"), then
// answers every command frame, intervalMs after it, with STX and the first line of a reply,
// and every intervalMs after that with one more line, never with the ETX. "q" is answered with
// "bye" and the connection closed. Serves one connection, until the client closes it or the peer is
// destroyed.
class TricklingPeer {
public:
    explicit TricklingPeer(int intervalMs);
    TricklingPeer(const TricklingPeer&) = delete;
    TricklingPeer& operator=(const TricklingPeer&) = delete;
    ~TricklingPeer();

    std::uint16_t Port() const { return m_port; }
    // The command frames received so far, without STX and ETX.
    std::vector<std::string> Commands() const;
    // Lines of the last reply sent so far, the first one included.
    int LinesSent() const { return m_linesSent.load(); }

private:
    void Run();

    int m_intervalMs;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::atomic<int> m_linesSent{0};
    std::thread m_thread;
};
