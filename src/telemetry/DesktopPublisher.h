#pragma once

#include "platform/PublishProfile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CLumatrelDlg;
class CTabDlg;
class MosquittoSession;
class StationTopics;

// Whether the publishing settings can be used: "" when they can, else what is wrong, in a
// sentence for the dialog. Switched off, only an address that is given must be one.
std::string CheckPublishProfile(const PublishProfile& profile);

// The window's units published to a broker as the station agent publishes a station's, on the
// same topics with the same payloads: each unit's state (retained, on a change), its readings
// as the monitoring takes them, its log lines as they are written. Commands are never taken.
// The messages are built on the window's thread at each Tick; the session sends them from its
// own thread, so that a broker that is slow or away never holds up the window.
class DesktopPublisher {
public:
    // statusChanged is called, from any thread, when StatusNote may have changed.
    DesktopPublisher(CTabDlg& system, std::function<void()> statusChanged);
    DesktopPublisher(const DesktopPublisher&) = delete;
    DesktopPublisher& operator=(const DesktopPublisher&) = delete;
    ~DesktopPublisher();

    const PublishProfile& Profile() const { return m_profile; }
    // Publishes as the profile says: a session to its broker when it is switched on and can
    // be used, none otherwise. A session already running ends first, without waiting for it.
    void Apply(const PublishProfile& profile);
    bool Publishing() const { return m_session != nullptr; }
    // The station's topic level: the profile's station, else the computer's host name.
    std::string Station() const;

    // Publishes what changed since the last tick. On the window's thread.
    void Tick();
    // For the status line: where the broker session stands; "" while publishing is off.
    std::string StatusNote() const;

    // How often the window calls Tick.
    static constexpr int kTickMs = 1000;

private:
    struct Unit {
        std::string Name;
        std::string LastState;
        std::size_t LogSeen = 0;
        std::uint64_t LogClears = 0;
        std::int64_t ReadingsSince = 0;
    };
    void PublishPage(CLumatrelDlg& page, Unit& unit);
    // The unit's retained state says it is no longer watched from here.
    void PublishStopped(const std::string& name);
    void SessionLog(std::uint64_t generation, const std::string& line);
    void Retire();

    CTabDlg& m_system;
    std::function<void()> m_statusChanged;
    PublishProfile m_profile;
    std::unique_ptr<StationTopics> m_topics;
    std::unique_ptr<MosquittoSession> m_session;
    std::string m_settingsError;
    std::map<const CLumatrelDlg*, Unit> m_units;
    // Sessions that were ended, each stopping on a thread of its own.
    std::vector<std::thread> m_retired;

    mutable std::mutex m_mutex;
    std::string m_lastLine;
    std::string m_nextTry;
    std::uint64_t m_generation = 0;
};
