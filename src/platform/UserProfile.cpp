/*
 * Reads and writes the per-user settings in the UTF-8 profile file. Each read loads the file
 * afresh and falls back to the given default. Each write goes through Store, which checks the
 * value, creates the folder, loads the file, writes the value quoted and saves it. A failure comes
 * back as false, with its reason in the caller's error string when one is given.
 */
#include "platform/UserProfile.h"

#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/ProfilePaths.h"

namespace {

constexpr const char* kStartWithLastConfig = "StartWithLastConfig";
constexpr const char* kLogFile = "LOG_FILE";
constexpr const char* kShowArrivalTimes = "ShowArrivalTimes";

// The profile is ours, so it is UTF-8: a log path in any script survives.
IniFile LoadProfile(const std::string& profilePath) {
    IniFile profile(IniEncoding::Utf8);
    profile.Load(profilePath);
    return profile;
}

bool Store(const std::string& profilePath, std::string_view section, std::string_view key,
           std::string_view value, std::string* error) {
    // Sets the reason only when the caller passed a place for it, and returns false so that each
    // failure path is a single return.
    auto fail = [&](std::string reason) {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return false;
    };
    // A value with a carriage return or line feed is refused before the folder is created or the
    // file is read.
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        return fail(Format("Cannot store a value with a line end in %s", profilePath.c_str()));
    }
    std::string reason;
    if (!CreateFolderOf(profilePath, &reason)) {
        return fail(reason);
    }
    IniFile profile(IniEncoding::Utf8);
    // The first step that fails stops the ones after it, and the file's LastError becomes the
    // reason.
    if (!profile.Load(profilePath) || !profile.WriteString(section, key, QuotedIniValue(value)) ||
        !profile.Save()) {
        return fail(profile.LastError());
    }
    return true;
}

} // namespace

std::string ProfileVersionSection(int major, int minor) {
    // Major 2 and minor 3 give "Version_2.3".
    return Format("Version_%d.%d", major, minor);
}

ProfileVersion CurrentProfileVersion() {
    return ProfileVersion{0, LUMATREL_VERSION_PATCH};
}

int ReadStartWithLastConfig(const std::string& profilePath) {
    return LoadProfile(profilePath).ReadInt("", kStartWithLastConfig, 0);
}

bool WriteStartWithLastConfig(const std::string& profilePath, int value, std::string* error) {
    return Store(profilePath, "", kStartWithLastConfig, Format("%d", value), error);
}

std::string ReadLogFilePath(const std::string& profilePath, int major, int minor) {
    return LoadProfile(profilePath).ReadString(ProfileVersionSection(major, minor), kLogFile, "");
}

bool WriteLogFilePath(const std::string& profilePath, int major, int minor,
                      std::string_view logFilePath, std::string* error) {
    return Store(profilePath, ProfileVersionSection(major, minor), kLogFile, logFilePath, error);
}

bool ReadShowArrivalTimes(const std::string& profilePath) {
    // Any nonzero integer counts as shown.
    return LoadProfile(profilePath).ReadInt("", kShowArrivalTimes, 0) != 0;
}

bool WriteShowArrivalTimes(const std::string& profilePath, bool shown, std::string* error) {
    return Store(profilePath, "", kShowArrivalTimes, shown ? "1" : "0", error);
}
