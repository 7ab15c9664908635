/*
 * Makes a size-limited tmpfs visible to this process only through a helper process. The
 * constructor forks a helper, which makes its own mount namespace and mounts the tmpfs over a
 * fresh TempFolder. It then writes 0 or errno to the ready pipe and blocks reading the release
 * pipe. The parent reads that code. On success it keeps the pid and the release write end, and
 * reaches the disk through /proc/<pid>/root. On any failure m_reason is set and m_pid stays -1, so
 * Available is false. The destructor closes the release end, which lets the helper's read return
 * and exit, then reaps it.
 */
#include "support/SmallDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

SmallDisk::SmallDisk(std::size_t bytes, std::size_t files) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        m_reason = std::strerror(errno);
        return;
    }
    if (::pipe2(release, O_CLOEXEC) != 0) {
        m_reason = std::strerror(errno);
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    const std::string point = m_mountPoint.Path().string();
    const std::string options =
        "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(files) + ",mode=0777";
    // The mount point and options are built before fork, so the child only uses strings that are
    // already made.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        int code = 0;
        // Marking "/" recursively private keeps the new tmpfs from propagating back to the
        // parent's namespace.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", point.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            code = errno;
        }
        (void)!::write(ready[1], &code, sizeof code);
        char byte = 0;
        // Holds the mount until the test lets go of it.
        while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    int code = -1;
    // If the helper dies before writing, the read sees end of stream and code stays -1, which
    // leads to "the helper process ended".
    const bool told = pid > 0 && ::read(ready[0], &code, sizeof code) == sizeof code;
    ::close(ready[0]);
    m_release = release[1];
    if (!told || code != 0) {
        m_reason = pid < 0    ? std::string("cannot start a process")
                   : code > 0 ? "cannot mount a tmpfs: " + std::string(std::strerror(code))
                              : std::string("the helper process ended");
        ::close(m_release);
        m_release = -1;
        // Closing m_release above already let the helper's blocking read return, so this waitpid
        // does not hang.
        if (pid > 0) {
            ::waitpid(pid, nullptr, 0);
        }
        return;
    }
    m_pid = pid;
    // For example, a mount point /tmp/lumatrel-abc123 in helper 4242 gives
    // /proc/4242/root/tmp/lumatrel-abc123.
    m_path = std::filesystem::path("/proc") / std::to_string(pid) / "root" /
             m_mountPoint.Path().relative_path();
}

SmallDisk::~SmallDisk() {
    if (m_release >= 0) {
        ::close(m_release);
    }
    if (m_pid > 0) {
        // waitpid is retried when a signal interrupts it, so the helper is always reaped.
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void SmallDisk::FillUp(const std::string& name) const {
    const std::string path = (m_path / name).string();
    // If the file cannot be opened, for example when no inode is left, FillUp returns without
    // writing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const std::vector<char> zeros(4096, 0);
    // Whole pages first, then single bytes, until the disk refuses.
    for (std::size_t piece : {zeros.size(), std::size_t{1}}) {
        while (::write(fd, zeros.data(), piece) > 0) {
        }
    }
    ::close(fd);
}
