/*
 * Checks that the three ways of saving a whole file (IniFile::Save, StagedFile commit and
 * ReplaceFileWith) end alike: the new bytes replace the old, the file keeps its mode, and nothing
 * is left beside it. Savers() puts them in one table, so each test drives every saver through the
 * same steps and compares plain error texts. A parameterized suite covers a name so long that no
 * temporary name fits beside it. There, every saver writes a new file directly, and only some may
 * rewrite an existing file in place.
 */
#include "platform/ReplaceFile.h"
#include "platform/IniFile.h"

#include "support/FileText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each way the program saves a whole file, writing "[S]\r\nk=new\r\n"; "" or the failure.
struct Saver {
    const char* Name;
    std::function<std::string(const std::string& path)> Save;
};

// IniFile writes CRLF line ends, so the other savers write this same text to make one expected
// result serve all three.
constexpr const char* kNewText = "[S]\r\nk=new\r\n";

// Built once, on the first call. Each lambda returns "" on success or the saver's own error text.
const std::vector<Saver>& Savers() {
    static const std::vector<Saver> savers = {
        {"Configuration",
         [](const std::string& path) {
             IniFile file;
             file.Load(path);
             file.WriteString("S", "k", "new");
             return file.Save() ? std::string() : file.LastError();
         }},
        {"StagedLog",
         [](const std::string& path) {
             StagedFile file;
             if (!file.Open(path)) {
                 return file.Error();
             }
             std::fputs(kNewText, file.Stream());
             return file.Commit() ? std::string() : file.Error();
         }},
        {"Export",
         [](const std::string& path) {
             // The callback writes through the descriptor it is given and reports 0 for success,
             // or the errno left by the failed write.
             return ReplaceFileWith(path,
                                    [](int fd) { return WriteAll(fd, kNewText) ? 0 : errno; });
         }},
    };
    return savers;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Used to prove that no temporary file remains. The order is unspecified, which is harmless
// because each comparison is against a single name.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// A name of 250 characters: allowed, but no ".tmp<pid>.<n>" fits beside it.
std::string LongName() {
    return std::string(246, 'n') + ".ini";
}

// Exists tells whether a file is there before saving. Saved tells whether the saver is expected to
// succeed.
struct LongNameRow {
    const char* Saver;
    bool Exists;
    bool Saved;
};

// GoogleTest calls this to show the row in failure messages instead of raw bytes.
void PrintTo(const LongNameRow& row, std::ostream* os) {
    *os << row.Saver << (row.Exists ? "OverAFile" : "ANewFile");
}

class NoTemporaryBeside : public ::testing::TestWithParam<LongNameRow> {
protected:
    TempFolder folder;
};

// Where no temporary file can be made beside the file, a new file is written itself by every
// saver; an existing one is rewritten in place by the savers that may, and stays as it was
// where the saver may not.
TEST_P(NoTemporaryBeside, ANewFileIsWrittenAndAnOldOneRewrittenOnlyWhereThatIsAllowed) {
    const LongNameRow& row = GetParam();
    const fs::path path = folder.Path() / LongName();
    const std::string before = "[S]\r\nk=old\r\n";
    if (row.Exists) {
        WriteBytes(path, before);
    }
    const Saver* saver = nullptr;
    // Picks the saver by name. The ASSERT below stops the test if a row names none.
    for (const Saver& s : Savers()) {
        if (std::string(s.Name) == row.Saver) {
            saver = &s;
        }
    }
    ASSERT_NE(saver, nullptr);

    const std::string error = saver->Save(path.string());

    if (row.Saved) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(ReadFile(path), kNewText);
    } else {
        // rfind from position 0 only checks that the error begins with this prefix, since the
        // reason after it comes from the system.
        EXPECT_EQ(error.rfind("Cannot write " + path.string() + ": ", 0), 0u) << error;
        EXPECT_EQ(ReadFile(path), before);
    }
    // This holds after success and refusal alike: no temporary name stays beside the file.
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{LongName()});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NoTemporaryBeside,
    ::testing::Values(LongNameRow{"Configuration", false, true},
                      LongNameRow{"StagedLog", false, true}, LongNameRow{"Export", false, true},
                      LongNameRow{"Configuration", true, true},
                      LongNameRow{"StagedLog", true, true}, LongNameRow{"Export", true, false}),
    [](const auto& info) {
        return std::string(info.param.Saver) + (info.param.Exists ? "OverAFile" : "ANewFile");
    });

// Every saver replaces a file whole, keeping its mode, and leaves nothing beside it.
TEST(FileReplacement, EverySaverReplacesTheFileWholeKeepingItsMode) {
    for (const Saver& saver : Savers()) {
        SCOPED_TRACE(saver.Name);
        // A fresh folder for each saver keeps one saver's files out of the next one's Entries
        // check.
        TempFolder folder;
        const fs::path path = folder.Path() / "file.ini";
        WriteBytes(path, "[S]\r\nk=old\r\n");
        // An explicit 0640, so a replacement created with some other mode would fail the
        // comparison below.
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const auto mode = fs::status(path).permissions();
        EXPECT_EQ(saver.Save(path.string()), "");
        EXPECT_EQ(ReadFile(path), kNewText);
        EXPECT_EQ(fs::status(path).permissions(), mode);
        EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"file.ini"});
    }
}

} // namespace
