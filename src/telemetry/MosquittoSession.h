#pragma once

#include "telemetry/BrokerSession.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

// A BrokerSession over libmosquitto (MQTT 3.1.1), on a thread of its own. It connects with
// "offline" as its retained will, says "online" (retained) on every connect, takes the topics
// subscribed to again on every connect, and after a lost or refused connection tries again
// after 1, 2, 5 and then every 10 s. Each connection is a new client, so that what the last
// one left unacknowledged is sent once more from the queue, in its place.
class MosquittoSession : public BrokerSession {
public:
    MosquittoSession(BrokerSettings settings, BrokerHandlers handlers);
    MosquittoSession(const MosquittoSession&) = delete;
    MosquittoSession& operator=(const MosquittoSession&) = delete;
    ~MosquittoSession() override;

    // Filters taken on every connect; before Start only.
    void Subscribe(std::string filter);
    void Start();
    // Sends what waits for at most budget, then "offline" (retained), and disconnects; a
    // session that is not connected just ends.
    void Stop(std::chrono::milliseconds budget);

    void PublishReading(const std::string& unit, OutboundMessage message) override;
    void PublishState(OutboundMessage message) override;
    void PublishEvent(OutboundMessage message) override;

    bool Connected() const { return m_connected; }
    std::uint64_t DroppedReadings() const;

private:
    void Run();
    // One connection from connect to its end; false when it was never made.
    bool Session(struct mosquitto* mosq);
    void Pump(struct mosquitto* mosq);
    bool Drained();
    void Log(const std::string& line);
    // Sleeps the retry delay; false when the session is stopping.
    bool WaitToRetry(int seconds);

    static void OnConnect(struct mosquitto*, void* self, int rc);
    static void OnDisconnect(struct mosquitto*, void* self, int rc);
    static void OnPublish(struct mosquitto*, void* self, int mid);
    static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message);

    const BrokerSettings m_settings;
    const BrokerHandlers m_handlers;
    std::vector<std::string> m_filters;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    OutboundQueue m_queue;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_stopDeadline;

    // Touched by the session's thread only.
    std::map<int, std::uint64_t> m_inFlight;
    int m_connackCode = -1;
    bool m_disconnected = false;

    std::atomic<bool> m_connected{false};
    std::thread m_thread;
};
