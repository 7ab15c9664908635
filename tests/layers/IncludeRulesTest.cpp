// Each folder of the program includes only the folders below it; a quoted include that reaches
// up or sideways is named with its file and line.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One row of the layer table: Folder is matched against the text before the first slash of a
// quoted include and against a file's top folder under src. Uses lists what that folder's files
// may name besides their own folder, either as a folder or as a whole include path.
struct FolderRule {
    std::string_view Folder;
    // The folders (or single headers, "link/Frames.h") its files may include besides their
    // own folder.
    std::vector<std::string_view> Uses;
};

// Built once on first call as a function-local static and returned by reference, so the pointers
// RuleOf hands out stay valid for the whole run. A folder missing from Uses is forbidden even when
// its row sits higher: cli's row leaves out telemetry, so a cli file including "telemetry/..." is
// a fault.
const std::vector<FolderRule>& Rules() {
    static const std::vector<FolderRule> rules = {
        {"platform", {}},
        {"readings", {"platform"}},
        {"link", {"platform"}},
        {"protocol", {"link", "platform"}},
        {"dialogs", {"protocol", "link", "platform"}},
        {"unit", {"dialogs", "protocol", "link", "readings", "platform"}},
        {"system", {"unit", "dialogs", "protocol", "link", "readings", "platform"}},
        {"telemetry", {"system", "unit", "dialogs", "protocol", "link", "readings", "platform"}},
        {"cli", {"system", "unit", "dialogs", "protocol", "link", "readings", "platform"}},
        {"agent",
         {"telemetry", "system", "unit", "dialogs", "protocol", "link", "readings", "platform"}},
        {"gui",
         {"telemetry", "system", "unit", "dialogs", "protocol", "link", "readings", "platform"}},
        // The simulated units frame as the transports do and know nothing else of the program.
        {"sim", {"link/Frames.h"}},
    };
    return rules;
}

// Linear search by exact name. It returns nullptr for a folder with no row, and IncludeFaults
// turns that into a single fault instead of checking lines.
const FolderRule* RuleOf(std::string_view folder) {
    const auto& rules = Rules();
    const auto found = std::find_if(rules.begin(), rules.end(),
                                    [&](const FolderRule& rule) { return rule.Folder == folder; });
    return found == rules.end() ? nullptr : &*found;
}

// The quoted include of a line ("link/CRkmio.h"), empty when the line includes nothing so.
std::string QuotedInclude(std::string_view line) {
    // Drops leading spaces and tabs from line in place. When the line is nothing but blanks, find
    // returns npos, which is not a valid count for remove_prefix, so the whole size is removed
    // instead.
    const auto skipBlanks = [&]() {
        const std::size_t at = line.find_first_not_of(" \t");
        line.remove_prefix(at == std::string_view::npos ? line.size() : at);
    };
    skipBlanks();
    // Only a line whose first non-blank character is '#' can include, so a "// #include" comment
    // line stops here, as the SystemHeadersAndHeadersBesideTheFile row shows.
    if (line.empty() || line.front() != '#') {
        return {};
    }
    line.remove_prefix(1);
    // Blanks are allowed between '#' and the keyword and again after it, so "  #  include   \"x\""
    // reads like "#include \"x\"".
    skipBlanks();
    constexpr std::string_view kInclude = "include";
    // substr clamps to the remaining length, so a line shorter than the keyword compares unequal
    // instead of throwing.
    if (line.substr(0, kInclude.size()) != kInclude) {
        return {};
    }
    line.remove_prefix(kInclude.size());
    skipBlanks();
    // Angle-bracket includes stop here and yield an empty string, so system headers are never
    // checked.
    if (line.empty() || line.front() != '"') {
        return {};
    }
    // The search starts at 1 to skip the opening quote. An unclosed quote yields an empty string,
    // so that line is ignored rather than reported. For "\"a/b.h\"", end is 6 and substr(1, 5)
    // returns a/b.h.
    const std::size_t end = line.find('"', 1);
    return end == std::string_view::npos ? std::string() : std::string(line.substr(1, end - 1));
}

// Decides by the text before the first slash. With no slash the include names a header in the same
// folder. Otherwise the top folder must be the file's own folder or a folder in Uses, or the whole
// include must equal a Uses entry. For sim, "link/Frames.h" passes only through that last test,
// and "link/CRkmio.h" passes none of them.
bool Allowed(const FolderRule& rule, std::string_view included) {
    const std::size_t slash = included.find('/');
    if (slash == std::string_view::npos) {
        return true; // a header beside the file
    }
    const std::string_view folder = included.substr(0, slash);
    if (folder == rule.Folder) {
        return true;
    }
    return std::any_of(rule.Uses.begin(), rule.Uses.end(),
                       [&](std::string_view use) { return use == folder || use == included; });
}

// What is wrong with the includes of one file of folder, one line a fault: "name:line
// includes "x/y.h", which folder may not use".
std::vector<std::string> IncludeFaults(std::string_view folder, std::string_view name,
                                       std::string_view text) {
    std::vector<std::string> faults;
    const FolderRule* rule = RuleOf(folder);
    // A folder with no row gives exactly one fault, which names the file but no line, and the text
    // is not scanned.
    if (rule == nullptr) {
        faults.push_back(std::string(name) + ": the folder \"" + std::string(folder) +
                         "\" has no row in the include rules");
        return faults;
    }
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // When no newline remains, end is npos: substr has already taken the rest as the last
        // line, and removing the whole remainder ends the loop. A trailing newline empties the
        // text without adding an empty last line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string included = QuotedInclude(line);
        // Faults come out in line order, one for each forbidden include.
        if (!included.empty() && !Allowed(*rule, included)) {
            faults.push_back(std::string(name) + ":" + std::to_string(lineNumber) + " includes \"" +
                             included + "\", which " + std::string(folder) + " may not use");
        }
    }
    return faults;
}

// The faults of every source file below root, whose top folder under it names its row (the
// folder "sim" itself when root is the simulator's).
std::vector<std::string> TreeFaults(const fs::path& root, const fs::path& base,
                                    std::string_view fixedFolder) {
    std::vector<std::string> faults;
    // Without an error_code argument, recursive_directory_iterator throws filesystem_error when
    // root cannot be opened. The test asserts that both roots exist before calling this.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        // Only regular .h and .cpp files are checked; other extensions are skipped.
        if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp")) {
            continue;
        }
        const fs::path relative = path.lexically_relative(root);
        // With fixedFolder empty, the first component of the path relative to root names the row,
        // so src/unit/a/B.cpp is checked as unit. With fixedFolder set, every file under root uses
        // that one row.
        const std::string folder =
            fixedFolder.empty() ? relative.begin()->string() : std::string(fixedFolder);
        // A file lying directly in root has a one-component relative path, so it belongs to no
        // folder and is reported instead of checked. This applies only when fixedFolder is empty.
        if (fixedFolder.empty() && std::next(relative.begin()) == relative.end()) {
            faults.push_back(path.lexically_relative(base).string() +
                             ": a source file outside every folder");
            continue;
        }
        // The file is read in binary, so a '\r' before '\n' stays at the end of the line. It comes
        // after the closing quote and so leaves the include found unchanged.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // The ifstream is in a failed state when opening failed; such a file is reported and
        // skipped.
        if (!in) {
            faults.push_back(path.lexically_relative(base).string() + ": could not be read");
            continue;
        }
        // Faults name the path relative to base, such as src/unit/A.cpp, while the folder passed
        // in is the row name.
        for (std::string& fault :
             IncludeFaults(folder, path.lexically_relative(base).string(), text.str())) {
            faults.push_back(std::move(fault));
        }
    }
    return faults;
}

// Puts each fault on its own line, so a failing EXPECT prints them one under another.
std::string Lines(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& fault : faults) {
        text += fault + "\n";
    }
    return text;
}

TEST(IncludeRules, HoldForEveryFileOfTheProgramAndTheSimulator) {
    // LUMATREL_SOURCE_DIR must be defined at build time as the root that holds src and sim. The
    // asserts stop the test before an iterator is built over a missing folder.
    const fs::path base = LUMATREL_SOURCE_DIR;
    ASSERT_TRUE(fs::is_directory(base / "src")) << base;
    ASSERT_TRUE(fs::is_directory(base / "sim")) << base;
    // Files under src take their row from their top folder; every file under sim is checked as
    // sim, whatever its subfolder.
    std::vector<std::string> faults = TreeFaults(base / "src", base, "");
    for (std::string& fault : TreeFaults(base / "sim", base, "sim")) {
        faults.push_back(std::move(fault));
    }
    EXPECT_TRUE(faults.empty()) << Lines(faults);
}

// One in-memory case: Text is scanned as if it were a file of Folder, and Faults holds the exact
// messages expected, in order.
struct FileRow {
    const char* Name;
    const char* Folder;
    const char* Text;
    std::vector<std::string> Faults;
};

// Lets gtest print a row by its Name instead of dumping its bytes.
void PrintTo(const FileRow& row, std::ostream* os) {
    *os << row.Name;
}

class IncludeRuleRows : public ::testing::TestWithParam<FileRow> {};

TEST_P(IncludeRuleRows, NameEachForbiddenIncludeWithItsLine) {
    const FileRow& row = GetParam();
    // The file name is fixed, so the expected messages can spell it out.
    EXPECT_EQ(IncludeFaults(row.Folder, "x/File.cpp", row.Text), row.Faults);
}

// Test names come from Name, so each one must be unique and contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, IncludeRuleRows,
    ::testing::Values(
        FileRow{"PlatformReachingUpToLink",
                "platform",
                "#include \"platform/Format.h\"\n\n#include \"link/FormatSystemError.h\"\n",
                {"x/File.cpp:3 includes \"link/FormatSystemError.h\", which platform may not use"}},
        FileRow{"LinkReachingUpToProtocol",
                "link",
                "#include \"link/CRkmio.h\"\n#include \"protocol/NextToken.h\"\n",
                {"x/File.cpp:2 includes \"protocol/NextToken.h\", which link may not use"}},
        FileRow{"DialogsReachingUpToSystemAndUnit",
                "dialogs",
                "#include \"system/CTabDlg.h\"\n#include \"unit/CLumatrelDlg.h\"\n",
                {"x/File.cpp:1 includes \"system/CTabDlg.h\", which dialogs may not use",
                 "x/File.cpp:2 includes \"unit/CLumatrelDlg.h\", which dialogs may not use"}},
        FileRow{"ReadingsUsingOnlyPlatform",
                "readings",
                "#include \"readings/Track.h\"\n#include \"platform/Format.h\"\n",
                {}},
        FileRow{"ReadingsReachingUpToUnit",
                "readings",
                "#include \"unit/CLumatrelDlg.h\"\n",
                {"x/File.cpp:1 includes \"unit/CLumatrelDlg.h\", which readings may not use"}},
        FileRow{"SystemUsingEveryLayerBelow",
                "system",
                "#include \"unit/PageHost.h\"\n#include \"dialogs/CTcpConfig.h\"\n"
                "#include \"protocol/Commands.h\"\n#include \"link/CRkmio.h\"\n"
                "#include \"readings/Track.h\"\n#include \"platform/IniFile.h\"\n",
                {}},
        FileRow{"TheCoreReachingTheFrontEnd",
                "unit",
                "#include \"gui/SystemWindow.h\"\n",
                {"x/File.cpp:1 includes \"gui/SystemWindow.h\", which unit may not use"}},
        FileRow{"AnIncludeWrittenWithBlanks",
                "protocol",
                "  #  include   \"unit/CLumatrelDlg.h\"\n",
                {"x/File.cpp:1 includes \"unit/CLumatrelDlg.h\", which protocol may not use"}},
        FileRow{"SystemHeadersAndHeadersBesideTheFile",
                "platform",
                "#include <string>\n#include \"Local.h\"\n// #include is a word here\n",
                {}},
        FileRow{"TheSimulatorUsingTheWireFormat", "sim", "#include \"link/Frames.h\"\n", {}},
        FileRow{"TheSimulatorUsingATransport",
                "sim",
                "#include \"link/Frames.h\"\n#include \"link/CRkmio.h\"",
                {"x/File.cpp:2 includes \"link/CRkmio.h\", which sim may not use"}},
        FileRow{"AFolderWithoutARow",
                "widgets",
                "#include \"platform/Format.h\"\n",
                {"x/File.cpp: the folder \"widgets\" has no row in the include rules"}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
