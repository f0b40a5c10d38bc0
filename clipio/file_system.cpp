/*
 * Implements the FileSystem defaults: a refusal helper, a setter and createDirPath, which reduces
 * a path to folder names and has the derived class create and then enter each one in turn.
 */
#include "clipio/file_system.h"

#include "foundation/path_utils.h"

ErrorValue FileSystem::notSupported(const std::string&, int32_t* result) {
    if (result) *result = 0;
    return ErrorValue("Not supported for this FileSystem.");
}

ErrorValue FileSystem::setSecondSetting(int32_t value) {
    mSecondSetting = value;
    return ErrorValue();
}

ErrorValue FileSystem::createDirPath(const std::string& path, int32_t access) {
    std::string rest = path;
    toForwardSlashes(rest);

    ErrorValue result;
    if (rest.compare(0, 6, "ftp://") == 0) {
        // Scheme and host go; the path starts at the first '/' after the host.
        const size_t pathStart = rest.find('/', 7);
        if (pathStart == std::string::npos)
            result.set("An error occured while parsing the directory specification (out of range).");
        else
            rest.erase(0, pathStart);
    }

    std::string collapsed;
    for (char c : rest)
        if (c != '/' || collapsed.empty() || collapsed.back() != '/') collapsed += c;

    // The first component keeps the leading '/' of an absolute path; empty components (a
    // trailing '/') name no folder.
    size_t begin = 0;
    while (!result.isError && begin < collapsed.size()) {
        // Starting the first search at 1 keeps "/a/b" as "/a", then "b".
        size_t end = collapsed.find('/', begin == 0 ? 1 : begin);
        if (end == std::string::npos) end = collapsed.size();
        const std::string component = collapsed.substr(begin, end - begin);
        begin = end + 1;
        if (component.empty()) continue;
        result = createDirectory(component, access);
        // Each folder is entered before the next is created, so the components nest.
        if (!result.isError) result = enterDirectory(component);
    }
    return result.append("createDirPath(%s, access = %d) failed", path.c_str(), access);
}
