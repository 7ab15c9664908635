/*
 * Reads the broker settings from the profile's "Publish" section, and the password from a file
 * beside the profile.
 */
#include "telemetry/PlantBroker.h"

#include "platform/IniFile.h"

#include <fstream>

PlantBroker ReadPlantBroker(const std::string& profilePath) {
    PlantBroker broker;
    IniFile ini(IniEncoding::Utf8);
    ini.Load(profilePath);
    broker.Url = ini.ReadString("Publish", "BrokerUrl", "");
    broker.Username = ini.ReadString("Publish", "Username", "");
    broker.CaFile = ini.ReadString("Publish", "CaFile", "");
    // The folder is the path up to its last '/'. A path without one reads the file from the
    // working directory.
    const std::size_t slash = profilePath.rfind('/');
    const std::string passwordPath =
        (slash == std::string::npos ? std::string() : profilePath.substr(0, slash + 1)) +
        "BrokerPassword";
    std::ifstream file(passwordPath, std::ios::binary);
    std::string line;
    if (file && std::getline(file, line)) {
        // Drops a '\r' left by a CRLF line ending. A missing or empty file leaves the password
        // empty.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        broker.Password = line;
    }
    return broker;
}
