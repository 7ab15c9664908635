/*
 * Tests CLumatrelDlg::AppendLog, which splits text into one log-list entry per non-empty line,
 * keeps the whole text as the last log text, and writes it to the session file or the information
 * file. The parameterised suite always logs "first" before the case text, so a case that adds
 * nothing must still leave one entry with the selection on it. The file tests check which stream
 * receives which text, and the conversion applied when the text is written.
 */
#include "support/Fakes.h"
#include "support/FileText.h"
#include "unit/CLumatrelDlg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct SplitCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Entries;
};

class AppendLogSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(AppendLogSplit, MakesOneEntryPerNonEmptyLine) {
    FakeServices fs;
    CLumatrelDlg page(fs.Services());
    page.AppendLog("first", 0);
    page.AppendLog(GetParam().Text, 0);

    std::vector<std::string> expected{"first"};
    expected.insert(expected.end(), GetParam().Entries.begin(), GetParam().Entries.end());
    EXPECT_EQ(page.Controls.LogEntries, expected);
    // LastLogText and the LastLog control keep the unsplit text, line feeds included, even when no
    // entry is added.
    EXPECT_EQ(page.LastLogText, GetParam().Text);
    EXPECT_EQ(page.Controls.LastLog, GetParam().Text);
    // The selection is expected on the last entry, index size minus one; when the case adds
    // nothing, that is still "first" at index 0.
    EXPECT_EQ(page.Controls.LogSelection, static_cast<int>(expected.size()) - 1);
}

// Only line feeds split the text: carriage returns stay inside the entries, and leading, trailing
// or repeated line feeds make no empty entries.
INSTANTIATE_TEST_SUITE_P(
    Texts, AppendLogSplit,
    ::testing::Values(SplitCase{"OneLine", "Send: VR", {"Send: VR"}},
                      SplitCase{
                          "TwoWordsTwoLineFeedsAndATrailingOne", "one\n\ntwo\n", {"one", "two"}},
                      SplitCase{"LeadingLineFeed", "\nlast", {"last"}},
                      SplitCase{"EmptyTextAddsNothing", "", {}},
                      SplitCase{"OnlyLineFeeds", "\n\n", {}},
                      SplitCase{"CarriageReturnsStay", "a\r\nb\r", {"a\r", "b\r"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AppendLogFiles, SessionLogGetsEveryTextAsWindows1252WithALineFeed) {
    FakeServices fs;
    CLumatrelDlg page(fs.Services());
    // mkstemp replaces the trailing XXXXXX in place, so the buffer must be writable, and the name
    // it holds afterwards is the one read and removed below.
    char path[] = "/tmp/lumatrel-log-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    // The page is handed the stream, and CloseLogFile is expected to flush it before the file is
    // read back by name.
    page.LogFile = ::fdopen(fd, "w+b");
    page.AppendLog("Temperatur 25 \xC2\xB0"
                   "C\nzweite",
                   0);
    page.AppendLog("", 0);
    page.AppendLog("report only", 1);
    page.CloseLogFile();
    // The expected bytes: the two-byte sequence in the first text is written as one byte, its
    // inner line feed is kept, each mode 0 call adds a line feed, the empty text still writes one,
    // and the mode 1 report never reaches this file.
    EXPECT_EQ(ReadFile(path), "Temperatur 25 \xB0"
                              "C\nzweite\n\n");
    std::remove(path);
}

TEST(AppendLogFiles, ReportTextGoesToTheInformationFileOnly) {
    FakeServices fs;
    CLumatrelDlg page(fs.Services());
    std::FILE* log = std::tmpfile();
    std::FILE* info = std::tmpfile();
    page.LogFile = log;
    page.InfoFile = info;
    page.AppendLog("report", 1);
    page.AppendLog("session", 0);
    // Each stream was written through the same FILE, so it is flushed and rewound before being
    // read from the start.
    auto contents = [](std::FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::string out;
        for (int c; (c = std::fgetc(f)) != EOF;) {
            out += static_cast<char>(c);
        }
        return out;
    };
    EXPECT_EQ(contents(info), "report\n");
    EXPECT_EQ(contents(log), "session\n");
    page.CloseLogFile();
    // InfoFile is cleared before fclose so that the page holds no pointer to the closed stream.
    page.InfoFile = nullptr;
    std::fclose(info);
}
