/*
 * Tests the broker publishing profile. CheckPublishProfile is run over a table in which each row
 * makes one change to a profile that is otherwise accepted. WritePublishProfile and
 * ReadPublishProfile are checked for a round trip that keeps the password out of the ini text and
 * in a separate file with mode 0600. A third test expects a rejected profile to leave the existing
 * ini text exactly as it was. Usable() is the shared starting point, and each test changes only
 * the field it examines.
 */
#include "platform/PublishProfile.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "telemetry/DesktopPublisher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

// Baseline that CheckPublishProfile is expected to accept with an empty message; each row changes
// one thing from it, so a failing row points at that change alone.
PublishProfile Usable() {
    PublishProfile profile;
    profile.Enabled = true;
    profile.BrokerUrl = "mqtt://127.0.0.1:1883";
    profile.Station = "bench-2";
    return profile;
}

TEST(CheckPublishProfile, NamesWhatCannotBeUsedAndTakesWhatCan) {
    struct Row {
        const char* Name;
        std::function<void(PublishProfile&)> Change;
        const char* Problem; // "" for usable
    };
    // A row with an empty Problem demands an empty result; otherwise the row only demands that the
    // message contain Problem as a substring, so the wording around it can change without breaking
    // the test.
    const Row rows[] = {
        {"Usable", [](PublishProfile&) {}, ""},
        {"TlsWithPort", [](PublishProfile& p) { p.BrokerUrl = "mqtts://broker.local:8884"; }, ""},
        {"NoStationTakesTheHostName", [](PublishProfile& p) { p.Station.clear(); }, ""},
        {"OffWithoutAddress",
         [](PublishProfile& p) {
             // A disabled profile without an address is accepted, while OffWithWrongAddress shows
             // that a malformed address is refused even when publishing is off.
             p.Enabled = false;
             p.BrokerUrl.clear();
         },
         ""},
        {"OnWithoutAddress", [](PublishProfile& p) { p.BrokerUrl.clear(); }, "Give the broker"},
        {"OffWithWrongAddress",
         [](PublishProfile& p) {
             p.Enabled = false;
             p.BrokerUrl = "tcp://x";
         },
         "not usable"},
        {"HighestPort", [](PublishProfile& p) { p.BrokerUrl = "mqtt://127.0.0.1:65535"; }, ""},
        {"PortBeyond", [](PublishProfile& p) { p.BrokerUrl = "mqtt://127.0.0.1:65536"; }, "port"},
        {"StationWithWildcard", [](PublishProfile& p) { p.Station = "desk+"; }, "station"},
        {"StationWithLevel", [](PublishProfile& p) { p.Station = "a/b"; }, "station"},
        {"PasswordWithoutUser", [](PublishProfile& p) { p.Password = "pw"; }, "user name"},
        {"PasswordWithUser",
         [](PublishProfile& p) {
             p.Username = "u";
             p.Password = "pw";
         },
         ""},
        {"LineEnd", [](PublishProfile& p) { p.Username = "a\nb"; }, "line end"},
        {"MissingCaFile", [](PublishProfile& p) { p.CaFile = "/nonexistent/ca.pem"; }, "CA file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        PublishProfile profile = Usable();
        row.Change(profile);
        const std::string problem = CheckPublishProfile(profile);
        // Problem is a C string, so testing its first character tells an empty expectation from a
        // non-empty one.
        if (*row.Problem == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(row.Problem), std::string::npos) << problem;
        }
    }
}

TEST(PublishProfile, KeepsThePasswordInAFileOnlyTheUserMayRead) {
    TempFolder folder;
    // The cfg subfolder does not exist yet, so the write is expected to create it; the password
    // file is expected beside the ini, under the name BrokerPassword.
    const std::string path = (folder.Path() / "cfg" / "Lumatrel.ini").string();
    PublishProfile profile = Usable();
    profile.Username = "operator";
    // Leading, trailing and inner spaces in the password, and a space in the CA path, check that
    // the round trip keeps both values exactly.
    profile.Password = " pass word ";
    profile.CaFile = "/etc/ssl/ca one.pem";
    std::string error;
    ASSERT_TRUE(WritePublishProfile(path, profile, &error)) << error;
    EXPECT_EQ(ReadPublishProfile(path), profile);

    const std::string passwordFile = BrokerPasswordPath(path);
    EXPECT_EQ(passwordFile, (folder.Path() / "cfg" / "BrokerPassword").string());
    struct stat info {};
    ASSERT_EQ(::stat(passwordFile.c_str(), &info), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(path).find("pass word"), std::string::npos);

    // A file others could read is made private again at the next save.
    ::chmod(passwordFile.c_str(), 0644);
    // The mode was widened to 0644 just above; saving again must bring it back to 0600.
    profile.Password = "other";
    ASSERT_TRUE(WritePublishProfile(path, profile, &error)) << error;
    ASSERT_EQ(::stat(passwordFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // No password: no file.
    profile.Password.clear();
    // With the password gone, the save is expected to delete the file written earlier, and reading
    // back must still give the same profile.
    profile.Username.clear();
    ASSERT_TRUE(WritePublishProfile(path, profile, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(passwordFile));
    EXPECT_EQ(ReadPublishProfile(path), profile);
}

TEST(PublishProfile, AProfileThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    TempFolder folder;
    const std::string path = (folder.Path() / "Lumatrel.ini").string();
    // The ini is seeded with an unrelated key and then the reconnect flag, so the snapshot in
    // before holds content that the failed write must not touch.
    std::ofstream(path) << "StartWithLastConfig=1\n";
    ASSERT_TRUE(WriteReconnectLostUnits(path, true));
    EXPECT_TRUE(ReadReconnectLostUnits(path));
    const std::string before = ReadFile(path);
    PublishProfile profile = Usable();
    // A line feed in the station makes the profile invalid, so the write must fail and report a
    // message that names the line end.
    profile.Station = "line\nend";
    std::string error;
    EXPECT_FALSE(WritePublishProfile(path, profile, &error));
    EXPECT_NE(error.find("line end"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(path), before);
    // A file that does not exist reads as false for the reconnect flag.
    EXPECT_FALSE(ReadReconnectLostUnits((folder.Path() / "none.ini").string()));
}

} // namespace
