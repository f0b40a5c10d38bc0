/*
 * Tests for free functions that treat paths as text: classifying absolute versus relative,
 * normalising backslashes to forward slashes, joining, and splitting into directory, file name and
 * extension. The functions accept either separator and return forward slashes, as the backslash
 * cases check. Cases are tables of input and expected output, with the input echoed on failure.
 */
#include "foundation/path_utils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathUtils, IsAbsolutePath) {
    // A path is absolute when it starts with '/' or with a letter and a colon that ends the path
    // or is followed by either slash. "c:x", a digit drive and a leading backslash are relative,
    // and isRelativePath is the opposite in every case.
    const std::pair<std::string, bool> cases[] = {
        {"/x", true},   {"c:", true},    {"c:\\x", true}, {"c:/x", true}, {"c:x", false},
        {"1:/x", false}, {"", false},    {"x", false},    {"\\x", false}, {"c", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(isAbsolutePath(path), expected) << path;
        EXPECT_EQ(isRelativePath(path), !expected) << path;
    }
}

TEST(PathUtils, ToForwardSlashesCounts) {
    std::string path = "a\\b\\c/d";
    // The return value is the number of backslashes replaced, two here; existing forward slashes
    // are not counted.
    EXPECT_EQ(toForwardSlashes(path), 2);
    EXPECT_EQ(path, "a/b/c/d");
}

TEST(PathUtils, JoinPath) {
    struct Case {
        std::string first, second, expected;
    };
    // Exactly one slash goes between the parts when either side supplies one ("a/" + "/b" gives
    // "a/b"), and one is added when neither does. Doubled slashes inside a part stay, and an empty
    // part yields the other unchanged, trailing slash included.
    const Case cases[] = {
        {"", "b", "b"},     {"a/", "/b", "a/b"}, {"/", "b", "/b"},    {"a", "", "a"},
        {"a/", "", "a"},    {"a\\b", "c", "a/b/c"}, {"a//", "b", "a//b"}, {"a", "b\\c", "a/b/c"},
        {"/", "/b", "/b"},  {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinPath(c.first, c.second), c.expected) << c.first << " + " << c.second;
}

TEST(PathUtils, GetDirName) {
    // A trailing slash is dropped ("dir/" gives "dir"), and a run of slashes before the last
    // component goes with it ("a//b" gives "a"). The root stays "/", a bare name has directory "."
    // and an empty path stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"a/b/c", "a/b"}, {"xy/z", "xy"}, {"dir/", "dir"}, {"name", "."}, {"c:/x", "c:"},
        {"a\\b\\c", "a/b"}, {"", ""},     {"x/y", "x"},    {"/abc", "/"}, {"/", "/"},
        {"a//b", "a"},    {"x", "."},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(getDirName(path), expected) << path;
}

TEST(PathUtils, GetBaseNameAndExtension) {
    struct Case {
        std::string path, base, ext;
    };
    // The base name is everything after the last separator of either kind, empty when the path
    // ends in one. The extension comes from the base name only, after its last dot, lower-cased,
    // so "dir.d/file" has none and ".profile" gives "profile".
    const Case cases[] = {
        {"a/b/c.txt", "c.txt", "txt"},   {"a/b/", "", ""},          {"abc", "abc", ""},
        {"a\\b", "b", ""},               {"dir.d/file", "file", ""}, {"FILE.CSV", "FILE.CSV", "csv"},
        {"archive.tar.gz", "archive.tar.gz", "gz"}, {".profile", ".profile", "profile"},
        {"name.", "name.", ""},          {"d.x\\f.Y", "f.Y", "y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(getBaseName(c.path.c_str()), c.base) << c.path;
        EXPECT_EQ(getExtension(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(getBaseName(static_cast<const char*>(nullptr)), "");
}

TEST(PathUtils, SplitFileNameAndExtension) {
    struct Case {
        std::string path, returned, left;
    };
    // splitFileName returns the file part and leaves the directory part in its argument.
    const Case fileNames[] = {
        {"clips\\A001.krf", "A001.krf", "clips"},
        {"A001.krf", "A001.krf", "."},
        {"a", "", "a"},
        {"/x", "x", ""},
    };
    for (const Case& c : fileNames) {
        std::string path = c.path;
        EXPECT_EQ(splitFileName(path), c.returned) << c.path;
        EXPECT_EQ(path, c.left) << c.path;
    }
    // splitExtension returns the lower-cased extension and leaves the forward-slashed path without
    // the dot and extension; a dot in a directory name is never taken.
    const Case extensions[] = {
        {"a/b.txt", "txt", "a/b"},
        {"a\\b.TXT", "txt", "a/b"},
        {"a.txt/b.TXT", "txt", "a.txt/b"},
        {"dir.d/file", "", "dir.d/file"},
        {"x", "", "x"},
    };
    for (const Case& c : extensions) {
        std::string path = c.path;
        EXPECT_EQ(splitExtension(path), c.returned) << c.path;
        EXPECT_EQ(path, c.left) << c.path;
    }
}

TEST(PathUtils, ReplaceExtension) {
    struct Case {
        std::string path;
        const char* list;
        const char* newExtension;
        std::string expected;
    };
    // Tokens match case-insensitively and ignore a leading dot; an empty or null list matches any
    // extension, and a path without one gets the new one appended. A new extension with its own
    // dot gets no second one, and an empty or null one just removes the old.
    const Case cases[] = {
        {"a/b.TXT", "txt,csv", "xml", "a/b.xml"},
        {"a/b.TXT", "csv", "xml", "a/b.TXT"},
        {"a/b.TXT", "", "", "a/b"},
        {"a.d/b", "", ".x", "a.d/b.x"},
        {"a/b.csv", "txt, csv", "xml", "a/b.csv"},  // tokens keep their blanks
        {"a/b.csv", ".CSV", "xml", "a/b.xml"},
        {"a\\b", "csv", "xml", "a/b.xml"},
        {"a/b.csv", nullptr, nullptr, "a/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replaceExtension(c.path, c.list, c.newExtension), c.expected) << c.path;
}

TEST(PathUtils, CygwinToWindowsPath) {
    // Only a leading "/cygdrive/" followed by exactly one letter and a forward slash becomes
    // "<letter>:/", keeping the letter's case. Without that slash, with a longer drive name or
    // with the prefix elsewhere, the path comes back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"/cygdrive/c/x", "c:/x"},
        {"/cygdrive/d/clips/A001", "d:/clips/A001"},
        {"/cygdrive/D/", "D:/"},
        {"/cygdrive/c", "/cygdrive/c"},
        {"/cygdrive/12/x", "/cygdrive/12/x"},
        {"/home/cygdrive/d/x", "/home/cygdrive/d/x"},
        {"/cygdrive/c\\x", "/cygdrive/c\\x"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(cygwinToWindowsPath(path), expected) << path;
}

}  // namespace
