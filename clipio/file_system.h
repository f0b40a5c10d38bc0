// FileSystem: an abstract file system whose paths may also be "ftp://" locations. A derived
// file system supplies how one folder level is created and entered; createDirPath builds a
// whole folder path from those two steps.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/error_value.h"

class FileSystem {
public:
    FileSystem() = default;
    FileSystem(const FileSystem&) = default;
    FileSystem& operator=(const FileSystem&) = default;
    virtual ~FileSystem() = default;

    virtual int32_t firstSetting() const { return mFirstSetting; }
    // Refuses: out-parameter (when given) 0 and the error "Not supported for this FileSystem.".
    virtual ErrorValue notSupported(const std::string& argument, int32_t* result = nullptr);

    // Creates the folder named component with the access value in the current folder.
    virtual ErrorValue createDirectory(const std::string& component, int32_t access) = 0;
    // Makes the folder named component the one in which the next component is created.
    virtual ErrorValue enterDirectory(const std::string& component) = 0;

    // Creates every folder of the path, left to right ('\' is read as '/', runs of '/' as
    // one, "ftp://host" is dropped). The first failing step ends the walk; its error comes
    // back with "createDirPath(<path>, access = <access>) failed" in front.
    virtual ErrorValue createDirPath(const std::string& path, int32_t access);

    // The file system's own name for an entry.
    virtual std::string entryName(const std::string& directory, const std::string& entry) const = 0;

    virtual ErrorValue setSecondSetting(int32_t value);
    virtual void setFourthSetting(int32_t value) { mFourthSetting = value; }
    virtual std::string name() const { return mName; }
    // An absent key is inserted with 0 first.
    virtual int32_t getIntProperty(const std::string& key) { return mProperties[key]; }

    void setIntProperty(const std::string& key, int32_t value) { mProperties[key] = value; }
    int32_t thirdSetting() const { return mThirdSetting; }

protected:
    std::string mName;

private:
    int32_t mFirstSetting = 0;
    int32_t mSecondSetting = 0;
    int32_t mThirdSetting = 0;
    int32_t mFourthSetting = -1;
    std::map<std::string, int32_t> mProperties;
};
