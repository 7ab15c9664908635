#pragma once

#include <optional>
#include <string>

// What the window's publishing to a broker and its automatic reconnect keep in the per-user
// profile (UserProfilePath): the broker's settings in the section "Publish" ("Enabled",
// "BrokerUrl", "Station", "Username", "CaFile"), "ReconnectLostUnits" at the top level. The
// password never goes there: it has a file of its own beside the profile that only the user
// may read (BrokerPasswordPath), and no configuration file ever holds any of it.
struct PublishProfile {
    bool Enabled = false;
    std::string BrokerUrl;
    // Empty: the computer's host name.
    std::string Station;
    std::string Username;
    std::string Password;
    std::string CaFile;
    bool operator==(const PublishProfile&) const = default;
};

// The profile's settings with the password file's first line; missing values are empty.
PublishProfile ReadPublishProfile(const std::string& profilePath);
// Writes the settings, and the password (mode 0600) or, when empty, removes its file. False,
// with the reason in error when given, when either could not be written; a file that could
// not be written is left as it was.
bool WritePublishProfile(const std::string& profilePath, const PublishProfile& profile,
                         std::string* error = nullptr);
// "BrokerPassword" in the profile's folder.
std::string BrokerPasswordPath(const std::string& profilePath);

// "ReconnectLostUnits": false when the profile or the value is missing.
bool ReadReconnectLostUnits(const std::string& profilePath);
bool WriteReconnectLostUnits(const std::string& profilePath, bool on, std::string* error = nullptr);
