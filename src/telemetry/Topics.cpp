/*
 * Builds the broker topics of a station and its units and maps names onto single topic levels.
 * Station and unit names pass through TopicLevel, so every topic is "lumatrel/<station>/status" or
 * "lumatrel/<station>/<unit>/<leaf>" with no extra levels or wildcards.
 */
#include "telemetry/Topics.h"

#include <unistd.h>

#include <climits>

std::string TopicLevel(std::string_view name) {
    std::string level;
    level.reserve(name.size());
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Byte by byte: a space or a two-byte UTF-8 letter becomes "_" or "__", so "my host" gives
        // "my_host".
        level += (u < 0x21 || u > 0x7E || c == '/' || c == '+' || c == '#') ? '_' : c;
    }
    return level.empty() ? std::string("_") : level;
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte less than the zeroed buffer is passed, so the name stays terminated even when
    // gethostname truncates it.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

StationTopics::StationTopics(std::string_view station) : m_station(TopicLevel(station)) {}

std::string StationTopics::Status() const {
    return "lumatrel/" + m_station + "/status";
}

std::string StationTopics::Unit(std::string_view unit, const char* leaf) const {
    return "lumatrel/" + m_station + "/" + TopicLevel(unit) + "/" + leaf;
}

std::string StationTopics::State(std::string_view unit) const {
    return Unit(unit, "state");
}

std::string StationTopics::Readings(std::string_view unit) const {
    return Unit(unit, "readings");
}

std::string StationTopics::Log(std::string_view unit) const {
    return Unit(unit, "log");
}

std::string StationTopics::Command(std::string_view unit) const {
    return Unit(unit, "cmd");
}

std::string StationTopics::CommandResult(std::string_view unit) const {
    return Unit(unit, "cmd/result");
}

std::string StationTopics::CommandFilter() const {
    return "lumatrel/" + m_station + "/+/cmd";
}

std::string StationTopics::UnitOfCommandTopic(std::string_view topic) const {
    const std::string prefix = "lumatrel/" + m_station + "/";
    constexpr std::string_view suffix = "/cmd";
    // At least one character must lie between prefix and suffix: "lumatrel/<station>//cmd" yields
    // empty, as does "lumatrel/<station>/a/b/cmd" below.
    if (topic.size() <= prefix.size() + suffix.size() || topic.substr(0, prefix.size()) != prefix ||
        topic.substr(topic.size() - suffix.size()) != suffix) {
        return {};
    }
    const std::string_view unit =
        topic.substr(prefix.size(), topic.size() - prefix.size() - suffix.size());
    if (unit.find('/') != std::string_view::npos) {
        return {};
    }
    return std::string(unit);
}
