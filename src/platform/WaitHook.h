#pragma once

#include <string>

class Pause;

// Where a wait on a unit stands: who is waited on ("RKM5 30001 (TCP 127.0.0.11)"), for what
// ("reply to TE"), and how long so far of how long at most.
struct WaitProgress {
    std::string Who;
    std::string What;
    int ElapsedMs = 0;
    int LimitMs = 0;
};

// Where the core's waits on units reach the front end. The poll loops of the links, the
// discovery and the fixed pauses wake at least every 100 ms and report every wake-up, so that
// a window can stay alive while the one thread waits; the core itself stays single-threaded
// and knows nothing of windows.
class WaitHook {
public:
    virtual ~WaitHook() = default;
    // A wake-up of a wait in progress; false ends the wait now, as its time limit would.
    virtual bool Waiting(const WaitProgress& progress) = 0;
    // The wait last reported is over.
    virtual void WaitEnded() {}
    // An operation over several units has come to the next one ("Connecting 3 of 20: ...").
    virtual void Stage(const std::string& text) { (void)text; }
    // That operation is over.
    virtual void StageEnded() {}
    // Asked between units: true when the operator wants the operation to stop there.
    virtual bool StopRequested() { return false; }
    // Asked before a command goes out to a unit: true holds it back, the run being stopped
    // short of its closing steps.
    virtual bool HoldsCommands() { return false; }
    // Asked when a command failed on a link that is still open: true when the failure was a
    // wait this hook stopped and the link is to be kept, so that the closing steps can still
    // reach the unit; false gives the link up as lost.
    virtual bool KeepsLinkAfterStop() { return false; }
};

// Lets every wait run its course.
class NoWaitHook : public WaitHook {
public:
    bool Waiting(const WaitProgress&) override { return true; }
};

// Reports the waits of one owner (a link, a discovery run, a page's pauses) to a hook, when
// there is one. Spans nest: the hook sees one wait from the first report in the outermost
// span until that span ends, and once it asked to stop, every later wake-up in the same wait
// stops too, so that a wait of several steps (a login, a reply read in parts) ends as one.
class WaitReports {
public:
    WaitReports() = default;
    WaitReports(WaitHook* hook, std::string who) : m_hook(hook), m_who(std::move(who)) {}
    WaitReports(const WaitReports&) = delete;
    WaitReports& operator=(const WaitReports&) = delete;

    void Attach(WaitHook* hook, std::string who);
    void SetWho(std::string who) { m_who = std::move(who); }
    const std::string& Who() const { return m_who; }
    WaitHook* Hook() const { return m_hook; }

    class Span {
    public:
        explicit Span(WaitReports& reports);
        Span(const Span&) = delete;
        Span& operator=(const Span&) = delete;
        ~Span();

    private:
        WaitReports& m_reports;
    };

    // A wake-up inside a span; false: end the wait now. Always true without a hook.
    bool Report(const std::string& what, int elapsedMs, int limitMs);
    // The wait in progress was told to stop.
    bool Stopped() const { return m_stopped; }
    // A wait of this owner was told to stop at some time.
    bool EverStopped() const { return m_everStopped; }
    // From now on every wait ends at its first wake-up, without asking the hook: the operator
    // has given the owner up.
    void StopFromNowOn() { m_givenUp = true; }
    // A fixed pause of ms in slices of at most 100 ms, each reported; a stop ends it early.
    // Without a hook it is one pause of ms.
    void PauseFor(Pause& pause, const std::string& what, int ms);

private:
    WaitHook* m_hook = nullptr;
    std::string m_who;
    int m_depth = 0;
    bool m_reported = false;
    bool m_stopped = false;
    bool m_everStopped = false;
    bool m_givenUp = false;
};

// The stages of one operation over several units: the hook hears of each unit the operation
// comes to, and of its end.
class WaitStages {
public:
    explicit WaitStages(WaitHook* hook) : m_hook(hook) {}
    WaitStages(const WaitStages&) = delete;
    WaitStages& operator=(const WaitStages&) = delete;
    ~WaitStages();

    // "Connecting 3 of 20: RKM5 30003 (TCP 127.0.0.13)" from the verb, the unit's place and
    // count, and who it is.
    void Stage(const char* verb, int number, int count, const std::string& who);
    // Between units: the operator asked to stop after the unit just done.
    bool StopRequested();

private:
    WaitHook* m_hook;
    bool m_told = false;
};

// The longest a poll loop sleeps between two reports.
inline constexpr int kWaitSliceMs = 100;
