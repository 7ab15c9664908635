/*
 * Checks PortPermissionHint, which takes an open error and the device's stat and returns a line
 * naming the group to join, or nothing, and that a refused serial Open ends its message with that
 * line. The fixture gives a pseudo-terminal's slave to the dialout group, or tty if there is none,
 * clears every mode bit and records the device's stat, which the tests pass as it is or change.
 */
#include "link/PortPermissionHint.h"
#include "link/CRKM5Serio.h"
#include "platform/FormatSystemError.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// A pseudo-terminal given to a group as serial ports are, with its mode taken away. The
// refusal itself is faked: tests run as root, whom no mode stops.
class PortPermissionHints : public ::testing::Test {
protected:
    void SetUp() override {
        const group* owner = ::getgrnam("dialout");
        if (owner == nullptr) {
            owner = ::getgrnam("tty");
        }
        ASSERT_NE(owner, nullptr) << "no group to give the terminal to";
        groupName = owner->gr_name;
        // A uid of -1 leaves the owner as it is and changes only the group.
        ASSERT_EQ(::chown(pty.SlavePath().c_str(), static_cast<uid_t>(-1), owner->gr_gid), 0);
        // Mode 0 makes any opener without root rights fail with a permission error.
        ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0), 0);
        ASSERT_EQ(::stat(pty.SlavePath().c_str(), &device), 0);
    }
    std::string Expected() const {
        return "Hint: the port belongs to the group " + groupName +
               "; join it with: sudo usermod -aG " + groupName + " $USER, then log in again";
    }

    PtyPair pty;
    struct stat device {};
    std::string groupName;
};

TEST_F(PortPermissionHints, ALackOfPermissionNamesTheDevicesGroup) {
    // Only these two errors give the hint; the next test runs the others through.
    EXPECT_EQ(PortPermissionHint(EACCES, &device), Expected());
    EXPECT_EQ(PortPermissionHint(EPERM, &device), Expected());
}

TEST_F(PortPermissionHints, OtherErrorsGetNoHint) {
    for (int error : {0, ENOENT, EBUSY, EWOULDBLOCK, EIO}) {
        EXPECT_EQ(PortPermissionHint(error, &device), "") << error;
    }
}

TEST_F(PortPermissionHints, NoHintWithoutAGroupToJoin) {
    EXPECT_EQ(PortPermissionHint(EACCES, nullptr), "") << "the device could not be looked at";
    // Copies of the recorded stat with only the group changed: gid 0, and a gid that getgrgid
    // confirms has no entry, both give an empty hint, as does a null stat.
    struct stat rootOwned = device;
    rootOwned.st_gid = 0;
    EXPECT_EQ(PortPermissionHint(EACCES, &rootOwned), "");
    struct stat unnamed = device;
    unnamed.st_gid = 3999999;
    ASSERT_EQ(::getgrgid(unnamed.st_gid), nullptr);
    EXPECT_EQ(PortPermissionHint(EACCES, &unnamed), "");
}

TEST_F(PortPermissionHints, ARefusedOpenEndsItsMessageWithTheHint) {
    // Opened by a user without rights, in a child process that gives root up.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        // Exit code 2 marks a failed drop of root rights, which the parent turns into a skip
        // rather than a failure.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        CRKM5Serio link;
        const int result = link.Open(pty.SlavePath(), 115200);
        // The child reports through the pipe as "code|message" for the parent to compare.
        const std::string text = std::to_string(result) + "|" + link.m_strMessage;
        const bool written =
            ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    // Reads until end of file, which comes once the child has exited and its write end is closed.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "root cannot be given up here";
    }
    // The expected message joins three lines: the error with the port's path, the system text for
    // EACCES, then the hint.
    EXPECT_EQ(text, "-1001|++ Error -1001: Couldn't open port " + pty.SlavePath() + "\n" +
                        FormatSystemError(EACCES) + "\n" + Expected());
}

} // namespace
