/*
 * Reads and writes the broker settings and the reconnect flag in the UTF-8 INI profile, and keeps
 * the password in its own file beside it. Reads report no failure: a missing profile or password
 * file leaves the defaults. WritePublishProfile checks every string for line ends, makes the
 * profile's folder, replaces or removes the password file, and only then updates the INI. A
 * failure before the INI step therefore leaves the settings as they were. Each write loads the
 * profile, sets its keys and saves it.
 */
#include "platform/PublishProfile.h"

#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/ProfilePaths.h"
#include "platform/ReplaceFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kSection = "Publish";
constexpr const char* kReconnect = "ReconnectLostUnits";

// Always false, so callers can write "return Fail(...)" and "ok || Fail(...)".
bool Fail(std::string* error, std::string reason) {
    if (error != nullptr) {
        *error = std::move(reason);
    }
    return false;
}

// A line end would split the value's INI line, or cut the password, which is read back only up to
// its first line end.
bool HasLineEnd(std::string_view value) {
    return value.find_first_of("\r\n") != std::string_view::npos;
}

// Reading drops the blanks and quotes around a value; quotes around it keep them.
std::string Quoted(const std::string& value) {
    // An empty value stays unquoted. A value " a b " is written as "\" a b \"" and so keeps its
    // blanks when read back.
    return value.empty() ? value : "\"" + value + "\"";
}

} // namespace

std::string BrokerPasswordPath(const std::string& profilePath) {
    const std::size_t slash = profilePath.rfind('/');
    // For example, "/home/u/.config/Vantelmark/Lumatrel.ini" gives
    // "/home/u/.config/Vantelmark/BrokerPassword". A bare file name gives "BrokerPassword" in the
    // current folder.
    return (slash == std::string::npos ? std::string() : profilePath.substr(0, slash + 1)) +
           "BrokerPassword";
}

PublishProfile ReadPublishProfile(const std::string& profilePath) {
    IniFile ini(IniEncoding::Utf8);
    // Load's result is not checked; the default given to each Read stands in for a value that is
    // absent.
    ini.Load(profilePath);
    PublishProfile profile;
    profile.Enabled = ini.ReadInt(kSection, "Enabled", 0) != 0;
    profile.BrokerUrl = ini.ReadString(kSection, "BrokerUrl", "");
    profile.Station = ini.ReadString(kSection, "Station", "");
    profile.Username = ini.ReadString(kSection, "Username", "");
    profile.CaFile = ini.ReadString(kSection, "CaFile", "");
    std::ifstream file(BrokerPasswordPath(profilePath), std::ios::binary);
    std::string line;
    // Only the first line is read, and a '\r' left by a CRLF line end is dropped.
    if (file && std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        profile.Password = line;
    }
    return profile;
}

bool WritePublishProfile(const std::string& profilePath, const PublishProfile& profile,
                         std::string* error) {
    for (const std::string* value : {&profile.BrokerUrl, &profile.Station, &profile.Username,
                                     &profile.Password, &profile.CaFile}) {
        if (HasLineEnd(*value)) {
            return Fail(error,
                        Format("Cannot store a value with a line end in %s", profilePath.c_str()));
        }
    }
    // The folder comes first because the password file lies beside the profile.
    if (!CreateFolderOf(profilePath, error)) {
        return false;
    }
    const std::string passwordPath = BrokerPasswordPath(profilePath);
    if (profile.Password.empty()) {
        // ENOENT means there was no password file, which is the wanted state.
        if (::unlink(passwordPath.c_str()) != 0 && errno != ENOENT) {
            return Fail(error,
                        Format("Cannot remove %s: %s", passwordPath.c_str(), std::strerror(errno)));
        }
    } else {
        // ReplaceFileWith writes a temporary file and renames it over the old one, so a failed
        // write leaves the previous password.
        const std::string failure = ReplaceFileWith(passwordPath, [&](int fd) {
            // Only the user may read it, whatever mode an older file had.
            if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || !WriteAll(fd, profile.Password + "\n")) {
                // A failed call may leave errno at 0; EIO keeps the returned code nonzero so that
                // the failure is reported.
                return errno != 0 ? errno : EIO;
            }
            return 0;
        });
        if (!failure.empty()) {
            return Fail(error, failure);
        }
    }
    IniFile ini(IniEncoding::Utf8);
    // The && chain stops at the first step that fails, and LastError gives its reason. The
    // password file has already been changed by then.
    const bool ok = ini.Load(profilePath) &&
                    ini.WriteString(kSection, "Enabled", profile.Enabled ? "1" : "0") &&
                    ini.WriteString(kSection, "BrokerUrl", Quoted(profile.BrokerUrl)) &&
                    ini.WriteString(kSection, "Station", Quoted(profile.Station)) &&
                    ini.WriteString(kSection, "Username", Quoted(profile.Username)) &&
                    ini.WriteString(kSection, "CaFile", Quoted(profile.CaFile)) && ini.Save();
    return ok || Fail(error, ini.LastError());
}

bool ReadReconnectLostUnits(const std::string& profilePath) {
    IniFile ini(IniEncoding::Utf8);
    ini.Load(profilePath);
    // The empty section name holds the keys at the top level of the profile.
    return ini.ReadInt("", kReconnect, 0) != 0;
}

bool WriteReconnectLostUnits(const std::string& profilePath, bool on, std::string* error) {
    if (!CreateFolderOf(profilePath, error)) {
        return false;
    }
    IniFile ini(IniEncoding::Utf8);
    const bool ok =
        ini.Load(profilePath) && ini.WriteString("", kReconnect, on ? "1" : "0") && ini.Save();
    return ok || Fail(error, ini.LastError());
}
