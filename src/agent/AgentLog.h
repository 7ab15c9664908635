#pragma once

#include <cstdio>
#include <mutex>
#include <string>

// The agent's log: one line per entry, stamped with the UTC time, written whole and flushed
// at once, from any thread. Control characters from the units are written as \xNN.
class AgentLog {
public:
    // Writes to file, which stays open; closeAtEnd closes it with the log.
    AgentLog(std::FILE* file, bool closeAtEnd) : m_file(file), m_close(closeAtEnd) {}
    AgentLog(const AgentLog&) = delete;
    AgentLog& operator=(const AgentLog&) = delete;
    ~AgentLog();

    void Write(const std::string& text);

private:
    std::mutex m_mutex;
    std::FILE* m_file;
    bool m_close;
};
