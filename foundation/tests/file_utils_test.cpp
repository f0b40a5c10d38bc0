#include "foundation/file_utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A temporary file with the given contents, removed at the end of the test.
class TempFile {
public:
    explicit TempFile(const std::string& contents) {
        char name[] = "/tmp/ferrule_file_utils_XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        path_ = name;
        if (fd >= 0) {
            EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
            close(fd);
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(FileUtils, GetFileSize) {
    for (const std::string& contents : {std::string(), std::string("x"), std::string(70000, 'z')}) {
        TempFile file(contents);
        uint64_t size = 99;
        ErrorValue e = getFileSize(file.path(), &size);
        EXPECT_EQ(e.isError, 0) << e.message;
        EXPECT_EQ(size, contents.size());

        FILE* f = std::fopen(file.path().c_str(), "rb");
        ASSERT_NE(f, nullptr);
        size = 99;
        EXPECT_EQ(getFileSize(f, &size).isError, 0);
        EXPECT_EQ(size, contents.size());
        EXPECT_EQ(getFileSize(f, nullptr).isError, 0);
        std::fclose(f);
    }

    uint64_t size = 99;
    EXPECT_EQ(getFileSize(static_cast<FILE*>(nullptr), &size).isError, 0);
    EXPECT_EQ(size, 0u);

    size = 99;
    ErrorValue missing = getFileSize(std::string("/nonexistent/ferrule/x"), &size);
    EXPECT_EQ(missing.isError, 1);
    EXPECT_EQ(missing.message, "failed to get size of file '/nonexistent/ferrule/x': cannot open file");
    EXPECT_EQ(size, 0u);
}

TEST(FileUtils, BytesLeftKeepsThePosition) {
    TempFile file("abc");
    FILE* f = std::fopen(file.path().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const std::pair<long, bool> cases[] = {{0, true}, {2, true}, {3, false}, {10, false}};
    for (auto [position, expected] : cases) {
        ASSERT_EQ(std::fseek(f, position, SEEK_SET), 0);
        EXPECT_EQ(fbytesfleft(f), expected) << position;
        EXPECT_EQ(std::ftell(f), position);
    }
    std::fclose(f);

    try {
        fbytesfleft(nullptr);
        ADD_FAILURE() << "no throw";
    } catch (const ErrorValue& e) {
        EXPECT_EQ(e.message, "fbytesfleft() file = NULL.");
    }
}

TEST(FileUtils, FileChangedSince) {
    TempFile file("x");
    struct stat st {};
    ASSERT_EQ(stat(file.path().c_str(), &st), 0);

    bool changed = true;
    EXPECT_EQ(fileChangedSince(file.path().c_str(), st.st_mtime, &changed).isError, 0);
    EXPECT_FALSE(changed);
    EXPECT_EQ(fileChangedSince(file.path().c_str(), st.st_mtime - 10, &changed).isError, 0);
    EXPECT_TRUE(changed);

    changed = true;
    EXPECT_EQ(fileChangedSince(nullptr, 0, &changed).isError, 0);
    EXPECT_FALSE(changed);

    ErrorValue e = fileChangedSince("/nonexistent/ferrule/x", 0, &changed);
    EXPECT_EQ(e.isError, 1);
    EXPECT_EQ(e.message, "No such file or directory");
}

}  // namespace
