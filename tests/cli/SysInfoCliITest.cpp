// lumatrel-cli --sysinfo against a simulated unit on loopback.
#include "SimTcpServer.h"
#include "SimUnit.h"
#include "support/CliRun.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the program with its output thrown away; its exit status, or -1.
int RunQuietly(std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    args.insert(args.begin(), LUMATREL_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, LUMATREL_CLI_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace

TEST(LumatrelCliSysInfo, WritesTheUnitsFramedReportIntoTheFile) {
    SimUnit unit;
    SimTcpServer server(unit);
    TempFolder folder;
    const std::string path = (folder.Path() / "info").string();

    ASSERT_EQ(
        RunQuietly({"--tcp", "127.0.0.1:" + std::to_string(server.Port()), "--sysinfo", path}), 0);

    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1].rfind("**************** RKM5 ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("*** system info start ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 2], std::string(42, '*'));
    int queries = 0;
    for (const std::string& line : lines) {
        queries += line.rfind("Send: ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(queries, 27);
    // The unit was switched off and left at the end, as every run does.
    EXPECT_EQ(unit.ReceivedCommands().back(), "LC 0");
}

TEST(LumatrelCliSysInfo, BelongsToAConnection) {
    EXPECT_EQ(RunQuietly({"--discover", "--sysinfo", "x.txt"}), 2);
}

// A report that cannot be written whole is told with the file and the reason, ends the run
// with a failure, and leaves an earlier report as it was; the unit is still switched off.
TEST(LumatrelCliSysInfo, AReportThatCannotBeWrittenIsToldAndFails) {
    struct Row {
        const char* name;
        bool fullDisk; // a file on a full disk, else the device that is always full
    };
    for (const Row& row : {Row{"DeviceThatIsFull", false}, Row{"FileOnAFullDisk", true}}) {
        SCOPED_TRACE(row.name);
        SmallDisk disk(64 * 1024, 16);
        std::string path = "/dev/full";
        if (row.fullDisk) {
            if (!disk.Available()) {
                GTEST_SKIP() << disk.Reason();
            }
            path = (disk.Path() / "info.txt").string();
            std::ofstream(path, std::ios::binary) << "the earlier report\n";
            disk.FillUp();
        } else if (!std::filesystem::exists(path)) {
            GTEST_SKIP() << "no /dev/full";
        }
        SimUnit unit;
        SimTcpServer server(unit);
        const CliRun run =
            RunCli({"--tcp", "127.0.0.1:" + std::to_string(server.Port()), "--sysinfo", path});

        EXPECT_EQ(run.Exit, 1) << run.Err;
        EXPECT_NE(run.Err.find("logfile could not be written"), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("Cannot write " + path + ": "), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find(std::strerror(ENOSPC)), std::string::npos) << run.Err;
        if (row.fullDisk) {
            std::ifstream in(path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the earlier report\n");
        }
        EXPECT_EQ(unit.ReceivedCommands().back(), "LC 0");
    }
}
