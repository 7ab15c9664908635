/*
 * Builds command requests for units of other stations, collects their answers and turns both into
 * text for the operator. Make gives each request an id of the prefix and a running number, fills
 * its payload and records the id as pending. TakeResult fills the answer of a pending id from a
 * "cmd/result" message. Wait polls those pending entries until all are answered, the budget runs
 * out or the hook ends the wait, then hands the answers back and forgets the ids. Question and
 * AnswerText only format requests and answers.
 */
#include "telemetry/RemoteCommands.h"

#include "platform/Pause.h"
#include "platform/WaitHook.h"
#include "telemetry/Topics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace {

using nlohmann::json;

// The pause between two checks while waiting: a 5000 ms budget allows roughly 250 of them.
constexpr int kSliceMs = 20;

// Channel 0 to 3 gives "A" to "D"; anything outside is clamped first, so 7 gives "D" and -1 gives
// "A".
std::string Letter(int channel) {
    return std::string(1, static_cast<char>('A' + std::clamp(channel, 0, 3)));
}

std::string Whose(const RemoteRequest& request) {
    return "unit " + request.Unit + " at station " + request.Station;
}

// Only an ASCII lowercase first letter is raised: "unit 7 at station s1" becomes "Unit 7 at
// station s1".
std::string Capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

} // namespace

RemoteCommands::RemoteCommands(std::string prefix) : m_prefix(std::move(prefix)) {}

RemoteRequest RemoteCommands::Make(const std::string& station, const std::string& unit,
                                   std::string what, const std::string& op,
                                   const std::string& fields) {
    RemoteRequest request;
    request.Station = station;
    request.Unit = unit;
    // Ids run "<prefix>-1", "<prefix>-2", … over this object's lifetime, so two requests of one
    // object never share an id.
    request.Id = m_prefix + "-" + std::to_string(++m_next);
    request.Topic = StationTopics(station).Command(unit);
    // fields must be a JSON object: id and op are then set on it, overwriting any keys of those
    // names.
    json body = json::parse(fields);
    body["id"] = request.Id;
    body["op"] = op;
    // Invalid UTF-8 in any string is replaced rather than making the dump throw.
    request.Payload = body.dump(-1, ' ', false, json::error_handler_t::replace);
    request.What = std::move(what);
    // Registered before it is sent, so that an answer arriving early is still matched by
    // TakeResult.
    m_pending[request.Id] = RemoteAnswer{};
    return request;
}

RemoteRequest RemoteCommands::Current(const std::string& station, const std::string& unit,
                                      int channel, std::int32_t milliamps) {
    json fields = {{"channel", Letter(channel)}, {"mA", milliamps}};
    return Make(station, unit,
                "set channel " + Letter(channel) + " to " + std::to_string(milliamps) + " mA",
                "current", fields.dump());
}

RemoteRequest RemoteCommands::Switch(const std::string& station, const std::string& unit,
                                     int channel, bool on) {
    json fields = {{"channel", Letter(channel)}, {"on", on}};
    return Make(station, unit, "switch channel " + Letter(channel) + (on ? " on" : " off"),
                "switch", fields.dump());
}

bool RemoteCommands::TakeResult(std::string_view topic, std::string_view payload) {
    constexpr std::string_view kLeaf = "/cmd/result";
    // Any topic ending in "/cmd/result" is accepted; which request it answers is decided by the id
    // alone.
    if (topic.size() < kLeaf.size() || topic.substr(topic.size() - kLeaf.size()) != kLeaf) {
        return false;
    }
    // Parsed without exceptions: unreadable JSON yields a discarded value, which fails the object
    // test below.
    const json body = json::parse(payload.begin(), payload.end(), nullptr, false);
    if (!body.is_object()) {
        return false;
    }
    const auto id = body.find("id");
    if (id == body.end() || !id->is_string()) {
        return false;
    }
    const auto pending = m_pending.find(id->get_ref<const std::string&>());
    if (pending == m_pending.end()) {
        return false;
    }
    RemoteAnswer& answer = pending->second;
    answer.Answered = true;
    const auto ok = body.find("ok");
    // Ok is true only for a boolean true; a missing or non-boolean "ok" counts as failure.
    answer.Ok = ok != body.end() && ok->is_boolean() && ok->get<bool>();
    const auto error = body.find("error");
    answer.Error = error != body.end() && error->is_string() ? error->get<std::string>() : "";
    // A failure always carries a text, so AnswerText never shows an empty reason.
    if (!answer.Ok && answer.Error.empty()) {
        answer.Error = "the request failed";
    }
    const auto reply = body.find("reply");
    answer.Reply = reply != body.end() && reply->is_string() ? reply->get<std::string>() : "";
    return true;
}

std::vector<RemoteAnswer> RemoteCommands::Wait(const std::vector<RemoteRequest>& requests,
                                               WaitHook* hook, Pause& pause, int budgetMs,
                                               bool* stopped) {
    const auto start = std::chrono::steady_clock::now();
    auto answered = [&] {
        return std::all_of(requests.begin(), requests.end(), [&](const RemoteRequest& request) {
            const auto it = m_pending.find(request.Id);
            // An id that is no longer pending counts as answered, so it never holds the loop open.
            return it == m_pending.end() || it->second.Answered;
        });
    };
    bool stop = false;
    {
        // The block closes the reports and their span before the answers are gathered below.
        WaitReports reports(hook, requests.empty() ? std::string() : Whose(requests.front()));
        WaitReports::Span span(reports);
        const std::string what =
            requests.size() == 1 ? "answer to " + requests.front().What
                                 : "answers to " + std::to_string(requests.size()) + " requests";
        while (!answered()) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count();
            if (elapsed >= budgetMs) {
                break;
            }
            // The hook lets the window's event loop run, which hands the answers in.
            if (!reports.Report(what, static_cast<int>(elapsed), budgetMs)) {
                stop = true;
                break;
            }
            // The report may already have delivered the last answers; the pause is skipped then so
            // the loop ends at once.
            if (!answered()) {
                pause.Wait(kSliceMs);
            }
        }
    }
    std::vector<RemoteAnswer> answers;
    for (const RemoteRequest& request : requests) {
        const auto it = m_pending.find(request.Id);
        // An id that is not pending, such as the second of two requests with the same id, yields
        // an empty, unanswered answer.
        answers.push_back(it != m_pending.end() ? it->second : RemoteAnswer{});
        if (it != m_pending.end()) {
            // Erased here, so each answer is handed out once and a later result with this id is
            // refused by TakeResult.
            m_pending.erase(it);
        }
    }
    if (stopped != nullptr) {
        *stopped = stop;
    }
    return answers;
}

std::string RemoteCommands::Question(const std::vector<RemoteRequest>& requests) {
    if (requests.size() == 1) {
        const RemoteRequest& request = requests.front();
        return Capitalised(Whose(request)) + ": " + request.What + "?";
    }
    // The text of several requests assumes they switch off one station's channels; the station
    // named is that of the last request.
    std::string units;
    std::string station;
    for (const RemoteRequest& request : requests) {
        station = request.Station;
        // A unit whose name already occurs in the list text is not added again.
        if (units.find(request.Unit) == std::string::npos) {
            units += (units.empty() ? "" : ", ") + request.Unit;
        }
    }
    return "Switch all channels of station " + station + " off (units " + units + ")?";
}

std::string RemoteCommands::AnswerText(const std::vector<RemoteRequest>& requests,
                                       const std::vector<RemoteAnswer>& answers, bool stopped,
                                       int budgetMs) {
    std::string text;
    // Only pairs present in both vectors are written; the answers are expected in the requests'
    // order, as Wait returns them.
    for (std::size_t i = 0; i < requests.size() && i < answers.size(); ++i) {
        const RemoteRequest& request = requests[i];
        const RemoteAnswer& answer = answers[i];
        std::string line = Capitalised(Whose(request)) + ", " + request.What + ": ";
        if (answer.Answered && answer.Ok) {
            line += "done" + (answer.Reply.empty() ? std::string() : "\n" + answer.Reply);
        } else if (answer.Answered) {
            line += answer.Error;
        } else if (stopped) {
            line += "no answer, the wait was stopped";
        } else {
            // Whole seconds, rounded down: a budget of 2500 ms reads "2 s".
            line += "no answer within " + std::to_string(budgetMs / 1000) + " s";
        }
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}
