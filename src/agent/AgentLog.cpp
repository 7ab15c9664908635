/*
 * Each entry is built from a UTC stamp and the escaped text, written under a lock and flushed, and
 * the file is closed at the end only when asked.
 */
#include "agent/AgentLog.h"

#include "platform/ControlCharacters.h"
#include "platform/UtcClock.h"
#include "readings/ReadingsCsv.h"

AgentLog::~AgentLog() {
    if (m_close && m_file != nullptr) {
        std::fclose(m_file);
    }
}

void AgentLog::Write(const std::string& text) {
    const std::string line =
        FormatUtcTime(SystemUtcMilliseconds()) + " " + EscapeControlCharacters(text) + "\n";
    // Everything is formatted before locking, so only the write and flush wait for other threads.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fflush(m_file);
}
