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

// Runs write on fd, flushes the file to disk and closes it: 0, or the first errno.
int WriteFlushClose(UniqueFd& fd, const std::function<int(int)>& write) {
    if (const int code = write(fd.Get()); code != 0) {
        fd.Reset();
        return code;
    }
    if (::fsync(fd.Get()) != 0) {
        const int code = errno;
        fd.Reset();
        return code;
    }
    return fd.Reset() == 0 ? 0 : errno;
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

std::string ReplaceFileWith(const std::string& path, const std::function<int(int fd)>& write) {
    const std::string target = ReplacementTarget(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    mode_t mode = 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            return Failure(path, "not a regular file");
        }
        // Even where the process could (as root can), a file nobody may write stays as it is.
        if ((st.st_mode & 0222) == 0) {
            return Failure(path, EACCES);
        }
        if (::access(target.c_str(), W_OK) != 0) {
            return Failure(path, errno);
        }
        mode = st.st_mode & 07777;
    }

    std::string temporary;
    int createError = 0;
    UniqueFd fd = CreateTemporaryBeside(target, temporary, createError);
    if (!fd.Valid()) {
        if (exists) {
            return Failure(path, createError);
        }
        // Nothing is there to keep whole: write the file itself, and take it away again when
        // it cannot be completed.
        fd = UniqueFd(CreateExclusive(target));
        if (!fd.Valid()) {
            return Failure(path, errno);
        }
        if (const int code = WriteFlushClose(fd, write); code != 0) {
            ::unlink(target.c_str());
            return Failure(path, code);
        }
        return {};
    }

    if (exists) {
        // The permissions are a courtesy; the contents matter more than a failed chmod.
        (void)::fchmod(fd.Get(), mode);
    }
    if (const int code = WriteFlushClose(fd, write); code != 0) {
        ::unlink(temporary.c_str());
        return Failure(path, code);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return Failure(path, code);
    }
    SyncFolderOf(target);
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
    if (m_fd.Valid()) {
        m_fd.Reset();
        if (!m_temporary.empty()) {
            ::unlink(m_temporary.c_str());
        } else if (m_created) {
            ::unlink(m_target.c_str());
        }
    }
}

bool StagedFile::Open(const std::string& path) {
    Abandon();
    m_path = path;
    m_target = ReplacementTarget(path);
    m_temporary.clear();
    m_created = false;
    m_inPlace = false;
    m_regular = true;
    m_error.clear();
    struct stat st {};
    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        m_error = Failure(path, "it is a folder, not a file");
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        m_regular = false;
        // Not held up by a pipe nobody reads: that is refused at once.
        m_fd = UniqueFd(::open(m_target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
        const int flags = m_fd.Valid() ? ::fcntl(m_fd.Get(), F_GETFL) : -1;
        if (flags < 0 || ::fcntl(m_fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            m_error = Failure(path, errno);
            m_fd.Reset();
            return false;
        }
    } else if (exists && (st.st_mode & 0222) == 0) {
        // Even where the process could (as root can), a file nobody may write stays as it is.
        m_error = Failure(path, EACCES);
        return false;
    } else if (exists && ::access(m_target.c_str(), W_OK) != 0) {
        m_error = Failure(path, errno);
        return false;
    } else {
        int createError = 0;
        m_fd = CreateTemporaryBeside(m_target, m_temporary, createError);
        if (!m_fd.Valid()) {
            m_temporary.clear();
            if (exists) {
                // A file the operator may write in a folder the operator may not (or one
                // without a free inode) is rewritten where it is.
                m_fd = UniqueFd(::open(m_target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
                if (!m_fd.Valid()) {
                    m_error = Failure(path, createError);
                    return false;
                }
                m_inPlace = true;
            }
        }
        if (!m_fd.Valid()) {
            // Nothing is there to keep whole: the file itself is made, and removed again
            // when its contents cannot be completed.
            m_fd = UniqueFd(CreateExclusive(m_target));
            if (!m_fd.Valid()) {
                m_error = Failure(path, errno);
                return false;
            }
            m_created = true;
        } else if (exists && !m_inPlace) {
            // The permissions are a courtesy; the contents matter more than a failed chmod.
            (void)::fchmod(m_fd.Get(), st.st_mode & 07777);
        }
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
    if (!m_fd.Valid() || m_stream == nullptr) {
        m_error = Failure(m_path, "the file is not open");
        return false;
    }
    // The stream lives in memory: what it took is whole once it is closed.
    const bool kept = std::fclose(m_stream) == 0;
    m_stream = nullptr;
    int code = kept ? 0 : ENOMEM;
    const std::string_view bytes(m_buffer, m_size);
    if (m_inPlace) {
        if (code == 0) {
            RewriteInPlace(m_fd.Get(), bytes, code);
        }
    } else if (code == 0 && !WriteAll(m_fd.Get(), bytes)) {
        code = errno;
    }
    if (code == 0 && m_regular && !m_inPlace && ::fsync(m_fd.Get()) != 0) {
        code = errno;
    }
    if (code == 0 && m_fd.Reset() != 0) {
        code = errno;
    }
    if (code == 0 && !m_temporary.empty() && ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        code = errno;
    }
    if (code != 0) {
        // The descriptor may be closed already; the file to take away is the same.
        if (!m_temporary.empty()) {
            ::unlink(m_temporary.c_str());
        } else if (m_created) {
            ::unlink(m_target.c_str());
        }
        m_fd.Reset();
        m_temporary.clear();
        m_created = false;
        Abandon();
        m_error = Failure(m_path, code);
        return false;
    }
    if (!m_temporary.empty()) {
        SyncFolderOf(m_target);
    }
    m_temporary.clear();
    m_created = false;
    Abandon();
    return true;
}
