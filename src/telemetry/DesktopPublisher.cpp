/*
 * Mirrors the window's unit pages to an MQTT broker through at most one live MosquittoSession.
 * Apply checks a profile, hands any running session to a thread of its own to stop, and starts a
 * new one. Tick, on the window's thread, walks the pages and keeps one Unit record per page with
 * what has already been sent. It queues only the state, log lines and readings that are new since
 * then. Log lines from the session's thread feed the status note under m_mutex, and a generation
 * number drops lines from sessions already retired.
 */
#include "telemetry/DesktopPublisher.h"

#include "platform/UtcClock.h"
#include "readings/ReadingHistory.h"
#include "system/AutoReconnect.h"
#include "system/CTabDlg.h"
#include "telemetry/MosquittoSession.h"
#include "telemetry/PageState.h"
#include "telemetry/Topics.h"
#include "unit/CLumatrelDlg.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <set>

namespace {

// The pages that stand for the units: in the module view the unit pages behind it.
std::vector<CLumatrelDlg*> UnitPages(const CTabDlg& system) {
    // Each list ends at its first null entry; nothing after it is looked at.
    const auto& list = system.ViewMode == 1 ? system.ViewUnits : system.Units;
    std::vector<CLumatrelDlg*> pages;
    for (CLumatrelDlg* page : list) {
        if (page == nullptr) {
            break;
        }
        pages.push_back(page);
    }
    return pages;
}

// How long a session that is switched off may take to send what waits and say "offline".
constexpr std::chrono::milliseconds kStopBudget(2000);

} // namespace

std::string CheckPublishProfile(const PublishProfile& profile) {
    // Every text field is checked for line ends first, so one message covers them all.
    for (const std::string* value : {&profile.BrokerUrl, &profile.Station, &profile.Username,
                                     &profile.Password, &profile.CaFile}) {
        if (value->find_first_of("\r\n") != std::string::npos) {
            return "The settings may not hold a line end.";
        }
    }
    // An empty address is refused only while publishing is switched on.
    if (profile.BrokerUrl.empty()) {
        return profile.Enabled ? "Give the broker as mqtt://HOST[:PORT] or mqtts://HOST[:PORT]."
                               : "";
    }
    std::string error;
    if (!ParseBrokerUrl(profile.BrokerUrl, error)) {
        return "The broker address is not usable: " + error + ".";
    }
    // TopicLevel must give the name back unchanged; any character it would alter makes the station
    // name unusable.
    if (!profile.Station.empty() && TopicLevel(profile.Station) != profile.Station) {
        return "The station name becomes one topic level: it may not hold '/', '+', '#', blanks "
               "or characters other than ASCII letters, digits and punctuation.";
    }
    if (!profile.Password.empty() && profile.Username.empty()) {
        return "A password is only sent with a user name.";
    }
    // Only whether the file opens is checked here; its content is left to the TLS setup.
    if (!profile.CaFile.empty() && !std::ifstream(profile.CaFile, std::ios::binary)) {
        return "The CA file cannot be read: " + profile.CaFile;
    }
    return "";
}

DesktopPublisher::DesktopPublisher(CTabDlg& system, std::function<void()> statusChanged)
    : m_system(system), m_statusChanged(std::move(statusChanged)) {}

DesktopPublisher::~DesktopPublisher() {
    Retire();
    // Each retired thread runs its session's Stop, so the destructor waits until every one of them
    // has finished stopping.
    for (std::thread& thread : m_retired) {
        thread.join();
    }
}

std::string DesktopPublisher::Station() const {
    return m_profile.Station.empty() ? HostName() : m_profile.Station;
}

void DesktopPublisher::PublishStopped(const std::string& name) {
    UnitState state;
    state.Unit = name;
    state.Connection = "stopped";
    state.TimeMs = SystemUtcMilliseconds();
    // Retained at QoS 1, so the broker keeps "stopped" as the unit's last state for anyone who
    // subscribes later.
    m_session->PublishState(OutboundMessage{m_topics->State(name), StatePayload(state), 1, true});
}

void DesktopPublisher::Retire() {
    if (!m_session) {
        return;
    }
    // The units this window published are no longer watched from here.
    for (const auto& entry : m_units) {
        // Only units whose state was published get a "stopped"; a unit never published has nothing
        // to overwrite.
        if (!entry.second.LastState.empty()) {
            PublishStopped(entry.second.Name);
        }
    }
    m_units.clear();
    // The stopped states are queued before the session moves, so its Stop sends them within
    // kStopBudget. The window does not wait for this; the thread is joined only in the destructor.
    m_retired.emplace_back([session = std::move(m_session)]() mutable {
        session->Stop(kStopBudget);
        session.reset();
    });
    m_session.reset();
}

void DesktopPublisher::Apply(const PublishProfile& profile) {
    Retire();
    m_profile = profile;
    m_settingsError = CheckPublishProfile(profile);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastLine.clear();
        m_nextTry.clear();
        // Raising the generation under the lock makes SessionLog drop lines still coming from the
        // retired session.
        ++m_generation;
    }
    if (!profile.Enabled || !m_settingsError.empty()) {
        if (m_statusChanged) {
            m_statusChanged();
        }
        return;
    }
    std::string error;
    const std::optional<BrokerAddress> address = ParseBrokerUrl(profile.BrokerUrl, error);
    m_topics = std::make_unique<StationTopics>(Station());
    BrokerSettings settings;
    // address holds a value here: with Enabled set, CheckPublishProfile already refused an empty
    // or unparsable address.
    settings.Address = *address;
    // The process id keeps two windows publishing one station from sharing a client id.
    settings.ClientId = "lumatrel-" + m_topics->Station() + "-" + std::to_string(::getpid());
    settings.Username = profile.Username;
    settings.Password = profile.Password;
    settings.CaFile = profile.CaFile;
    settings.StatusTopic = m_topics->Status();
    BrokerHandlers handlers;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        generation = m_generation;
    }
    // The handler runs on the session's thread and carries the generation it was made for.
    handlers.Log = [this, generation](const std::string& line) { SessionLog(generation, line); };
    m_session = std::make_unique<MosquittoSession>(settings, handlers);
    m_session->Start();
    // The units there now are published from now on: their state at once, then what comes.
    Tick();
    if (m_statusChanged) {
        m_statusChanged();
    }
}

void DesktopPublisher::SessionLog(std::uint64_t generation, const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A session that was ended may still say how it went; the status line is the new one's.
        if (generation != m_generation) {
            return;
        }
        // The wait before the next try comes after every failure: it goes beside the failure's
        // reason instead of over it.
        static constexpr std::string_view kNextTry = "broker: next try in ";
        // Example: "broker: next try in 5 s" stores "next try in 5 s" and keeps the failure's
        // line; any other line replaces m_lastLine and clears the wait.
        if (line.rfind(kNextTry, 0) == 0) {
            m_nextTry = line.substr(std::string_view("broker: ").size());
        } else {
            m_lastLine = line;
            m_nextTry.clear();
        }
    }
    // Called after the lock is released: a handler that calls StatusNote takes m_mutex again,
    // which would deadlock while it is held.
    if (m_statusChanged) {
        m_statusChanged();
    }
}

std::string DesktopPublisher::StatusNote() const {
    // Without a session the note is empty unless publishing is switched on but the settings were
    // refused.
    if (!m_session) {
        return m_profile.Enabled && !m_settingsError.empty() ? "Not publishing: " + m_settingsError
                                                             : "";
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Example: "Publishing: broker host:1883 not reached: ...; next try in 5 s".
    std::string note =
        m_lastLine.empty() ? "Publishing to " + m_profile.BrokerUrl : "Publishing: " + m_lastLine;
    if (!m_nextTry.empty()) {
        note += "; " + m_nextTry;
    }
    return note;
}

void DesktopPublisher::Tick() {
    if (!m_session) {
        return;
    }
    std::set<std::string> names;
    // Rebuilt every tick. A page no longer listed, or one skipped for a repeated name, has no
    // entry afterwards and starts afresh if it is seen again.
    std::map<const CLumatrelDlg*, Unit> kept;
    int n = 0;
    for (CLumatrelDlg* page : UnitPages(m_system)) {
        // Pages are numbered from 1 in list order for PageUnitName.
        ++n;
        std::string name = PageUnitName(*page, n);
        Unit unit;
        if (const auto it = m_units.find(page); it != m_units.end()) {
            unit = std::move(it->second);
            // A page that loses its link takes the serial number the unit reported; its unit
            // keeps the name it is followed under until it is connected again.
            if (page->Link == nullptr) {
                name = unit.Name;
            }
        } else {
            // A page that came starts from now: its older lines and readings are not sent.
            unit.LogSeen = page->Controls.LogEntries.size();
            unit.LogClears = page->Controls.LogClears;
            unit.ReadingsSince =
                page->History != nullptr ? page->History->ClockNow() : SystemUtcMilliseconds();
        }
        // Two pages naming one unit would mix their messages: the first speaks for it.
        if (!names.insert(name).second) {
            continue;
        }
        // On a rename the old name gets "stopped" and LastState is cleared, so the whole state is
        // sent again under the new name.
        if (unit.Name != name) {
            if (!unit.LastState.empty()) {
                PublishStopped(unit.Name);
            }
            unit.Name = name;
            unit.LastState.clear();
        }
        PublishPage(*page, unit);
        kept.emplace(page, std::move(unit));
    }
    m_units = std::move(kept);
}

void DesktopPublisher::PublishPage(CLumatrelDlg& page, Unit& unit) {
    const bool connected = page.Link != nullptr;
    UnitLinkState link;
    link.Name = unit.Name;
    link.Connection = connected ? "connected" : "stopped";
    // A page without a link that the reconnect logic follows is "reconnecting" once retried and
    // "lost" before that; otherwise it stays "stopped".
    if (const auto retry = m_system.Reconnect().StateOf(page); retry && !connected) {
        link.Connection = retry->Retried ? "reconnecting" : "lost";
        link.Attempt = retry->Attempt;
        link.RetryInSeconds = retry->RetryInSeconds;
    }
    if (connected) {
        for (std::size_t c = 0; c < 4; ++c) {
            const ChannelControls& channel = page.Controls.Channels[c];
            // Channels whose switch state is not known are left out of the state.
            if (channel.OnOffKnown) {
                link.Switched[c] = channel.OnOff;
            }
        }
        link.ErrorCode = page.LastErrorCode;
    }
    // unit.LastState is passed in with the new state; a payload that comes back is published
    // retained at QoS 1.
    if (std::optional<std::string> payload = ChangedStatePayload(
            PageUnitState(page, link), SystemUtcMilliseconds(), unit.LastState)) {
        m_session->PublishState(
            OutboundMessage{m_topics->State(unit.Name), std::move(*payload), 1, true});
    }

    const auto& entries = page.Controls.LogEntries;
    if (page.Controls.LogClears != unit.LogClears) {
        // Cleared since the last tick: whatever it holds now came after.
        unit.LogClears = page.Controls.LogClears;
        unit.LogSeen = 0;
    }
    // Each new log entry becomes a QoS 0, non-retained event, stamped with the time it is sent,
    // not the time it was written.
    for (; unit.LogSeen < entries.size(); ++unit.LogSeen) {
        m_session->PublishEvent(
            OutboundMessage{m_topics->Log(unit.Name),
                            LogPayload(SystemUtcMilliseconds(), entries[unit.LogSeen]), 0, false});
    }

    if (page.History == nullptr) {
        return;
    }
    ReadingRow row;
    std::int64_t newest = unit.ReadingsSince;
    // Example: with ReadingsSince 1000, a quantity last taken at 1500 and another at 1200 both go
    // into the row, and the row is stamped 1500. A quantity last taken at 900 is left empty.
    for (int i = 0; i < kQuantityCount; ++i) {
        const auto quantity = static_cast<Quantity>(i);
        if (!IsPolled(GroupOf(quantity))) {
            continue;
        }
        const std::optional<ReadingValue> value = page.History->Latest(quantity);
        if (value && value->Last > unit.ReadingsSince) {
            row.Values[static_cast<std::size_t>(i)] = value->Max;
            newest = std::max(newest, value->Last);
        }
    }
    // Nothing is sent when no polled quantity moved past the mark; otherwise the mark advances so
    // the same values are not sent twice.
    if (newest > unit.ReadingsSince) {
        unit.ReadingsSince = newest;
        m_session->PublishReading(
            unit.Name,
            OutboundMessage{m_topics->Readings(unit.Name), ReadingsPayload(newest, row), 1, false});
    }
}
