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

// One replacement of a whole file, in two steps, so that a file that cannot be written is known
// before its contents are made. Open checks the file and makes the temporary file beside it;
// Commit writes the contents there, flushes them to disk and renames the temporary file over
// the old one. An existing file keeps its owner, group and mode; one nobody may write, or that
// is no regular file, is left alone. A file that does not exist yet is written itself where no
// temporary file can be made beside it (a name too long for the suffix, say), and removed again
// when that fails. Every failure leaves the old file as it was: "Cannot write <path>:
// <reason>". Dropped without Commit, what Open made goes again.
class FileReplacement {
public:
    struct Options {
        // An existing file that no temporary file can stand in for (none can be made, it cannot
        // take the original's owner and group, or the rename is refused) is rewritten in place
        // as RewriteInPlace does; only Commit with the bytes can do that. Without it, those are
        // failures.
        bool InPlaceFallback = false;
        // A device or a pipe the name leads to (a terminal, /dev/null) is written directly,
        // there being nothing to keep, and a folder is refused as one; without it, both are
        // "not a regular file".
        bool WriteDevices = false;
        // Makes the temporary file, and a missing file itself, as CreateTemporaryBeside's
        // create does; an exclusive open when empty.
        CreateFileHook Create;
        // Called with the temporary file complete, before the rename; false ends the save
        // there ("Saving <path> stopped before the file was replaced"), the temporary file
        // left as a killed process would leave it.
        std::function<bool(const std::string& temporaryPath)> BeforeReplace;
    };

    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // False with Error() when the file cannot be written: a folder, a file nobody may write, a
    // folder that takes no file.
    bool Open(const std::string& path, Options options);
    // Puts bytes in place of the file. False with Error() when any of it failed.
    bool Commit(std::string_view bytes);
    // The same with what write puts into the descriptor it is handed (it returns 0, or the
    // errno of its failure); never in place.
    bool Commit(const std::function<int(int fd)>& write);
    // Takes away what Open made; the old file stays.
    void Cancel();
    const std::string& Error() const { return m_error; }

private:
    bool Fail(int code);
    bool Fail(const std::string& reason);
    bool OpenInPlace(int firstCode);
    bool CommitInPlace(std::string_view bytes);
    bool Finish(const std::function<int(int fd)>& write, const std::string_view* bytes);

    Options m_options;
    std::string m_path;
    std::string m_target;
    std::string m_temporary; // empty when the file itself is written
    bool m_exists = false;
    bool m_created = false; // the file itself was made by Open, and goes again on a failure
    bool m_inPlace = false; // no temporary file stands in for it: it is rewritten in place
    bool m_direct = false;  // a device or a pipe, written as it is
    int m_firstCode = 0;    // why the file is rewritten in place, told when that fails too
    UniqueFd m_fd;
    std::string m_error;
};

// Replaces the file at path with what write puts into the descriptor it is handed, as
// FileReplacement does without its options. "" on success, else "Cannot write <path>: <reason>".
std::string ReplaceFileWith(const std::string& path, const std::function<int(int fd)>& write);

// A file whose new contents are written through a stream in steps and put in place whole at
// the end, by a FileReplacement that may rewrite it in place and writes devices. The text is
// kept in memory until Commit. Dropped without Commit, nothing is written and the old file
// stays.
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
    FileReplacement m_file;
    std::FILE* m_stream = nullptr;
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::string m_error;
};
