#pragma once

#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// Replacing a file whole: the new contents go to a temporary file beside it, which is flushed
// to disk and renamed over the old one, so that a reader finds the old file or the new one and
// never a torn one.

// Writes all of bytes to fd, going on after interruptions; false with errno on a failure.
bool WriteAll(int fd, std::string_view bytes);

// Rewrites the open file (read and write) with bytes, keeping the file itself: its owner,
// group and mode stay, and so does every other name it has. The way of last resort where no
// file can be made beside it, and not atomic: the room for the new bytes is taken before the
// old ones are overwritten, and a write that fails puts the old bytes back, so that a failure
// reported (a full disk, a write error) leaves the old file, flushed to disk. A power loss or
// a killed process in the moment of the rewrite itself can still leave a mix of the old file
// and the new one; only the rename of a whole file is proof against those. False with the
// errno in code.
bool RewriteInPlace(int fd, std::string_view bytes, int& code);

// Where a replacement of the file at path is written: the file a symbolic link names, so that
// the link stays a link; path itself otherwise.
std::string ReplacementTarget(const std::string& path);
// The folder of a path: "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path);
// Makes a rename in the folder of path durable; the renamed file is whole either way.
void SyncFolderOf(const std::string& path);
// Removes the files "<target>.tmp<pid>.<n>" that saves of processes no longer running left
// behind (killed before their rename); those of running processes stay.
void RemoveStaleTemporaries(const std::string& target);
// A new file "<target>.tmp<pid>.<n>" made by create (which opens with O_EXCL and returns the
// descriptor or -1 with errno), another number while a name is taken. An invalid descriptor,
// with the reason in error, when none could be made; temporary holds the name. The stale
// temporary files of the target go first.
using CreateFileHook = std::function<int(const std::string& path)>;
UniqueFd CreateTemporaryBeside(const std::string& target, std::string& temporary, int& error,
                               const CreateFileHook& create = {});

// Replaces the file at path with what write puts into the descriptor it is handed (it returns
// 0, or the errno of its failure). An existing file keeps its mode; one nobody may write, or
// that is no regular file, is left alone. Only where no temporary file can be made beside it (a
// name too long for the suffix, say) is a file that does not exist yet written in place, and
// removed again when that fails. "" on success, else "Cannot write <path>: <reason>".
std::string ReplaceFileWith(const std::string& path, const std::function<int(int fd)>& write);

// A file whose new contents are written through a stream in steps and put in place whole at
// the end. The text is kept in memory until Commit; where the name leads to a regular file,
// or to none yet, it then goes to a temporary file beside it that replaces the file as
// ReplaceFileWith does, so that a failure anywhere leaves the old file as it was (where no
// file can be made beside it, it is rewritten in place as RewriteInPlace does). A device or
// a pipe the name leads to (a terminal, /dev/null) is written directly, there being nothing
// to keep. Dropped without Commit, nothing is written and the old file stays.
class StagedFile {
public:
    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // Makes the file to be written (its temporary file, or the device opened), so that a file
    // that cannot be written is known before its contents are made. False with Error() when
    // it cannot: a folder, a file nobody may write, a folder that takes no file.
    bool Open(const std::string& path);
    // Where the contents go until Commit; null when not open.
    std::FILE* Stream() const { return m_stream; }
    // Writes all that the stream took, flushes it to disk and puts the file in place. False
    // with Error() ("Cannot write <path>: <reason>") when any of it failed; the old file
    // stays then.
    bool Commit();
    const std::string& Error() const { return m_error; }

private:
    void Abandon();

    std::string m_path;
    std::string m_target;
    std::string m_temporary; // empty when the file itself is written
    bool m_created = false;  // the file itself was made by Open, and goes again on a failure
    bool m_inPlace = false;  // no file could be made beside it: it is rewritten in place
    bool m_regular = false;
    UniqueFd m_fd;
    std::FILE* m_stream = nullptr;
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::string m_error;
};
