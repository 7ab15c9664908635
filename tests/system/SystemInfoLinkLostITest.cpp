// The system information report of a unit whose link is lost part of the way through.
#include "support/SystemRig.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

Lines FileLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    Lines lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

Lines Prefixed(const std::string& prefix, const Lines& commands) {
    Lines lines;
    for (const std::string& command : commands) {
        lines.push_back(prefix + command);
    }
    return lines;
}

struct LostRow {
    const char* Name;
    const char* LostAt; // the query whose reply breaks off
};

void PrintTo(const LostRow& row, std::ostream* os) {
    *os << row.Name;
}

class SystemInfoLinkLost : public ::testing::TestWithParam<LostRow> {};

// The queries after the loss are still listed, as not sent, and the unit's part of the file is
// closed as usual.
TEST_P(SystemInfoLinkLost, ListsTheRemainingQueriesUnsentAndEndsThePart) {
    const LostRow& row = GetParam();
    SystemRig rig;
    TempFolder folder;
    rig.Connect(0, 0);
    rig.Page(0).SerNr = "1234";
    const Lines queries = rig.Page(0).BuildQueryList();
    const auto lost = std::find(queries.begin(), queries.end(), row.LostAt);
    ASSERT_NE(lost, queries.end());
    SimFaults faults;
    faults.CloseMidReplyTo = row.LostAt;
    rig.sims[0].SetFaults(faults);
    rig.fs.prompter.FileAnswers.push_back((folder.Path() / "report.txt").string());

    rig.system.OnMenuCommand(SystemCommand::SaveSystemInfo);

    EXPECT_EQ(rig.Received(0), Lines(queries.begin(), lost + 1));
    EXPECT_EQ(rig.fs.prompter.Messages, Lines{"TCP connection lost RKM5 SerialNumber: 1234"});
    EXPECT_EQ(rig.Page(0).Link, nullptr);

    const Lines file = FileLines(folder.Path() / "report.txt");
    const auto at = std::find(file.begin(), file.end(), std::string("Send: ") + row.LostAt);
    ASSERT_NE(at, file.end());
    // Behind the failed query: the link's message and the exception line, then only the
    // queries left, then the part's end.
    Lines expected = {"++ IO-Error -4008 thrown: GetResponse failed with error code 0",
                      "  Exception: IO-error on Tcp interface"};
    const Lines rest = Prefixed("Send: ", Lines(lost + 1, queries.end()));
    expected.insert(expected.end(), rest.begin(), rest.end());
    const Lines trailer = {std::string(42, '*'), "*** system info end 1234 ****************",
                           std::string(42, '*'), ""};
    expected.insert(expected.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(Lines(at + 1, file.end()), expected);

    // The log window shows the same queries.
    const Lines& log = rig.Page(0).Controls.LogEntries;
    const auto shown = std::find(log.begin(), log.end(), "  Exception: IO-error on Tcp interface");
    ASSERT_NE(shown, log.end());
    Lines sentAfter;
    std::copy_if(shown, log.end(), std::back_inserter(sentAfter),
                 [](const std::string& line) { return line.rfind("Send: ", 0) == 0; });
    EXPECT_EQ(sentAfter, rest);
    EXPECT_EQ(
        std::count(log.begin(), log.end(), "++ Error: No host connection to RKM5 device active."),
        0);
    EXPECT_EQ(rig.Page(0).LogWriteThrough, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, SystemInfoLinkLost,
                         ::testing::Values(LostRow{"AtTheFifthQuery", "TE"},
                                           LostRow{"AtTheLastQuery", "ST D"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
