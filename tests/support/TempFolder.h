#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

// A fresh folder "<prefix>-XXXXXX" under the system's temporary folder, removed with everything
// in it. Header-only, so that benchmarks and fuzz targets use it without the test framework.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "lumatrel") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("TempFolder: mkdtemp failed for " + pattern);
        }
        m_path = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

    const std::filesystem::path& Path() const { return m_path; }
    // Creates an empty file at the relative path, with its folders.
    std::filesystem::path Touch(const std::string& relative) const {
        const std::filesystem::path path = m_path / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream{path};
        return path;
    }

private:
    std::filesystem::path m_path;
};
