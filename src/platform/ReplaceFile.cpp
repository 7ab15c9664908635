#include "platform/ReplaceFile.h"

#include "platform/Format.h"
#include "platform/FormatSystemError.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace {

int CreateExclusive(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

std::string Failure(const std::string& path, const std::string& reason) {
    return Format("Cannot write %s: %s", path.c_str(), reason.c_str());
}

std::string Failure(const std::string& path, int code) {
    return Failure(path, FormatSystemError(code));
}

// Gives the new file the original's owner and group (an owner only root can give), then its
// mode, which a change of owner may have cut. False when the group cannot be given.
bool TakeOverOwnership(int fd, const struct stat& original) {
    if (::fchown(fd, original.st_uid, original.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0) {
        return false;
    }
    return ::fchmod(fd, original.st_mode & 07777) == 0;
}

// Writes all of bytes at offset, going on after interruptions; false with errno on a failure.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<off_t>(n);
    }
    return true;
}

// The whole contents of the open file; false with errno on a failure.
bool ReadAllOf(int fd, std::string& bytes) {
    bytes.clear();
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

// Makes sure the file holds room for bytes before any old byte is overwritten: blocks are
// reserved without changing what the file reads, or, where the file system cannot reserve,
// the new tail is written after the old end first. False with errno, the file as it was.
bool TakeRoomFor(int fd, std::string_view bytes, std::size_t oldSize) {
    if (bytes.size() <= oldSize) {
        return true;
    }
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) == 0) {
        return true;
    }
    if ((errno == EOPNOTSUPP || errno == ENOSYS) &&
        WriteAllAt(fd, bytes.substr(oldSize), static_cast<off_t>(oldSize))) {
        return true;
    }
    // Blocks taken beyond the old end before the failure are given back.
    const int code = errno;
    const bool cut = ::ftruncate(fd, static_cast<off_t>(oldSize)) == 0;
    static_cast<void>(cut);
    errno = code;
    return false;
}

} // namespace

bool RewriteInPlace(int fd, std::string_view bytes, int& code) {
    std::string old;
    if (!ReadAllOf(fd, old) || !TakeRoomFor(fd, bytes, old.size())) {
        code = errno;
        return false;
    }
    if (!WriteAllAt(fd, bytes, 0) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 ||
        ::fsync(fd) != 0) {
        code = errno;
        // The old bytes fit where they were.
        const bool restored = WriteAllAt(fd, old, 0) &&
                              ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 &&
                              ::fsync(fd) == 0;
        static_cast<void>(restored);
        return false;
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string ReplacementTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolderOf(const std::string& path) {
    UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) {
        (void)::fsync(folder.Get());
    }
}

void RemoveStaleTemporaries(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string prefix =
        (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp";
    DIR* folder = ::opendir(FolderOf(target).c_str());
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, prefix.size()) != prefix) {
            continue;
        }
        // "<pid>.<n>", digits only.
        const std::string_view rest = name.substr(prefix.size());
        if (rest.empty() || rest.front() == '0') {
            continue;
        }
        long pid = 0;
        unsigned number = 0;
        const char* end = rest.data() + rest.size();
        const auto [afterPid, pidError] = std::from_chars(rest.data(), end, pid);
        if (pidError != std::errc() || pid <= 0 || afterPid == end || *afterPid != '.' ||
            afterPid + 1 == end || !std::isdigit(static_cast<unsigned char>(afterPid[1]))) {
            continue;
        }
        const auto [afterNumber, numberError] = std::from_chars(afterPid + 1, end, number);
        if (numberError != std::errc() || afterNumber != end) {
            continue;
        }
        // A process that runs (EPERM: another user's) may still be writing its file.
        if (pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
            errno != ESRCH) {
            continue;
        }
        // A file that cannot be removed costs nothing but its room.
        (void)::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

UniqueFd CreateTemporaryBeside(const std::string& target, std::string& temporary, int& error,
                               const CreateFileHook& create) {
    static std::atomic<unsigned> counter{0};
    RemoveStaleTemporaries(target);
    error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary =
            Format("%s.tmp%ld.%u", target.c_str(), static_cast<long>(::getpid()), counter++);
        UniqueFd fd(create ? create(temporary) : CreateExclusive(temporary));
        if (fd.Valid()) {
            error = 0;
            return fd;
        }
        error = errno;
    }
    return {};
}

FileReplacement::~FileReplacement() {
    Cancel();
}

void FileReplacement::Cancel() {
    m_fd.Reset();
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
    } else if (m_created) {
        ::unlink(m_target.c_str());
    }
    m_temporary.clear();
    m_created = false;
    m_inPlace = false;
    m_direct = false;
}

bool FileReplacement::Fail(int code) {
    return Fail(FormatSystemError(code));
}

bool FileReplacement::Fail(const std::string& reason) {
    Cancel();
    m_error = Failure(m_path, reason);
    return false;
}

bool FileReplacement::Open(const std::string& path, Options options) {
    Cancel();
    m_options = std::move(options);
    m_path = path;
    m_target = ReplacementTarget(path);
    m_firstCode = 0;
    m_error.clear();
    struct stat st {};
    m_exists = ::stat(m_target.c_str(), &st) == 0;
    if (m_exists && !S_ISREG(st.st_mode)) {
        if (!m_options.WriteDevices) {
            return Fail("not a regular file");
        }
        if (S_ISDIR(st.st_mode)) {
            return Fail("it is a folder, not a file");
        }
        // Not held up by a pipe nobody reads: that is refused at once.
        m_fd = UniqueFd(::open(m_target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
        const int flags = m_fd.Valid() ? ::fcntl(m_fd.Get(), F_GETFL) : -1;
        if (flags < 0 || ::fcntl(m_fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            return Fail(errno);
        }
        m_direct = true;
        return true;
    }
    // Even where the process could (as root can), a file nobody may write stays as it is.
    if (m_exists && (st.st_mode & 0222) == 0) {
        return Fail(EACCES);
    }
    if (m_exists && ::access(m_target.c_str(), W_OK) != 0) {
        return Fail(errno);
    }
    int createError = 0;
    m_fd = CreateTemporaryBeside(m_target, m_temporary, createError, m_options.Create);
    if (!m_fd.Valid()) {
        m_temporary.clear();
        if (m_exists) {
            // A file the operator may write in a folder the operator may not (or one without
            // a free inode) is rewritten where it is.
            return m_options.InPlaceFallback ? OpenInPlace(createError) : Fail(createError);
        }
        // Nothing is there to keep whole: the file itself is made, and removed again when its
        // contents cannot be completed.
        m_fd = UniqueFd(m_options.Create ? m_options.Create(m_target) : CreateExclusive(m_target));
        if (!m_fd.Valid()) {
            return Fail(errno);
        }
        m_created = true;
        return true;
    }
    if (m_exists && !TakeOverOwnership(m_fd.Get(), st)) {
        if (m_options.InPlaceFallback) {
            // The new file would take away the access that the group's members have to the
            // original.
            const int code = errno;
            m_fd.Reset();
            ::unlink(m_temporary.c_str());
            m_temporary.clear();
            return OpenInPlace(code);
        }
        // The permissions are a courtesy; the contents matter more than a failed chmod.
        (void)::fchmod(m_fd.Get(), st.st_mode & 07777);
    }
    return true;
}

bool FileReplacement::OpenInPlace(int firstCode) {
    m_fd = UniqueFd(::open(m_target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!m_fd.Valid()) {
        const int code = errno;
        return Fail(code != ENOENT ? code : firstCode);
    }
    m_inPlace = true;
    m_firstCode = firstCode;
    return true;
}

bool FileReplacement::CommitInPlace(std::string_view bytes) {
    int code = 0;
    if (RewriteInPlace(m_fd.Get(), bytes, code)) {
        // Flushed to disk already: only a failing close is left to tell.
        code = m_fd.Reset() == 0 ? 0 : errno;
    }
    if (code != 0) {
        return Fail(code != ENOENT ? code : m_firstCode);
    }
    m_inPlace = false;
    return true;
}

bool FileReplacement::Commit(std::string_view bytes) {
    if (m_inPlace) {
        return CommitInPlace(bytes);
    }
    return Finish([&bytes](int fd) { return WriteAll(fd, bytes) ? 0 : errno; }, &bytes);
}

bool FileReplacement::Commit(const std::function<int(int fd)>& write) {
    if (m_inPlace) {
        return Fail("no bytes to rewrite it in place");
    }
    return Finish(write, nullptr);
}

bool FileReplacement::Finish(const std::function<int(int fd)>& write,
                             const std::string_view* bytes) {
    if (!m_fd.Valid()) {
        return Fail("the file is not open");
    }
    int code = write(m_fd.Get());
    if (code == 0 && !m_direct && ::fsync(m_fd.Get()) != 0) {
        code = errno;
    }
    if (code == 0 && m_fd.Reset() != 0) {
        code = errno;
    }
    if (code != 0) {
        return Fail(code);
    }
    if (!m_temporary.empty()) {
        if (m_options.BeforeReplace && !m_options.BeforeReplace(m_temporary)) {
            m_temporary.clear();
            Cancel();
            m_error = Format("Saving %s stopped before the file was replaced", m_path.c_str());
            return false;
        }
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
            // A folder that lets us make files may still keep us from replacing another's.
            code = errno;
            ::unlink(m_temporary.c_str());
            m_temporary.clear();
            if (m_options.InPlaceFallback && m_exists && bytes != nullptr) {
                return OpenInPlace(code) && CommitInPlace(*bytes);
            }
            return Fail(code);
        }
        SyncFolderOf(m_target);
        m_temporary.clear();
    }
    m_created = false;
    m_direct = false;
    return true;
}

std::string ReplaceFileWith(const std::string& path, const std::function<int(int fd)>& write) {
    FileReplacement file;
    if (!file.Open(path, {}) || !file.Commit(write)) {
        return file.Error();
    }
    return {};
}

StagedFile::~StagedFile() {
    Abandon();
}

void StagedFile::Abandon() {
    if (m_stream != nullptr) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    std::free(m_buffer);
    m_buffer = nullptr;
    m_size = 0;
    m_file.Cancel();
}

bool StagedFile::Open(const std::string& path) {
    Abandon();
    m_path = path;
    m_error.clear();
    FileReplacement::Options options;
    options.InPlaceFallback = true;
    options.WriteDevices = true;
    if (!m_file.Open(path, std::move(options))) {
        m_error = m_file.Error();
        return false;
    }
    m_stream = ::open_memstream(&m_buffer, &m_size);
    if (m_stream == nullptr) {
        const int code = errno;
        Abandon();
        m_error = Failure(path, code);
        return false;
    }
    return true;
}

bool StagedFile::Commit() {
    if (m_stream == nullptr) {
        m_error = Failure(m_path, "the file is not open");
        return false;
    }
    // The stream lives in memory: what it took is whole once it is closed.
    const bool kept = std::fclose(m_stream) == 0;
    m_stream = nullptr;
    const bool done = kept && m_file.Commit(std::string_view(m_buffer, m_size));
    m_error = kept ? m_file.Error() : Failure(m_path, ENOMEM);
    Abandon();
    return done;
}
