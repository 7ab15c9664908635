#pragma once

#include <string>
#include <string_view>

// The topics of one station: "lumatrel/<station>/status" and "lumatrel/<station>/<unit>/<leaf>".
// A name becomes one topic level: '/', '+', '#', control characters and anything that is not
// UTF-8-safe ASCII become '_', so that a host or serial name can never open a wildcard or a
// level of its own; an empty name becomes "_".
std::string TopicLevel(std::string_view name);

// The host's name, which names the station when none is given; "localhost" when it has none.
std::string HostName();

class StationTopics {
public:
    explicit StationTopics(std::string_view station);

    const std::string& Station() const { return m_station; }
    std::string Status() const;
    std::string State(std::string_view unit) const;
    std::string Readings(std::string_view unit) const;
    std::string Log(std::string_view unit) const;
    std::string Command(std::string_view unit) const;
    std::string CommandResult(std::string_view unit) const;
    // "lumatrel/<station>/+/cmd", the filter the commands are taken with.
    std::string CommandFilter() const;
    // The unit level of a command topic of this station; empty when topic is none.
    std::string UnitOfCommandTopic(std::string_view topic) const;

private:
    std::string Unit(std::string_view unit, const char* leaf) const;

    std::string m_station;
};
