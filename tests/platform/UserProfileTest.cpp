/*
 * Tests where the user profile and configuration folder are placed and how values are kept in the
 * profile's INI text. Paths come from an injected environment lookup, so each row fakes its
 * variables without touching the process environment. The folder helpers and the profile readers
 * and writers work on files in a TempFolder. Reading a missing profile gives defaults, while
 * writing creates the folders above the profile. Every value keeps its own key beside the others,
 * and values survive being written and read back byte for byte.
 */
#include "platform/UserProfile.h"

#include "platform/IniFile.h"
#include "platform/ProfilePaths.h"
#include "readings/OverviewLimits.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// The map is moved into the lookup, which then owns it. A name the map lacks gives nullopt, as an
// unset variable would.
EnvironmentLookup Environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        const auto it = values.find(name);
        if (it == values.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

// configurationFolder ends with '/', because LastConfigPath is expected to be that text with the
// file name appended.
struct PathRow {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* profile;
    const char* configurationFolder;
};

class ProfilePathsTest : public ::testing::TestWithParam<PathRow> {};

TEST_P(ProfilePathsTest, FollowTheEnvironment) {
    const auto environment = Environment(GetParam().environment);
    EXPECT_EQ(UserProfilePath(environment), GetParam().profile);
    EXPECT_EQ(ConfigurationFolder(environment), GetParam().configurationFolder);
    EXPECT_EQ(LastConfigPath(environment),
              std::string(GetParam().configurationFolder) + "LastConfig.ini");
}

// When PUBLIC is set, it outranks XDG_DATA_HOME for the configuration folder. XDG_CONFIG_HOME
// replaces HOME/.config for the profile. Empty or relative values count as unset, and a PUBLIC of
// "/" adds no second slash.
INSTANTIATE_TEST_SUITE_P(
    UserProfile, ProfilePathsTest,
    ::testing::Values(
        PathRow{"HomeOnly",
                {{"HOME", "/home/op"}},
                "/home/op/.config/Vantelmark/Lumatrel.ini",
                "/home/op/.local/share/Vantelmark/RKM5/"},
        PathRow{"PublicComesFirst",
                {{"HOME", "/home/op"}, {"PUBLIC", "/srv/public/"}, {"XDG_DATA_HOME", "/d"}},
                "/home/op/.config/Vantelmark/Lumatrel.ini",
                "/srv/public/Vantelmark/RKM5/"},
        PathRow{"XdgFolders",
                {{"HOME", "/home/op"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}},
                "/c/Vantelmark/Lumatrel.ini",
                "/d/Vantelmark/RKM5/"},
        PathRow{"EmptyAndRelativeValuesIgnored",
                {{"HOME", "/home/op"},
                 {"PUBLIC", ""},
                 {"XDG_CONFIG_HOME", "rel/c"},
                 {"XDG_DATA_HOME", ""}},
                "/home/op/.config/Vantelmark/Lumatrel.ini",
                "/home/op/.local/share/Vantelmark/RKM5/"},
        PathRow{"PublicAtRoot",
                {{"HOME", "/h"}, {"PUBLIC", "/"}},
                "/h/.config/Vantelmark/Lumatrel.ini",
                "/Vantelmark/RKM5/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserProfile, CreateFoldersMakesTheWholePath) {
    TempFolder temp;
    const std::string folder = (temp.Path() / "share" / "Vantelmark" / "RKM5/").string();
    // One call makes the missing middle folders and accepts the trailing slash.
    ASSERT_TRUE(CreateFolders(folder));
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_TRUE(CreateFolders(folder)) << "an existing folder is fine";

    // A regular file where a folder is needed makes creation below it fail and fills in the error
    // text.
    std::ofstream(temp.Path() / "file") << "x";
    std::string error;
    EXPECT_FALSE(CreateFolders((temp.Path() / "file" / "sub").string(), &error));
    EXPECT_FALSE(error.empty());
}

TEST(UserProfile, CreateFolderOfMakesTheFoldersAboveAFile) {
    TempFolder temp;
    const std::string file = (temp.Path() / "config" / "Vantelmark" / "Lumatrel.ini").string();
    // Only the folders above the last part of the path are made.
    ASSERT_TRUE(CreateFolderOf(file));
    EXPECT_TRUE(FolderExists((temp.Path() / "config" / "Vantelmark").string()));
    EXPECT_FALSE(std::filesystem::exists(file)) << "the file itself is not made";

    struct Row {
        const char* name;
        const char* path;
    };
    // A file without a folder, or in the root, needs none: nothing is made or refused.
    const Row rows[] = {{"no_folder", "Lumatrel.ini"}, {"in_the_root", "/Lumatrel.ini"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_TRUE(CreateFolderOf(row.path, &error));
        EXPECT_TRUE(error.empty());
    }

    std::ofstream(temp.Path() / "file") << "x";
    std::string error;
    EXPECT_FALSE(CreateFolderOf((temp.Path() / "file" / "sub" / "Lumatrel.ini").string(), &error));
    EXPECT_NE(error.find("Cannot create folder"), std::string::npos) << error;
}

// The section name is "Version_" followed by major and minor. This build's minor equals
// LUMATREL_VERSION_PATCH.
TEST(UserProfile, VersionSectionOfThisBuild) {
    EXPECT_EQ(ProfileVersionSection(0, 0), "Version_0.0");
    EXPECT_EQ(ProfileVersionSection(0, 12), "Version_0.12");
    EXPECT_EQ(CurrentProfileVersion().major, 0);
    EXPECT_EQ(CurrentProfileVersion().minor, LUMATREL_VERSION_PATCH);
}

// The folder "none" does not exist, so reading must fall back to 0 and "" without failing.
TEST(UserProfile, MissingProfileGivesDefaults) {
    TempFolder temp;
    const std::string path = (temp.Path() / "none" / "Lumatrel.ini").string();
    EXPECT_EQ(ReadStartWithLastConfig(path), 0);
    EXPECT_EQ(ReadLogFilePath(path, 0, 0), "");
}

TEST(UserProfile, BothValuesShareOneFile) {
    TempFolder temp;
    const auto path = temp.Path() / "config" / "Vantelmark" / "Lumatrel.ini";
    std::string error;
    // The log path is written first, into the version section, yet the flag written next lands
    // above it, outside any section. Every line ends in CRLF.
    ASSERT_TRUE(WriteLogFilePath(path, 0, 0, "/home/op/log.txt", &error)) << error;
    ASSERT_TRUE(WriteStartWithLastConfig(path, 1, &error)) << error;
    EXPECT_EQ(ReadFile(path),
              "StartWithLastConfig=1\r\n[Version_0.0]\r\nLOG_FILE=/home/op/log.txt\r\n");
    ASSERT_TRUE(WriteStartWithLastConfig(path, 0));
    EXPECT_EQ(ReadStartWithLastConfig(path), 0);
    EXPECT_EQ(ReadLogFilePath(path, 0, 0), "/home/op/log.txt");
    EXPECT_EQ(ReadLogFilePath(path, 0, 1), "") << "another build's section is its own";
}

struct LogPathRow {
    const char* name;
    std::string path;
};

class LogPathTest : public ::testing::TestWithParam<LogPathRow> {};

// Each row's path must come back byte for byte: blanks kept, quotes kept, bytes outside
// Windows-1252 unchanged, and '=' or ';' inside the value left alone.
TEST_P(LogPathTest, ComesBackExactly) {
    TempFolder temp;
    const std::string profile = (temp.Path() / "Lumatrel.ini").string();
    ASSERT_TRUE(WriteLogFilePath(profile, 0, 0, GetParam().path));
    EXPECT_EQ(ReadLogFilePath(profile, 0, 0), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(UserProfile, LogPathTest,
                         ::testing::Values(LogPathRow{"Plain", "/home/op/logs/unit 1.txt"},
                                           LogPathRow{"BlanksAround", "  /tmp/log.txt "},
                                           LogPathRow{"QuotesAround", "\"/tmp/log.txt\""},
                                           LogPathRow{"SingleQuoteAtEnd", "/tmp/it's'"},
                                           LogPathRow{"OutsideWindows1252",
                                                      "/home/\xD0\xB4\xD0\xBC/log.txt"},
                                           LogPathRow{"WithEqualsAndSemicolon", "/tmp/a=b;c.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserProfile, UnwritableProfileIsReported) {
    TempFolder temp;
    std::ofstream(temp.Path() / "file") << "x";
    const std::string path = (temp.Path() / "file" / "Lumatrel.ini").string();
    std::string error;
    // The profile cannot be created because its folder would sit under a regular file.
    EXPECT_FALSE(WriteStartWithLastConfig(path, 1, &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // A line break inside the value is refused with an error, even though this profile is
    // writable.
    EXPECT_FALSE(WriteLogFilePath((temp.Path() / "ok.ini").string(), 0, 0, "/tmp/a\nb", &error));
    EXPECT_FALSE(error.empty());
}

} // namespace

// Runs the arrival-time flag and the overview limits beside the start flag, in a folder that does
// not exist yet, so the first write must create it.
TEST(UserProfile, ArrivalTimesAndOverviewLimitsAreRememberedBesideTheOtherValues) {
    TempFolder folder;
    const std::string path = (folder.Path() / "sub" / "Lumatrel.ini").string();
    // Before any write, the defaults apply: no arrival times and every limit unset.
    EXPECT_FALSE(ReadShowArrivalTimes(path));
    EXPECT_EQ(ReadOverviewLimits(path), OverviewLimits{});
    ASSERT_TRUE(WriteStartWithLastConfig(path, 1));
    ASSERT_TRUE(WriteShowArrivalTimes(path, true));
    OverviewLimits limits;
    limits.TemperatureHigh = 65.5;
    limits.InputVoltageLow = 22000;
    limits.InputVoltageHigh = 26000;
    ASSERT_TRUE(WriteOverviewLimits(path, limits));
    EXPECT_TRUE(ReadShowArrivalTimes(path));
    EXPECT_EQ(ReadOverviewLimits(path), limits);
    EXPECT_EQ(ReadStartWithLastConfig(path), 1);
    // Only limits that hold a value are written. TemperatureLow is unset, so its key never
    // appears.
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("TemperatureHigh=65.5"), std::string::npos) << text;
    EXPECT_EQ(text.find("TemperatureLow"), std::string::npos) << text;

    // An end taken away leaves the profile; one that is no number is no limit.
    limits.InputVoltageHigh.reset();
    // After the reset, reading back gives no high input-voltage limit, not the 26000 written
    // before.
    ASSERT_TRUE(WriteOverviewLimits(path, limits));
    EXPECT_EQ(ReadOverviewLimits(path), limits);
    ASSERT_TRUE(WriteProfileString("Overview", "TemperatureLow", "cold", path));
    // Blanks around a number are allowed when reading, so this gives 21000.25.
    ASSERT_TRUE(WriteProfileString("Overview", "InputVoltageLow", " 21000.25 ", path));
    const OverviewLimits read = ReadOverviewLimits(path);
    EXPECT_FALSE(read.TemperatureLow.has_value());
    EXPECT_EQ(read.InputVoltageLow, 21000.25);
    ASSERT_TRUE(WriteShowArrivalTimes(path, false));
    EXPECT_FALSE(ReadShowArrivalTimes(path));
}
