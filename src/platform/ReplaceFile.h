#pragma once

#include "platform/UniqueFd.h"

#include <functional>
#include <string>
#include <string_view>

// Replacing a file whole: the new contents go to a temporary file beside it, which is flushed
// to disk and renamed over the old one, so that a reader finds the old file or the new one and
// never a torn one.

// Writes all of bytes to fd, going on after interruptions; false with errno on a failure.
bool WriteAll(int fd, std::string_view bytes);

// Where a replacement of the file at path is written: the file a symbolic link names, so that
// the link stays a link; path itself otherwise.
std::string ReplacementTarget(const std::string& path);
// The folder of a path: "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path);
// Makes a rename in the folder of path durable; the renamed file is whole either way.
void SyncFolderOf(const std::string& path);
// A new file "<target>.tmp<pid>.<n>" made by create (which opens with O_EXCL and returns the
// descriptor or -1 with errno), another number while a name is taken. An invalid descriptor,
// with the reason in error, when none could be made; temporary holds the name.
using CreateFileHook = std::function<int(const std::string& path)>;
UniqueFd CreateTemporaryBeside(const std::string& target, std::string& temporary, int& error,
                               const CreateFileHook& create = {});

// Replaces the file at path with what write puts into the descriptor it is handed (it returns
// 0, or the errno of its failure). An existing file keeps its mode; one nobody may write, or
// that is no regular file, is left alone. Only where no temporary file can be made beside it (a
// name too long for the suffix, say) is a file that does not exist yet written in place, and
// removed again when that fails. "" on success, else "Cannot write <path>: <reason>".
std::string ReplaceFileWith(const std::string& path, const std::function<int(int fd)>& write);
