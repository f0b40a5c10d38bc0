// A fresh directory under the system's temporary folder, removed with everything in it when
// the object goes away; with helpers to lay out files and folders for the tests.
#pragma once

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

class TempDir {
public:
    TempDir() {
        std::string pattern = (boost::filesystem::temp_directory_path() / "ferrule-clipio-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        mPath = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(mPath, ignored);
    }

    const std::string& path() const { return mPath; }
    std::string operator/(const std::string& relative) const { return mPath + "/" + relative; }

    // Writes a file (creating its folders) with the given bytes.
    std::string file(const std::string& relative, const std::string& bytes = "") const {
        const std::string full = *this / relative;
        boost::filesystem::create_directories(boost::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }
    std::string dir(const std::string& relative) const {
        const std::string full = *this / relative;
        boost::filesystem::create_directories(full);
        return full;
    }

private:
    std::string mPath;
};
