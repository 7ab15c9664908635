#pragma once

#include "support/TempFolder.h"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>

// A tiny file system of its own (tmpfs) with a fixed room and number of files, mounted in a
// helper process's own mount namespace so that nothing else on the machine sees it; the test
// reaches it through that process's root in /proc. It shows a full disk and a folder without a
// free inode as the kernel reports them. Mounting needs the right to make a mount namespace
// (root, or a user namespace); Available() tells whether it could be made.
class SmallDisk {
public:
    // bytes: the room (tmpfs rounds it up to whole pages); files: the inodes, the root folder
    // counted.
    SmallDisk(std::size_t bytes, std::size_t files);
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk();

    bool Available() const { return m_pid > 0; }
    // Why it is not available.
    const std::string& Reason() const { return m_reason; }
    // The disk's root folder as this process reaches it.
    const std::filesystem::path& Path() const { return m_path; }
    // Writes a file of zeros that takes every byte of room left.
    void FillUp(const std::string& name = "filler") const;

private:
    TempFolder m_mountPoint;
    pid_t m_pid = -1;
    int m_release = -1; // closing it lets the helper process end
    std::filesystem::path m_path;
    std::string m_reason;
};
