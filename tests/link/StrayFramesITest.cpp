// A frame that answers another command than the one sent, come late, is skipped: the link
// reads on for the command's own reply within the same budget.
#include "link/CIntervalTimer.h"
#include "link/CRKM5Rs232IoError.h"
#include "link/CRKM5Serio.h"
#include "link/CRKM5TcpIoError.h"
#include "link/CRKM5Tcpio.h"
#include "support/Fakes.h"
#include "support/PtyPair.h"
#include "support/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kStx = "\x02";
const std::string kEtx = "\x03";
const std::string kReplyEnd = "\r\n>>";

std::string FrameOf(const std::string& text) {
    return kStx + text + kEtx;
}

// What an exchange of "VR" gave: the reply, or the code of the failure.
struct Result {
    std::string Reply;
    int Code = 0;
};

struct SerialRow {
    const char* Name;
    std::vector<std::string> Pieces; // the unit's bytes, 30 ms apart
    Result Expected;
};

TEST(SerialStrayFrames, AreSkippedAndTheCommandsOwnReplyTaken) {
    const std::vector<SerialRow> rows = {
        {"OwnReplyAlone", {FrameOf("vr 5,1")}, {"vr 5,1"}},
        {"StrayInFrontInTheSameChunk", {FrameOf("te 25-24") + FrameOf("vr 5,1")}, {"vr 5,1"}},
        {"StrayInFrontApart", {FrameOf("te 25-24"), FrameOf("vr 5,1")}, {"vr 5,1"}},
        {"TwoStraysAndTheReplyInPieces",
         {FrameOf("er 0") + kStx + "te", " 25" + kEtx + kStx + "vr 5", ",1" + kEtx},
         {"vr 5,1"}},
        {"AnErrorReplyOfTheCommandIsTaken", {FrameOf("vr;er 101")}, {"vr;er 101"}},
        {"AnUnknownTokenIsTaken", {FrameOf("xx 1") + FrameOf("vr 5,1")}, {"xx 1"}},
        // Its reply never comes: the silence after the stray frame fails it as any.
        {"AStrayAloneUsesTheSameBudget", {FrameOf("te 25-24")}, {"", -1014}},
    };
    for (const SerialRow& row : rows) {
        SCOPED_TRACE(row.Name);
        PtyPair pty;
        CRKM5Serio link;
        ASSERT_EQ(link.Open(pty.SlavePath(), 115200), 0) << link.m_strMessage;
        link.SetIdlePolls(3);
        ASSERT_EQ(link.SendCmd("VR"), 0);
        ASSERT_EQ(pty.ReadFrame(), FrameOf("VR"));
        std::thread unit([&] {
            for (const std::string& piece : row.Pieces) {
                pty.Write(piece);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        });
        Result result;
        try {
            link.GetResponse(result.Reply);
        } catch (const CRKM5Rs232IoError& error) {
            result.Code = error.m_nError;
        }
        unit.join();
        EXPECT_EQ(result.Reply, row.Expected.Reply);
        EXPECT_EQ(result.Code, row.Expected.Code);
    }
}

struct TcpRow {
    const char* Name;
    std::vector<ScriptedPeer::Step> Reply;
    Result Expected;
};

TEST(TcpStrayFrames, AreSkippedAndTheCommandsOwnReplyTaken) {
    using S = ScriptedPeer;
    const std::string vr = FrameOf("vr 5,1") + kReplyEnd;
    const std::string te = FrameOf("te 25-24") + kReplyEnd;
    const std::vector<TcpRow> rows = {
        {"OwnReplyAlone", {S::Send(vr)}, {"vr 5,1"}},
        {"StrayInFrontInTheSameSegment", {S::Send(te + vr)}, {"vr 5,1"}},
        {"StrayInFrontApart", {S::Send(te), S::Pause(30), S::Send(vr)}, {"vr 5,1"}},
        {"StrayWhosePromptComesWithTheReply",
         {S::Send(FrameOf("te 25-24") + "\r\n"), S::Pause(30), S::Send(">>" + vr)},
         {"vr 5,1"}},
        {"StrayWhosePromptComesAlone",
         {S::Send(FrameOf("er 0") + "\r\n"), S::Pause(30), S::Send(">>"), S::Pause(30),
          S::Send(vr)},
         {"vr 5,1"}},
        {"AnErrorReplyOfTheCommandIsTaken",
         {S::Send(FrameOf("vr;er 101") + kReplyEnd)},
         {"vr;er 101"}},
        {"AnUnknownTokenIsTaken", {S::Send(FrameOf("xx 1") + kReplyEnd + vr)}, {"xx 1"}},
        // Its reply never comes: the read after the stray frame times out as any.
        {"AStrayAloneUsesTheSameBudget", {S::Send(te), S::Pause(500)}, {"", -4008}},
    };
    for (const TcpRow& row : rows) {
        SCOPED_TRACE(row.Name);
        std::vector<S::Step> steps = S::Login();
        steps.push_back(S::ExpectLine());
        steps.insert(steps.end(), row.Reply.begin(), row.Reply.end());
        ScriptedPeer peer(steps);
        RecordingPause pause;
        CRKM5Tcpio tcp(pause);
        // A clock that runs ten times fast, so that a read's 3 s pass in 0.3 s.
        const LinkClock::time_point base = LinkClock::now();
        tcp.SetClock([base] { return base + (LinkClock::now() - base) * 10; });
        ASSERT_EQ(tcp.Open("127.0.0.1", peer.Port()), 0) << tcp.m_strMessage;
        Result result;
        try {
            tcp.SendCmd("VR");
            tcp.GetResponse(result.Reply);
        } catch (const CRKM5TcpIoError& error) {
            result.Code = error.m_nError;
        }
        EXPECT_EQ(result.Reply, row.Expected.Reply);
        EXPECT_EQ(result.Code, row.Expected.Code);
    }
}

} // namespace
