#pragma once

#include <string>

// The broker the plant overview connects to, from the per-user profile's "Publish" section,
// where the window's own publishing keeps it: "BrokerUrl", "Username", "CaFile", and the
// password as the first line of "BrokerPassword" beside the profile. Empty when not set.
struct PlantBroker {
    std::string Url;
    std::string Username;
    std::string Password;
    std::string CaFile;
};
PlantBroker ReadPlantBroker(const std::string& profilePath);
