#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class Pause;
class WaitHook;

// Requests to units of other stations, sent on their "cmd" topics, and the answers their
// agents send back on "cmd/result".
struct RemoteRequest {
    std::string Station;
    std::string Unit;
    std::string Id;
    std::string Topic;
    std::string Payload;
    // What the request does, for the wait and the answer: "set channel B to 800 mA".
    std::string What;
};

struct RemoteAnswer {
    bool Answered = false;
    bool Ok = false;
    std::string Error;
    std::string Reply;
};

class RemoteCommands {
public:
    // The ids of the requests begin with prefix, so that answers to another window's requests
    // are told apart.
    explicit RemoteCommands(std::string prefix);

    // channel 0 to 3 for A to D.
    RemoteRequest Current(const std::string& station, const std::string& unit, int channel,
                          std::int32_t milliamps);
    RemoteRequest Switch(const std::string& station, const std::string& unit, int channel, bool on);

    // Takes a "cmd/result" message; false when it answers no request of this window.
    bool TakeResult(std::string_view topic, std::string_view payload);

    // Waits until every request is answered, each wake-up reported to the hook, which may end
    // the wait; so does the budget. The answers in the requests' order.
    std::vector<RemoteAnswer> Wait(const std::vector<RemoteRequest>& requests, WaitHook* hook,
                                   Pause& pause, int budgetMs, bool* stopped = nullptr);

    // The question before the requests go, and the text of their answers.
    static std::string Question(const std::vector<RemoteRequest>& requests);
    static std::string AnswerText(const std::vector<RemoteRequest>& requests,
                                  const std::vector<RemoteAnswer>& answers, bool stopped,
                                  int budgetMs);

private:
    RemoteRequest Make(const std::string& station, const std::string& unit, std::string what,
                       const std::string& op, const std::string& fields);

    std::string m_prefix;
    std::uint64_t m_next = 0;
    // The requests sent and not yet waited for, by id, with their answer once it came.
    std::map<std::string, RemoteAnswer, std::less<>> m_pending;
};
