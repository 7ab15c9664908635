/*
 * Tests for the unit page's log window: saving its lines to a file the operator picks,
 * write-through of each new line to a chosen file, and hiding the list. Each test drives a page
 * built on fake services. The fake prompter answers file dialogs from a queue and records every
 * request and message box. Results are checked through the written file, the page's label and
 * control fields, and the log path the profile stores. Saved text is compared byte for byte
 * against a fixed header plus one line per entry, converted to Windows-1252.
 */
#include "platform/UserProfile.h"
#include "support/Fakes.h"
#include "support/FileText.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"
#include "unit/CLumatrelDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Texts = std::vector<std::string>;

namespace {

// The header of a save at the fake services' standing clock.
const std::string kHeader = "\n*****************\nsave logFile: 24.12.2024 - 09:05:07:042 \t\n";

// Fixture giving every test its own temporary folder, fake services and page. fs is declared
// before page, and page is built from fs.Services(), so this member order must stay.
class LogWindow : public ::testing::Test {
protected:
    // Builds absolute paths inside the temporary folder, so dialog answers and file checks refer
    // to the same file.
    std::string Path(const std::string& name) const { return (folder.Path() / name).string(); }
    // Reads back the log path the profile holds for the running profile version, which a
    // successful save is expected to record.
    std::string ProfileLogFile() const {
        const ProfileVersion v = CurrentProfileVersion();
        return ReadLogFilePath(fs.profilePath, v.major, v.minor);
    }
    // A page whose log holds exactly these lines.
    void Holding(const Texts& lines) {
        // Clearing first makes the log hold only the given lines, whatever the page logged while
        // it was built.
        page.ClearLogWindow();
        for (const std::string& line : lines) {
            page.AppendLog(line, 0);
        }
    }

    TempFolder folder;
    FakeServices fs;
    CLumatrelDlg page{fs.Services()};
};

} // namespace

// Lines go in as UTF-8 and come out as single Windows-1252 bytes, and a character with no
// Windows-1252 byte is written as "?".
TEST_F(LogWindow, SavingWritesTheHeaderAndEveryLineInWindows1252) {
    Holding({">> one",
             "Temperatur 25 \xC2\xB0"
             "C",
             "Send > \xE2\x82\xAC and \xE4\xB8\xAD"});
    // The fake prompter takes one queued answer per file dialog; once the queue is empty, a dialog
    // counts as cancelled.
    fs.prompter.FileAnswers = {Path("session.log")};
    page.SaveLogWindowToFile();

    // The euro sign has a byte of its own, the CJK character has none.
    EXPECT_EQ(ReadFile(Path("session.log")), kHeader + ">> one\nTemperatur 25 \xB0"
                                                       "C\nSend > \x80 and ?\n");
    // After a save the label reads "saved to: " plus the path, its control shows the same text,
    // and LogFile is null again because the file is closed.
    EXPECT_EQ(page.LogFileText, "saved to: " + Path("session.log"));
    EXPECT_EQ(page.Controls.LogFileText, page.LogFileText);
    EXPECT_EQ(page.LogFile, nullptr);
    ASSERT_EQ(fs.prompter.FileRequests.size(), 1u);
    // The dialog must ask before overwriting, keep the file out of recent documents and offer a
    // *.txt filter.
    EXPECT_TRUE(fs.prompter.FileRequests[0].OverwritePrompt);
    EXPECT_TRUE(fs.prompter.FileRequests[0].NoRecentDocuments);
    EXPECT_NE(fs.prompter.FileRequests[0].Filter.find("*.txt"), std::string::npos);
    EXPECT_TRUE(fs.prompter.Messages.empty());
}

// The second save replaces the file instead of appending, so the header appears once and "first
// save" is gone.
TEST_F(LogWindow, SavingTwiceToOneNameKeepsOnlyTheSecondSave) {
    Holding({"first save"});
    fs.prompter.FileAnswers = {Path("log.txt"), Path("log.txt")};
    page.SaveLogWindowToFile();
    Holding({"second save"});
    page.SaveLogWindowToFile();
    EXPECT_EQ(ReadFile(Path("log.txt")), kHeader + "second save\n");
    EXPECT_EQ(fs.prompter.FileRequests.size(), 2u);
}

TEST_F(LogWindow, AClearedLogSavesTheHeaderAlone) {
    page.AppendLog("gone", 0);
    // Clearing empties the list control but keeps LastLogText, so the last line stays available
    // after a clear.
    page.ClearLogWindow();
    EXPECT_TRUE(page.Controls.LogEntries.empty());
    EXPECT_EQ(page.LastLogText, "gone");
    fs.prompter.FileAnswers = {Path("empty.txt")};
    page.SaveLogWindowToFile();
    // With no entries, the file holds the header alone.
    EXPECT_EQ(ReadFile(Path("empty.txt")), kHeader);
}

TEST_F(LogWindow, ALongLogIsSavedWhole) {
    page.ClearLogWindow();
    // 20000 entries check that nothing is cut off or dropped on a large save.
    for (int i = 0; i < 20000; ++i) {
        page.AppendLog("line " + std::to_string(i), 0);
    }
    fs.prompter.FileAnswers = {Path("long.txt")};
    page.SaveLogWindowToFile();
    std::string expected = kHeader;
    for (int i = 0; i < 20000; ++i) {
        expected += "line " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(ReadFile(Path("long.txt")), expected);
}

namespace {

// One row per typed file name; Name becomes the test's suffix through the lambda given to
// INSTANTIATE_TEST_SUITE_P.
struct NameCase {
    const char* Name;
    std::string Typed;    // relative to the test's folder
    std::string Expected; // likewise
};

class LogFileNames : public LogWindow, public ::testing::WithParamInterface<NameCase> {};

} // namespace

// The "DotInAFolderOnly" row shows that a dot anywhere in the full path stops ".txt" from being
// added. A dot in the temporary folder's own name would therefore make the "NoDot" row fail, so
// the test is skipped in that case.
TEST_P(LogFileNames, OnlyANameWithoutAnyDotGetsTxt) {
    if (folder.Path().string().find('.') != std::string::npos) {
        GTEST_SKIP() << "the temporary folder's own name holds a dot";
    }
    // Gives the "my.logs/unit7" row an existing folder to save into.
    std::filesystem::create_directories(folder.Path() / "my.logs");
    fs.prompter.FileAnswers = {Path(GetParam().Typed)};
    page.SaveLogWindowToFile();
    // The chosen name is checked three times: as the page's LogFilePath, as a file on disk, and as
    // the path stored in the profile.
    EXPECT_EQ(page.LogFilePath, Path(GetParam().Expected));
    EXPECT_TRUE(std::filesystem::exists(Path(GetParam().Expected)));
    EXPECT_EQ(ProfileLogFile(), Path(GetParam().Expected));
}

// Traces: "unit7" becomes "unit7.txt"; "unit7.log" and "unit7." are kept as typed, trailing dot
// included; "my.logs/unit7" gets nothing added.
INSTANTIATE_TEST_SUITE_P(Names, LogFileNames,
                         ::testing::Values(NameCase{"NoDot", "unit7", "unit7.txt"},
                                           NameCase{"OwnExtension", "unit7.log", "unit7.log"},
                                           NameCase{"DotInAFolderOnly", "my.logs/unit7",
                                                    "my.logs/unit7"},
                                           NameCase{"TrailingDot", "unit7.", "unit7."}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Both pages use the same fake services and so the same profile. The first dialog proposes
// "logFile.txt". The second proposes the first page's choice, read from the profile, and is
// cancelled because the answer queue is empty by then.
TEST(LogFileName, TheDialogProposesLogFileTxtThenTheLastChoiceOfAnyPage) {
    // Two pages share one profile, the fake services of the first.
    TempFolder folder;
    FakeServices fs;
    CLumatrelDlg first(fs.Services());
    CLumatrelDlg second(fs.Services());
    const std::string chosen = (folder.Path() / "first.txt").string();
    fs.prompter.FileAnswers = {chosen};
    first.SaveLogWindowToFile();
    second.SaveLogWindowToFile(); // cancelled
    ASSERT_EQ(fs.prompter.FileRequests.size(), 2u);
    EXPECT_EQ(fs.prompter.FileRequests[0].FileName, "logFile.txt");
    EXPECT_EQ(fs.prompter.FileRequests[1].FileName, chosen);
}

// No answer is queued, so the dialog is cancelled: the label is untouched, no message appears, no
// file is open and the folder stays empty.
TEST_F(LogWindow, ACancelledDialogWritesNothingAndChangesNothing) {
    page.LogFileText = "saved to: before";
    page.SaveLogWindowToFile();
    EXPECT_EQ(page.LogFileText, "saved to: before");
    EXPECT_TRUE(fs.prompter.Messages.empty());
    EXPECT_EQ(page.LogFile, nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// A path in a folder that does not exist cannot be created. The page reports "could not be opened"
// and empties its label.
TEST_F(LogWindow, AFileThatCannotBeCreatedIsReported) {
    fs.prompter.FileAnswers = {Path("no/such/folder/log.txt")};
    page.SaveLogWindowToFile();
    EXPECT_EQ(fs.prompter.Messages, Texts{"logfile could not be opened"});
    EXPECT_EQ(page.LogFileText, "");
    EXPECT_EQ(page.LogFile, nullptr);
}

// Opening /dev/full succeeds but every write fails for lack of space, so this separates the
// write-failure message from the open-failure one.
TEST_F(LogWindow, AFullDiskIsReportedInsteadOfLosingTheLogQuietly) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    std::filesystem::create_symlink("/dev/full", Path("full.txt"));
    Holding({"a line that will not fit"});
    fs.prompter.FileAnswers = {Path("full.txt")};
    page.SaveLogWindowToFile();
    EXPECT_EQ(fs.prompter.Messages, Texts{"logfile could not be written"});
    EXPECT_EQ(page.LogFile, nullptr);
}

// A failed save must leave the earlier file's content, the label and its control as they were, and
// must add no file to the folder.
TEST_F(LogWindow, ASaveThatFailsOnAFullDiskLeavesTheOldFileAndTheLabel) {
    SmallDisk disk(64 * 1024, 16);
    if (!disk.Available()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string path = (disk.Path() / "session.log").string();
    { std::ofstream(path, std::ios::binary) << "the earlier save\n"; }
    disk.FillUp();
    page.ClearLogWindow();
    for (int i = 0; i < 2000; ++i) {
        page.AppendLog("a line the disk has no room for " + std::to_string(i), 0);
    }
    // The label is preset as if the earlier save had set it, so the test can see that a failed
    // save leaves it alone.
    page.LogFileText = "saved to: " + path;
    page.Controls.LogFileText = page.LogFileText;
    fs.prompter.FileAnswers = {path};
    page.SaveLogWindowToFile();

    EXPECT_EQ(fs.prompter.Messages, Texts{"logfile could not be written"});
    EXPECT_EQ(ReadFile(path), "the earlier save\n");
    EXPECT_EQ(page.LogFileText, "saved to: " + path);
    EXPECT_EQ(page.Controls.LogFileText, page.LogFileText);
    EXPECT_EQ(page.LogFile, nullptr);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // Only FillUp's "filler" and the log file may remain, so whatever the save tried to create
    // beside the old file must be gone.
    EXPECT_EQ(names, (Texts{"filler", "session.log"})) << "no temporary file left";
}

// On a disk without a free inode no file can be made beside the old one: the old file is
// rewritten in place, and kept as it was when the new one does not fit.
struct NoInodeRow {
    const char* name;
    // True: FillUp takes all remaining space. False: a one-byte "filler" takes the last free file
    // slot but leaves room.
    bool fillUp; // no room left either
    bool saved;
};

class LogSaveWithoutAFreeInode : public LogWindow,
                                 public ::testing::WithParamInterface<NoInodeRow> {};

// When the file is rewritten in place and succeeds, the content matches exactly and the label is
// set. When it does not fit, the old content stays, a write error is shown and the label is empty.
TEST_P(LogSaveWithoutAFreeInode, RewritesTheFileInPlaceOrKeepsIt) {
    const NoInodeRow& row = GetParam();
    SmallDisk disk(64 * 1024, 3); // the root folder, the log file and the filler
    if (!disk.Available()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string path = (disk.Path() / "session.log").string();
    { std::ofstream(path, std::ios::binary) << "the earlier save\n"; }
    if (row.fillUp) {
        disk.FillUp();
    } else {
        std::ofstream((disk.Path() / "filler").string(), std::ios::binary) << "x";
    }
    page.ClearLogWindow();
    std::string expected = kHeader;
    for (int i = 0; i < 1000; ++i) {
        page.AppendLog("line " + std::to_string(i), 0);
        expected += "line " + std::to_string(i) + "\n";
    }
    fs.prompter.FileAnswers = {path};
    page.SaveLogWindowToFile();

    const std::string written = ReadFile(path);
    if (row.saved) {
        EXPECT_TRUE(fs.prompter.Messages.empty());
        // Compared with EXPECT_TRUE so that a failure prints only the two sizes instead of two
        // long strings.
        EXPECT_TRUE(written == expected) << written.size() << " bytes of " << expected.size();
        EXPECT_EQ(page.LogFileText, "saved to: " + path);
    } else {
        EXPECT_EQ(fs.prompter.Messages, Texts{"logfile could not be written"});
        EXPECT_EQ(written, "the earlier save\n");
        EXPECT_EQ(page.LogFileText, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LogSaveWithoutAFreeInode,
                         ::testing::Values(NoInodeRow{"RoomForTheNewFile", false, true},
                                           NoInodeRow{"NoRoomEither", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Write permission is removed for everyone, so opening for writing fails. The page reports "could
// not be opened" and the old content stays.
TEST_F(LogWindow, ASaveReplacesAFileOnlyWhenItWasWholeAndRefusesAReadOnlyOne) {
    const std::string path = Path("kept.txt");
    { std::ofstream(path, std::ios::binary) << "kept\n"; }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    Holding({"not for a read-only file"});
    fs.prompter.FileAnswers = {path};
    page.SaveLogWindowToFile();
    EXPECT_EQ(fs.prompter.Messages, Texts{"logfile could not be opened"});
    EXPECT_EQ(ReadFile(path), "kept\n");
    EXPECT_EQ(page.LogFileText, "");
}

// During a report every line opens the log file, writes and closes it: a full disk is told
// once, and again only after a line was written in between.
TEST_F(LogWindow, AFailingLogFileIsToldOnceUntilALineIsWrittenAgain) {
    SmallDisk disk(64 * 1024, 16);
    if (!disk.Available()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string full = (disk.Path() / "log.txt").string();
    { std::ofstream(full, std::ios::binary); }
    disk.FillUp();
    // These fields put the page straight into write-through to a chosen file, without going
    // through a save dialog.
    page.LogFileNameChosen = true;
    page.AskLogFileName = false;
    page.LogWriteThrough = 1;
    page.LogFilePath = full;
    // Six failing lines give a single message.
    for (int i = 0; i < 6; ++i) {
        page.AppendLog("lost line " + std::to_string(i), 0);
    }
    EXPECT_EQ(fs.prompter.Messages, Texts{"logfile could not be written"});

    // One line written to a file with room resets the reporting, so the next failure is shown
    // again.
    page.LogFilePath = Path("room.txt");
    page.AppendLog("written", 0);
    EXPECT_EQ(ReadFile(Path("room.txt")), "written\n");
    EXPECT_EQ(fs.prompter.Messages.size(), 1u);

    page.LogFilePath = full;
    page.AppendLog("lost again", 0);
    page.AppendLog("and again", 0);
    // Write-through is switched off before the checks, so nothing further is written to the full
    // file.
    page.LogWriteThrough = 0;
    EXPECT_EQ(fs.prompter.Messages,
              (Texts{"logfile could not be written", "logfile could not be written"}));
    EXPECT_EQ(page.LogFile, nullptr);
}

// After a save, write-through appends each new line after the saved text. The file is closed again
// between lines, and no further dialog is opened.
TEST_F(LogWindow, WriteThroughReopensTheChosenFileForEveryLine) {
    Holding({"saved"});
    fs.prompter.FileAnswers = {Path("through.txt")};
    page.SaveLogWindowToFile();
    page.LogWriteThrough = 1;
    page.AppendLog("first", 0);
    EXPECT_EQ(page.LogFile, nullptr);
    page.AppendLog("second", 0);
    page.LogWriteThrough = 0;
    EXPECT_EQ(ReadFile(Path("through.txt")), kHeader + "saved\nfirst\nsecond\n");
    EXPECT_EQ(fs.prompter.FileRequests.size(), 1u);
}

// A page that never chose a log file neither asks for one nor writes into the one the
// profile proposes (another page's): its lines stay in the window.
TEST_F(LogWindow, WriteThroughWithoutAChosenFileWritesTheWindowOnly) {
    const ProfileVersion v = CurrentProfileVersion();
    // The profile proposes other.txt, so the test can show that a page never writes into a file it
    // did not choose itself.
    ASSERT_TRUE(WriteLogFilePath(fs.profilePath, v.major, v.minor, Path("other.txt")));
    // Both values of AskLogFileName are tried; in neither case may a line prompt for a file or be
    // written anywhere but the window.
    for (bool ask : {true, false}) {
        SCOPED_TRACE(ask ? "a name to be asked for" : "no name to be asked for");
        page.AskLogFileName = ask;
        page.LogWriteThrough = 1;
        page.AppendLog("only in the window", 0);
        page.LogWriteThrough = 0;
        EXPECT_EQ(page.Controls.LogEntries.back(), "only in the window");
    }
    // A nullopt answer cancels the dialog, so the page still has no chosen file afterwards.
    fs.prompter.FileAnswers = {std::nullopt};
    page.SaveLogWindowToFile(); // cancelled: proposes the profile's name, chooses none
    page.AskLogFileName = false;
    page.LogWriteThrough = 1;
    page.AppendLog("still only in the window", 0);
    EXPECT_EQ(fs.prompter.FileRequests.size(), 1u);
    EXPECT_TRUE(fs.prompter.Messages.empty());
    EXPECT_FALSE(std::filesystem::exists(Path("other.txt")));
}

TEST_F(LogWindow, HidingSwapsTheListForTheLastLineAndBack) {
    // Hiding swaps the list for a single last-line field. AppendLog keeps filling both the list
    // and that field while it is hidden, and a second toggle swaps back.
    page.ToggleHideLogWindow();
    EXPECT_TRUE(page.Controls.HideLogWindowChecked);
    EXPECT_FALSE(page.Controls.LogListVisible);
    EXPECT_TRUE(page.Controls.LastLogVisible);
    page.AppendLog("still logged", 0);
    EXPECT_EQ(page.Controls.LogEntries.back(), "still logged");
    EXPECT_EQ(page.Controls.LastLog, "still logged");
    page.ToggleHideLogWindow();
    EXPECT_FALSE(page.Controls.HideLogWindowChecked);
    EXPECT_TRUE(page.Controls.LogListVisible);
    EXPECT_FALSE(page.Controls.LastLogVisible);
}
