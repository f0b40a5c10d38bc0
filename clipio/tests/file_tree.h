// Lays out files and folders inside a test's temporary directory.
#pragma once

#include <boost/filesystem/operations.hpp>
#include <span>
#include <string>

#include "testing/temp_dir.h"

// Writes a file (creating its folders) with the given bytes; returns its path.
inline std::string makeFile(const fixtures::TempDir& dir, const std::string& relative, const std::string& bytes = "") {
    const std::string path = dir.file(relative);
    boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
    fixtures::writeFile(path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return path;
}
