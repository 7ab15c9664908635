#pragma once

#include "platform/WaitHook.h"
#include "unit/UnitServices.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Plays the operator at the busy indicator: records every wait report and stage the core
// makes, and answers "Stop waiting" at the report a test chooses and "Stop after this unit"
// after the stage it chooses.
class ScriptedWaits : public WaitHook {
public:
    bool Waiting(const WaitProgress& progress) override {
        Reports.push_back(progress);
        Events.push_back("wait " + progress.What);
        if (StopWhen && StopWhen(progress)) {
            ++Stops;
            Events.push_back("stop");
            return false;
        }
        return true;
    }
    void WaitEnded() override {
        ++Ended;
        Events.push_back("ended");
    }
    void Stage(const std::string& text) override {
        Stages.push_back(text);
        Events.push_back("stage " + text);
    }
    void StageEnded() override {
        ++StagesEnded;
        Events.push_back("stages ended");
    }
    bool StopRequested() override { return StopAfterStage > 0 && Stages.size() >= StopAfterStage; }

    // Stops every wait at its first report.
    void StopEveryWait() {
        StopWhen = [](const WaitProgress&) { return true; };
    }
    // The reports of waits for this.
    std::vector<WaitProgress> ReportsOf(const std::string& what) const {
        std::vector<WaitProgress> found;
        for (const WaitProgress& report : Reports) {
            if (report.What == what) {
                found.push_back(report);
            }
        }
        return found;
    }

    std::function<bool(const WaitProgress&)> StopWhen;
    std::size_t StopAfterStage = 0; // 0: never
    std::vector<WaitProgress> Reports;
    std::vector<std::string> Stages;
    // Reports (by what they wait for), stops, ends and stages in the order they came.
    std::vector<std::string> Events;
    int Stops = 0;
    int Ended = 0;
    int StagesEnded = 0;
};

// The services with the waits reported to waits.
inline UnitServices WithWaits(UnitServices services, WaitHook& waits) {
    services.waits = &waits;
    return services;
}
