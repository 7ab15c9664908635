/*
 * Drives the page's command box and its command-file run against a simulated unit and checks what
 * is sent, logged and kept in the history. The CommandLine fixture types or chooses a command,
 * writes file bytes into a temporary folder, and exposes the box's entry list as the history,
 * newest first. The history holds at most ten entries and grows only from typed text that is not
 * already there in any letter case. A file run logs a four-line header before anything is sent and
 * three closing lines after, and it refuses anything that is not a regular file of at most 16 MB.
 * The last test uses a scripted peer that closes partway through a run.
 */
#include "platform/FormatSystemError.h"
#include "support/ScriptedPeer.h"
#include "support/SimulatedPage.h"
#include "support/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using Texts = std::vector<std::string>;

namespace {

// The rule line that frames both the header and the closing lines of a file run.
constexpr const char* kStars = "***************************************************";

class CommandLine : public SimulatedPage {
protected:
    // Types the text into the box and sends it.
    void Type(const std::string& text) {
        page.Controls.CommandBox.Text = text;
        // Marks the text as typed, which is what lets SendCommandLine add it to the history.
        page.OnCommandTextEdited();
        page.SendCommandLine();
    }
    // Chooses an entry from the list and sends it.
    void Choose(const std::string& entry) {
        page.Controls.CommandBox.Text = entry;
        // Marks the text as chosen from the list, which the history test shows adds no entry.
        page.OnCommandChosen();
        page.SendCommandLine();
    }
    // Writes in binary mode so that CR bytes and the byte order mark reach the file exactly as
    // given.
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = (folder.Path() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    Texts& History() { return page.Controls.CommandBox.Entries; }

    TempFolder folder;
};

} // namespace

// The echo is the first line logged and the reply is the last, and the sent command goes to the
// top of the history.
TEST_F(CommandLine, SendsTheTypedCommandAndLogsItsReply) {
    Connect();
    const std::size_t before = LogSize();
    Type("MO 2");
    EXPECT_EQ(unit.ReceivedCommands(), Texts{"MO 2"});
    const Texts logged = LogSince(before);
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged.front(), "Send > MO 2");
    EXPECT_EQ(logged.back(), "Receive < mo 2");
    EXPECT_EQ(History().front(), "MO 2");
}

TEST_F(CommandLine, ACommandIsCutAt511CharactersNeverInsideOne) {
    // A frame that long does not fit the TCP link's send buffer, so it is refused unsent; the
    // cut shows in the echo line.
    std::string accents;
    // 600 two-byte sequences, 1200 bytes in all.
    for (int i = 0; i < 600; ++i) {
        accents += "\xC3\xA9";
    }
    for (const std::string& typed : {std::string(600, 'A'), accents}) {
        // Connects again only if an earlier pass left no link.
        if (page.Link == nullptr) {
            Connect();
        }
        const std::size_t before = LogSize();
        Type(typed);
        ASSERT_GT(LogSize(), before);
        // 600 'A's are cut to 511. The 1200 bytes of pairs are cut to the first 1022 bytes, 511
        // whole pairs, so no pair is split.
        const std::string expected =
            typed[0] == 'A' ? std::string(511, 'A') : accents.substr(0, 2 * 511);
        EXPECT_EQ(page.Controls.LogEntries[before], "Send > " + expected);
    }
}

TEST_F(CommandLine, WithoutALinkNothingIsSentAndTheHistoryStays) {
    // Fills the history with its starting entries, with no link opened.
    page.OnInitDialog();
    const Texts history = History();
    const std::size_t before = LogSize();
    Type("VR");
    Type("NEW");
    // One error line for each attempt, and "NEW" never enters the history.
    EXPECT_EQ(LogSince(before), Texts(2, "++ Error: No host connection to RKM5 device active."));
    EXPECT_EQ(History(), history);
}

TEST_F(CommandLine, TheHistoryTakesNewTypedCommandsOnTopAndKeepsTen) {
    page.OnInitDialog();
    Connect();
    // The six entries the page starts with.
    ASSERT_EQ(History(), (Texts{"IF", "ILA A", "ILB A", "LC 0", "LC 1", "VR"}));

    // Matches "LC 1" apart from letter case, so it is sent but not added.
    Type("lc 1"); // the entry "LC 1" in other letters
    Choose("VR"); // chosen from the list
    Type("te");
    EXPECT_EQ(History(), (Texts{"te", "IF", "ILA A", "ILB A", "LC 0", "LC 1", "VR"}));

    // Seven entries plus these four make eleven, so "VR" at the bottom is already gone and the
    // size reads 10.
    for (const char* command : {"MO 1", "MO 0", "IY", "ST A"}) {
        Type(command);
    }
    EXPECT_EQ(History().size(), 10u);
    // The eleventh entry pushes the bottom one out.
    Type("ER");
    EXPECT_EQ(History(),
              (Texts{"ER", "ST A", "IY", "MO 0", "MO 1", "te", "IF", "ILA A", "ILB A", "LC 0"}));
    // A text typed and then sent a second time from the list adds nothing.
    page.Controls.CommandBox.Text = "NEW";
    page.OnCommandTextEdited();
    page.OnCommandChosen();
    page.SendCommandLine();
    EXPECT_EQ(History().front(), "ER");
}

// "" is the only text the command line does not send: a blank is a command, as in a file.
TEST_F(CommandLine, AnEmptyLineSendsAndLogsNothing) {
    // sent and logged are the commands the unit must receive and the first line that must be
    // logged; empty lists mean nothing at all.
    struct Row {
        const char* name;
        bool connected;
        const char* text;
        Texts sent;
        Texts logged;
    };
    const std::vector<Row> rows = {
        {"EmptyConnected", true, "", {}, {}},
        {"EmptyWithoutALink", false, "", {}, {}},
        {"ABlankConnected", true, " ", {" "}, {"Send >  "}},
        {"ABlankWithoutALink",
         false,
         " ",
         {},
         {"++ Error: No host connection to RKM5 device active."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Brings the link into the state the row needs, since the rows alternate between connected
        // and not.
        if (row.connected && page.Link == nullptr) {
            Connect();
        } else if (!row.connected && page.Link != nullptr) {
            page.DisconnectTcp();
        }
        // Cleared so that commands from earlier rows do not count.
        unit.ClearReceivedCommands();
        const std::size_t before = LogSize();
        Type(row.text);
        EXPECT_EQ(unit.ReceivedCommands(), row.sent);
        const Texts logged = LogSince(before);
        // Only the first line is compared, because a connected blank logs its reply after the
        // echo.
        if (row.logged.empty()) {
            EXPECT_TRUE(logged.empty());
        } else {
            ASSERT_FALSE(logged.empty());
            EXPECT_EQ(logged.front(), row.logged.front());
        }
    }
}

TEST_F(CommandLine, UpAndDownWalkTheHistoryFromTheNewestEntry) {
    page.OnInitDialog();
    Connect();
    Type("TE");
    Type("VT");
    ASSERT_EQ(History().front(), "VT");
    CommandBoxControl& box = page.Controls.CommandBox;
    // The unsent draft is what stepping down past the newest entry brings back.
    box.Text = "draft";
    page.OnCommandTextEdited();
    struct Step {
        bool older;
        const char* text;
    };
    // Up gives VT and then TE, down gives VT and then the draft, a further down stays on the
    // draft, and up returns to VT.
    const std::vector<Step> steps = {{true, "VT"},     {true, "TE"},     {false, "VT"},
                                     {false, "draft"}, {false, "draft"}, {true, "VT"}};
    for (const Step& step : steps) {
        page.StepCommandHistory(step.older);
        EXPECT_EQ(box.Text, step.text);
    }
    // An entry walked to is sent again without being added again.
    page.SendCommandLine();
    EXPECT_EQ(unit.ReceivedCommands().back(), "VT");
    EXPECT_EQ(History().front(), "VT");
    EXPECT_EQ(std::count(History().begin(), History().end(), "VT"), 1);
    // Up from the oldest entry stays on it.
    for (std::size_t i = 0; i <= History().size(); ++i) {
        page.StepCommandHistory(true);
    }
    EXPECT_EQ(box.Text, History().back());
}

TEST_F(CommandLine, AFileRunSendsWhatItsCommentsLeaveBetweenHeaderAndClosingLines) {
    Connect();
    const std::string path = WriteFile(
        "seq.txt", "MO 1\n// comment\nIY E 500 // half\n/* block\nLC E 1\n*/ LC E 0\nLC F 1\n");
    // The fake prompter answers the file dialog with this path.
    fs.prompter.FileAnswers = {path};
    // Passed to the file dialog as its starting name, as the next expectation checks.
    page.LogFilePath = "/somewhere/log.txt";
    const std::size_t before = LogSize();
    page.RunCommandFile();

    // The blank left before the line comment is sent as part of the command.
    EXPECT_EQ(unit.ReceivedCommands(), (Texts{"MO 1", "IY E 500 ", "LC F 1"}));
    ASSERT_EQ(fs.prompter.FileRequests.size(), 1u);
    EXPECT_EQ(fs.prompter.FileRequests[0].FileName, "/somewhere/log.txt");
    const Texts logged = LogSince(before);
    ASSERT_GE(logged.size(), 7u);
    // Header: the rule, the file path, a fixed time stamp line and the rule again.
    EXPECT_EQ(Texts(logged.begin(), logged.begin() + 4),
              (Texts{kStars, "*** run commands from " + path + " ***",
                     "***  24.12.2024 - 09:05:07:042 ***", kStars}));
    EXPECT_EQ(Texts(logged.end() - 3, logged.end()),
              (Texts{kStars, "*** end run commands from file: " + path + " ***", kStars}));
    Texts sendLines;
    for (const std::string& line : logged) {
        // rfind from position 0 serves as a starts-with test.
        if (line.rfind("Send: ", 0) == 0) {
            sendLines.push_back(line);
        }
    }
    EXPECT_EQ(sendLines, (Texts{"Send: MO 1", "Send: IY E 500 ", "Send: LC F 1"}));
    EXPECT_TRUE(fs.prompter.Messages.empty());
}

TEST_F(CommandLine, AFileRunNeedsAnOpenLinkAndAReadableFile) {
    fs.prompter.FileAnswers = {WriteFile("seq.txt", "VR\n")};
    // No Connect has run yet, so the run stops with this prompt.
    page.RunCommandFile();
    EXPECT_EQ(fs.prompter.Messages, Texts{"no Rkm5 selected, interface not open"});

    Connect();
    const std::size_t before = LogSize();
    fs.prompter.FileAnswers = {(folder.Path() / "missing.txt").string()};
    page.RunCommandFile();
    // Only the start is fixed; the rest of the message names the path and the reason.
    EXPECT_EQ(fs.prompter.Messages.back().rfind("command Listfile could not be opened\n", 0), 0u)
        << fs.prompter.Messages.back();
    // The header stays, no closing lines follow.
    const Texts logged = LogSince(before);
    // Exactly the four header lines, since the run stops before sending.
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged.back(), kStars);
    EXPECT_TRUE(unit.ReceivedCommands().empty());

    // Cancelling the dialog does nothing at all.
    const std::size_t messages = fs.prompter.Messages.size();
    page.RunCommandFile();
    EXPECT_EQ(fs.prompter.Messages.size(), messages);
    // The log still holds only the header from the failed run.
    EXPECT_EQ(LogSize(), before + 4);
}

// Only a regular file of at most 16 MB is run; anything else is refused with its path and the
// reason, after the header and before anything is sent.
struct RefusedFileRow {
    const char* name;
    std::function<std::string(const TempFolder&)> make; // gives the path
    // The text expected after the path and ": " in the refusal message.
    std::string reason;
};

// Printing only the name keeps GoogleTest from trying to print the std::function member when it
// describes a row.
void PrintTo(const RefusedFileRow& row, std::ostream* os) {
    *os << row.name;
}

// Writes three bytes and lets truncate extend the file to size without writing the rest. A failed
// truncate is recorded, but the path is still returned.
std::string SparseFile(const TempFolder& folder, off_t size) {
    const std::string path = (folder.Path() / "big.txt").string();
    std::ofstream(path, std::ios::binary) << "VR\n";
    if (::truncate(path.c_str(), size) != 0) {
        ADD_FAILURE() << "truncate failed";
    }
    return path;
}

class CommandFileRefused : public CommandLine,
                           public ::testing::WithParamInterface<RefusedFileRow> {};

// Whatever the reason, the run returns false, shows one message, leaves only the header in the
// log, sends nothing and keeps the link.
TEST_P(CommandFileRefused, WithItsPathAndReasonAndSendsNothing) {
    const RefusedFileRow& row = GetParam();
    Connect();
    const std::string path = row.make(folder);
    fs.prompter.FileAnswers = {path};
    const std::size_t before = LogSize();
    EXPECT_FALSE(page.RunCommandFile());
    EXPECT_EQ(fs.prompter.Messages,
              Texts{"command Listfile could not be opened\n" + path + ": " + row.reason});
    EXPECT_EQ(LogSize(), before + 4) << "the header stays, no closing lines follow";
    EXPECT_TRUE(unit.ReceivedCommands().empty());
    EXPECT_NE(page.Link, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Unit, CommandFileRefused,
    ::testing::Values(RefusedFileRow{"EndlessDevice",
                                     [](const TempFolder&) { return std::string("/dev/zero"); },
                                     "it is a device, not a file"},
                      RefusedFileRow{"Fifo",
                                     [](const TempFolder& folder) {
                                         const std::string path = (folder.Path() / "pipe").string();
                                         if (::mkfifo(path.c_str(), 0600) != 0) {
                                             ADD_FAILURE() << "mkfifo failed";
                                         }
                                         return path;
                                     },
                                     "it is a pipe (FIFO), not a file"},
                      RefusedFileRow{"Folder",
                                     [](const TempFolder& folder) {
                                         // A folder with a text-file name, so the refusal must
                                         // come from its kind and not its name.
                                         const auto path = folder.Path() / "commands.txt";
                                         std::filesystem::create_directory(path);
                                         return path.string();
                                     },
                                     "it is a folder, not a file"},
                      RefusedFileRow{"OneByteOverSixteenMegabytes",
                                     [](const TempFolder& folder) {
                                         // 16 * 1024 * 1024 + 1 = 16777217 bytes, one byte over
                                         // the limit.
                                         return SparseFile(folder, 16 * 1024 * 1024 + 1);
                                     },
                                     "it holds more than 16 MB"},
                      RefusedFileRow{"Missing",
                                     [](const TempFolder& folder) {
                                         // The expected reason is the platform's own text for
                                         // ENOENT.
                                         return (folder.Path() / "missing.txt").string();
                                     },
                                     FormatSystemError(ENOENT)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLine, AFileOfSixteenMegabytesRuns) {
    Connect();
    const std::size_t size = 16 * 1024 * 1024;
    // "VR\n//" is 5 bytes. Adding 16777216 - 5 - 1 'x's and a final newline gives exactly 16777216
    // bytes, whose second line is one comment, so only VR is sent.
    std::string bytes = "VR\n//";
    bytes.append(size - bytes.size() - 1, 'x');
    bytes += '\n';
    const std::string path = WriteFile("big.txt", bytes);
    fs.prompter.FileAnswers = {path};
    EXPECT_TRUE(page.RunCommandFile());
    EXPECT_EQ(unit.ReceivedCommands(), Texts{"VR"});
    EXPECT_TRUE(fs.prompter.Messages.empty());
}

// What reaches the unit from files written by other editors: a byte order mark, and line
// ends of any of the three kinds.
struct FileTextRow {
    const char* name;
    std::string bytes;
    Texts received;
};

// Prints only the row's name, as for the refused-file rows.
void PrintTo(const FileTextRow& row, std::ostream* os) {
    *os << row.name;
}

class CommandFileText : public CommandLine, public ::testing::WithParamInterface<FileTextRow> {};

// Each file must end in exactly the listed commands, with no byte order mark and no CR left in
// them.
TEST_P(CommandFileText, ReachesTheUnitAsOneCommandPerLine) {
    Connect();
    fs.prompter.FileAnswers = {WriteFile("seq.txt", GetParam().bytes)};
    EXPECT_TRUE(page.RunCommandFile());
    EXPECT_EQ(unit.ReceivedCommands(), GetParam().received);
}

INSTANTIATE_TEST_SUITE_P(
    Unit, CommandFileText,
    ::testing::Values(
        FileTextRow{"LineFeeds", "TE\nVT\n", {"TE", "VT"}},
        FileTextRow{"Utf8MarkAndCarriageReturnLineFeeds", "\xEF\xBB\xBFTE\r\nVT\r\n", {"TE", "VT"}},
        FileTextRow{"CarriageReturnsOnly", "TE\rVT\rER", {"TE", "VT", "ER"}},
        FileTextRow{
            "Utf8MarkAndCarriageReturnsOnly", "\xEF\xBB\xBFTE\r// note\rVT\r", {"TE", "VT"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds the page and a TCP link by hand against a scripted peer that answers VR and closes after
// reading IF. The run still echoes all four commands and logs its closing lines.
TEST(CommandFileRun, ALinkLostMidFileStillLogsTheRestAndTheClosingLines) {
    TempFolder folder;
    FakeServices fs;
    CLumatrelDlg page(fs.Services());
    page.SerNr = "42";
    std::vector<ScriptedPeer::Step> steps = ScriptedPeer::Login();
    steps.push_back(ScriptedPeer::ExpectLine());
    // The only answer the peer gives, to VR.
    steps.push_back(ScriptedPeer::Send("\x02vr 05,01\x03\r\n>>"));
    steps.push_back(ScriptedPeer::ExpectLine());
    steps.push_back(ScriptedPeer::Close());
    ScriptedPeer peer(steps);
    // Open returns 0 on success, and on failure its message is printed with the assertion.
    auto* tcp = new CRKM5Tcpio(fs.pause);
    ASSERT_EQ(tcp->Open("127.0.0.1", peer.Port()), 0) << tcp->m_strMessage;
    // reset hands the link to page.Link, which owns it from here.
    page.Link.reset(tcp);
    const std::string path = (folder.Path() / "seq.txt").string();
    std::ofstream(path, std::ios::binary) << "VR\nIF\nTE\nVT\n";
    fs.prompter.FileAnswers = {path};

    page.RunCommandFile();

    // The failed read for IF dropped the link.
    EXPECT_EQ(page.Link, nullptr);
    const Texts& log = page.Controls.LogEntries;
    // TE and VT are still echoed after the link is gone.
    for (const char* line : {"Send: VR", "Send: IF", "Send: TE", "Send: VT"}) {
        EXPECT_TRUE(Logged(log, line)) << line;
    }
    EXPECT_EQ(Texts(log.end() - 3, log.end()),
              (Texts{kStars, "*** end run commands from file: " + path + " ***", kStars}));
    // The link loss is prompted once, with the serial number, even though two more commands
    // followed.
    EXPECT_EQ(fs.prompter.Messages, Texts{"TCP connection lost RKM5 SerialNumber: 42"});
}
