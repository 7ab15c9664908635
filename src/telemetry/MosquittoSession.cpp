/*
 * Runs one broker connection at a time on a thread of its own. Run creates a mosquitto handle,
 * Session connects and pumps, and Run retries after a growing wait. Publish calls from other
 * threads only add to the OutboundQueue under m_mutex. Pump takes messages from it: QoS 0 ones are
 * acknowledged at once, others are tracked by message id in m_inFlight until OnPublish. When a
 * connection ends, whatever was taken but not acknowledged goes back to the queue. Stop sets a
 * deadline and joins; the session drains until the queue is empty or the deadline passes, then
 * publishes "offline" and disconnects.
 */
#include "telemetry/MosquittoSession.h"

#include "platform/FormatSystemError.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Waits between tries: 1 s after a success or the first failure, then 2, 5, and 10 s from the
// fourth failure on.
constexpr int kRetrySeconds[] = {1, 2, 5, 10};
// How long a connection may take from the socket to the broker's answer.
constexpr auto kConnackBudget = std::chrono::seconds(10);
// How long the loop waits on the socket before it looks at the queue again: the most a new
// message waits before it goes.
constexpr int kLoopSliceMs = 5;
constexpr const char* kOffline = "offline";
constexpr const char* kOnline = "online";

// mosquitto_lib_init runs once per process however many sessions are made.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string ErrorText(int rc) {
    // MOSQ_ERR_ERRNO means the cause is in errno.
    if (rc == MOSQ_ERR_ERRNO) {
        return FormatSystemError(errno);
    }
    return mosquitto_strerror(rc);
}

} // namespace

MosquittoSession::MosquittoSession(BrokerSettings settings, BrokerHandlers handlers)
    : m_settings(std::move(settings)), m_handlers(std::move(handlers)), m_queue(m_settings.Limits) {
    InitLibrary();
}

MosquittoSession::~MosquittoSession() {
    // With no budget a running session stops without draining its queue, though it still offers
    // "offline" for up to 2 s.
    Stop(std::chrono::milliseconds(0));
}

void MosquittoSession::Subscribe(std::string filter) {
    // m_filters is read on the session thread at each connection without the lock, so filters are
    // added before Start.
    m_filters.push_back(std::move(filter));
}

void MosquittoSession::Start() {
    m_thread = std::thread([this] { Run(); });
}

void MosquittoSession::Stop(std::chrono::milliseconds budget) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first Stop fixes the deadline; later calls, the destructor's included, do not extend
        // it and only join.
        if (!m_stopping) {
            m_stopping = true;
            m_stopDeadline = std::chrono::steady_clock::now() + budget;
        }
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void MosquittoSession::PublishReading(const std::string& unit, OutboundMessage message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.AddReading(unit, std::move(message));
}

void MosquittoSession::PublishState(OutboundMessage message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.SetState(std::move(message));
}

void MosquittoSession::PublishEvent(OutboundMessage message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.AddEvent(std::move(message));
}

std::uint64_t MosquittoSession::DroppedReadings() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.DroppedReadings();
}

void MosquittoSession::Log(const std::string& line) {
    if (m_handlers.Log) {
        m_handlers.Log(line);
    }
}

bool MosquittoSession::WaitToRetry(int seconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for with a predicate returns its value: true as soon as Stop sets m_stopping, so this
    // gives false then and true after the full wait.
    return !m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_stopping; });
}

void MosquittoSession::OnConnect(struct mosquitto*, void* self, int rc) {
    // Runs inside mosquitto_loop on the session thread, so these fields need no lock;
    // m_connackCode stays -1 until the broker answers.
    static_cast<MosquittoSession*>(self)->m_connackCode = rc;
}

void MosquittoSession::OnDisconnect(struct mosquitto*, void* self, int) {
    static_cast<MosquittoSession*>(self)->m_disconnected = true;
}

void MosquittoSession::OnPublish(struct mosquitto*, void* self, int mid) {
    auto* session = static_cast<MosquittoSession*>(self);
    // Ids not in m_inFlight, such as the "online" message sent without an id, are ignored.
    const auto it = session->m_inFlight.find(mid);
    if (it == session->m_inFlight.end()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(session->m_mutex);
        session->m_queue.Acknowledge(it->second);
    }
    session->m_inFlight.erase(it);
}

void MosquittoSession::OnMessage(struct mosquitto*, void* self,
                                 const struct mosquitto_message* message) {
    auto* session = static_cast<MosquittoSession*>(self);
    if (!session->m_handlers.Message || message->topic == nullptr) {
        return;
    }
    const std::string payload = message->payloadlen > 0
                                    ? std::string(static_cast<const char*>(message->payload),
                                                  static_cast<std::size_t>(message->payloadlen))
                                    : std::string();
    session->m_handlers.Message(message->topic, payload);
}

void MosquittoSession::Pump(struct mosquitto* mosq) {
    // At most MaxInFlight messages wait for acknowledgement; OnPublish makes room again.
    while (static_cast<int>(m_inFlight.size()) < m_settings.MaxInFlight) {
        std::optional<OutboundQueue::Taken> taken;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            taken = m_queue.Take();
        }
        if (!taken) {
            return;
        }
        const OutboundMessage& message = taken->Message;
        int mid = 0;
        const int rc = mosquitto_publish(mosq, &mid, message.Topic.c_str(),
                                         static_cast<int>(message.Payload.size()),
                                         message.Payload.data(), message.Qos, message.Retain);
        if (rc != MOSQ_ERR_SUCCESS) {
            // It stays taken: the connection's end returns it to its place.
            if (rc != MOSQ_ERR_NO_CONN && rc != MOSQ_ERR_CONN_LOST) {
                Log("broker: a message to " + message.Topic +
                    " could not be sent: " + ErrorText(rc));
            }
            return;
        }
        // QoS 0 has no acknowledgement from the broker, so handing it to the library counts as
        // sent.
        if (message.Qos == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.Acknowledge(taken->Id);
        } else {
            m_inFlight[mid] = taken->Id;
        }
    }
}

bool MosquittoSession::Drained() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.Size() == 0 && m_inFlight.empty();
}

// Returns false when no connection was made (setup, unreachable, refused or unanswered) and true
// once one was, even if it was lost later, so that Run resets its wait.
bool MosquittoSession::Session(struct mosquitto* mosq) {
    const std::string where =
        m_settings.Address.Host + ":" + std::to_string(m_settings.Address.Port);
    mosquitto_connect_callback_set(mosq, &MosquittoSession::OnConnect);
    mosquitto_disconnect_callback_set(mosq, &MosquittoSession::OnDisconnect);
    mosquitto_publish_callback_set(mosq, &MosquittoSession::OnPublish);
    mosquitto_message_callback_set(mosq, &MosquittoSession::OnMessage);
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(mosq, static_cast<unsigned>(m_settings.MaxInFlight));
    // A session without a status topic (a window that only watches) has no will.
    const bool status = !m_settings.StatusTopic.empty();
    // The will is set before connecting: the broker publishes the retained "offline" itself if the
    // connection drops without a disconnect.
    int rc = status ? mosquitto_will_set(mosq, m_settings.StatusTopic.c_str(),
                                         static_cast<int>(std::strlen(kOffline)), kOffline, 1, true)
                    : MOSQ_ERR_SUCCESS;
    if (rc == MOSQ_ERR_SUCCESS && !m_settings.Username.empty()) {
        rc = mosquitto_username_pw_set(mosq, m_settings.Username.c_str(),
                                       m_settings.Password.empty() ? nullptr
                                                                   : m_settings.Password.c_str());
    }
    if (rc == MOSQ_ERR_SUCCESS && m_settings.Address.Tls) {
        // Without a CA file, the system certificate directory is used.
        rc = m_settings.CaFile.empty()
                 ? mosquitto_tls_set(mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                 : mosquitto_tls_set(mosq, m_settings.CaFile.c_str(), nullptr, nullptr, nullptr,
                                     nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        Log("broker: the session cannot be set up: " + ErrorText(rc));
        return false;
    }
    // Reset before every connect, so that an answer from an earlier attempt does not count.
    m_connackCode = -1;
    m_disconnected = false;
    rc = mosquitto_connect(mosq, m_settings.Address.Host.c_str(), m_settings.Address.Port,
                           m_settings.KeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        Log("broker " + where + " not reached: " + ErrorText(rc));
        return false;
    }
    const auto connackBy = std::chrono::steady_clock::now() + kConnackBudget;
    // Waits up to kConnackBudget in 100 ms slices; a disconnect or loop error ends the wait early.
    while (m_connackCode < 0) {
        rc = mosquitto_loop(mosq, 100, 1);
        if (m_connackCode >= 0) {
            break;
        }
        if (rc != MOSQ_ERR_SUCCESS || m_disconnected ||
            std::chrono::steady_clock::now() > connackBy) {
            Log("broker " + where + " did not answer the connection: " +
                (rc != MOSQ_ERR_SUCCESS ? ErrorText(rc) : std::string("no answer")));
            return false;
        }
    }
    if (m_connackCode != 0) {
        Log("broker " + where +
            " refused the connection: " + mosquitto_connack_string(m_connackCode));
        return false;
    }
    m_connected = true;
    Log("broker " + where + " connected");
    if (status) {
        mosquitto_publish(mosq, nullptr, m_settings.StatusTopic.c_str(),
                          static_cast<int>(std::strlen(kOnline)), kOnline, 1, true);
    }
    for (const std::string& filter : m_filters) {
        rc = mosquitto_subscribe(mosq, nullptr, filter.c_str(), 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            Log("broker: " + filter + " could not be subscribed to: " + ErrorText(rc));
        }
    }
    bool clean = false;
    for (;;) {
        bool stopping = false;
        std::chrono::steady_clock::time_point deadline;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            stopping = m_stopping;
            deadline = m_stopDeadline;
        }
        // While stopping, the loop keeps pumping so queued messages such as "stopped" states still
        // go out, until both the queue and in-flight set are empty or the deadline passes.
        if (stopping && (Drained() || std::chrono::steady_clock::now() >= deadline)) {
            clean = true;
            break;
        }
        Pump(mosq);
        rc = mosquitto_loop(mosq, kLoopSliceMs, 1);
        if (rc != MOSQ_ERR_SUCCESS || m_disconnected) {
            Log("broker " + where +
                " connection lost: " + ErrorText(rc != MOSQ_ERR_SUCCESS ? rc : MOSQ_ERR_CONN_LOST));
            break;
        }
    }
    if (clean) {
        int mid = 0;
        // Unacknowledged messages are forgotten here and returned to the queue by Run. "offline"
        // is then tracked under id 0, so the wait ends when its acknowledgement arrives or after 2
        // s.
        m_inFlight.clear();
        if (status && mosquitto_publish(mosq, &mid, m_settings.StatusTopic.c_str(),
                                        static_cast<int>(std::strlen(kOffline)), kOffline, 1,
                                        true) == MOSQ_ERR_SUCCESS) {
            m_inFlight[mid] = 0;
            const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!m_inFlight.empty() && std::chrono::steady_clock::now() < by &&
                   mosquitto_loop(mosq, 50, 1) == MOSQ_ERR_SUCCESS) {
            }
        }
        mosquitto_disconnect(mosq);
        // One more loop slice gives the disconnect a chance to be written out.
        mosquitto_loop(mosq, 50, 1);
        Log("broker " + where + " disconnected");
    }
    m_connected = false;
    return true;
}

void MosquittoSession::Run() {
    std::size_t failures = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) {
                return;
            }
        }
        struct mosquitto* mosq = mosquitto_new(m_settings.ClientId.c_str(), true, this);
        bool made = false;
        if (mosq == nullptr) {
            Log("broker: no session: " + FormatSystemError(errno));
        } else {
            made = Session(mosq);
            mosquitto_destroy(mosq);
        }
        // Everything taken but not acknowledged returns to the queue for the next connection.
        m_inFlight.clear();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.ReturnUnacknowledged();
        }
        failures = made ? 0 : failures + 1;
        // Example: failures 1 waits 1 s, 2 waits 2 s, 3 waits 5 s, and 4 or more wait 10 s.
        const int seconds = failures == 0
                                ? kRetrySeconds[0]
                                : kRetrySeconds[std::min(failures, std::size(kRetrySeconds)) - 1];
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Checked before logging, so a session being stopped does not post a "next try" line.
            if (m_stopping) {
                return;
            }
        }
        Log("broker: next try in " + std::to_string(seconds) + " s");
        if (!WaitToRetry(seconds)) {
            return;
        }
    }
}
