#include "platform/ReplaceFile.h"

#include "link/FormatSystemError.h"
#include "platform/Format.h"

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

} // namespace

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
                m_error = Failure(path, createError);
                return false;
            }
            // Nothing is there to keep whole: the file itself is made, and removed again
            // when its contents cannot be completed.
            m_fd = UniqueFd(CreateExclusive(m_target));
            if (!m_fd.Valid()) {
                m_error = Failure(path, errno);
                return false;
            }
            m_created = true;
        } else if (exists) {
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
    if (code == 0 && !WriteAll(m_fd.Get(), std::string_view(m_buffer, m_size))) {
        code = errno;
    }
    if (code == 0 && m_regular && ::fsync(m_fd.Get()) != 0) {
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
