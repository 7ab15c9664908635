/*
 * Builds the paths of the per-user profile and the configuration folder from an environment
 * lookup, and creates folders on demand. Every variable is read through NonEmpty, so an unset
 * variable and an empty one count alike. The XDG variables must also be absolute, and a missing
 * HOME falls back to the password database. Trailing slashes are cut before the fixed tails are
 * appended. CreateFolders makes each level of a path in turn from the top down, and CreateFolderOf
 * first strips the file name.
 */
#include "platform/ProfilePaths.h"

#include "platform/Format.h"
#include "platform/FormatSystemError.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// A null lookup counts as an empty environment.
std::string NonEmpty(const EnvironmentLookup& environment, const char* name) {
    if (!environment) {
        return {};
    }
    const auto value = environment(name);
    return value ? *value : std::string();
}

// The XDG base directory rules ignore relative paths in these variables.
std::string Absolute(const EnvironmentLookup& environment, const char* name) {
    std::string value = NonEmpty(environment, name);
    return !value.empty() && value.front() == '/' ? value : std::string();
}

std::string HomeFolder(const EnvironmentLookup& environment) {
    std::string home = NonEmpty(environment, "HOME");
    if (!home.empty()) {
        return home;
    }
    // sysconf gives -1 when the system states no limit; 16384 bytes is then the buffer size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    // No home at all: the paths begin at the root, as they did without PUBLIC.
    return {};
}

std::string WithoutTrailingSlashes(std::string path) {
    // Keeping size > 1 leaves the root itself: "///" becomes "/", and "a/b//" becomes "a/b".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

EnvironmentLookup ProcessEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    };
}

std::string UserProfilePath(const EnvironmentLookup& environment) {
    std::string base = Absolute(environment, "XDG_CONFIG_HOME");
    if (base.empty()) {
        // With no home, this gives "/.config".
        base = HomeFolder(environment) + "/.config";
    }
    return WithoutTrailingSlashes(base) + "/Vantelmark/Lumatrel.ini";
}

std::string ConfigurationFolder(const EnvironmentLookup& environment) {
    std::string base = NonEmpty(environment, "PUBLIC");
    if (base.empty()) {
        base = Absolute(environment, "XDG_DATA_HOME");
    }
    if (base.empty()) {
        base = HomeFolder(environment) + "/.local/share";
    }
    base = WithoutTrailingSlashes(base);
    // With PUBLIC set to "/", base is "/" here; clearing it gives "/Vantelmark/RKM5/" rather than
    // "//Vantelmark/RKM5/".
    if (base == "/") {
        base.clear();
    }
    return base + "/Vantelmark/RKM5/";
}

std::string LastConfigPath(const EnvironmentLookup& environment) {
    return ConfigurationFolder(environment) + "LastConfig.ini";
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolders(const std::string& path, std::string* error) {
    const std::string folder = WithoutTrailingSlashes(path);
    if (folder.empty() || FolderExists(folder)) {
        return true;
    }
    // Starting past the leading slashes keeps the first step from being "". For "/a/b": pos is 1,
    // the first step is "/a", then pos 3 finds no '/' and the step is "/a/b".
    size_t pos = folder.find_first_not_of('/');
    for (;;) {
        pos = folder.find('/', pos);
        const std::string step = folder.substr(0, pos);
        // EEXIST is accepted at each level because upper folders usually exist already. A plain
        // file of that name also gives EEXIST, which the check after the loop catches.
        if (::mkdir(step.c_str(), 0777) != 0 && errno != EEXIST) {
            if (error != nullptr) {
                *error = Format("Cannot create folder %s: %s", step.c_str(),
                                FormatSystemError(errno).c_str());
            }
            return false;
        }
        if (pos == std::string::npos) {
            break;
        }
        ++pos;
    }
    // A level that exists but is not a folder ends here, and is reported as ENOTDIR.
    if (!FolderExists(folder)) {
        if (error != nullptr) {
            *error = Format("Cannot create folder %s: %s", folder.c_str(),
                            FormatSystemError(ENOTDIR).c_str());
        }
        return false;
    }
    return true;
}

bool CreateFolderOf(const std::string& filePath, std::string* error) {
    const std::size_t slash = filePath.rfind('/');
    // "x.ini" has no folder and "/x.ini" lies in the root, so neither needs a folder made.
    return slash == std::string::npos || slash == 0 ||
           CreateFolders(filePath.substr(0, slash), error);
}
