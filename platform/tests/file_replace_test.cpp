// Replacing a file's text: the old file survives every failure, links and modes stay.
#include "platform/file_replace.h"

#include "testing/file_size_limit.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace file_replace_test {

namespace fs = std::filesystem;

class FileReplaceTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ferrule-replace-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string& name) const { return (dir / name).string(); }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every entry of the folder, to see that no temporary file stayed.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

TEST_F(FileReplaceTest, ReplacesWholeKeepingModeAndLink) {
    const std::string target = file("target.xml");
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    fs::create_symlink("target.xml", file("link.xml"));

    EXPECT_EQ(platform::replaceFileText(file("link.xml"), "new text"), "");
    EXPECT_TRUE(fs::is_symlink(file("link.xml")));
    EXPECT_EQ(read(target), "new text");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(), (std::vector<std::string>{"link.xml", "target.xml"}));

    // A new file is made.
    EXPECT_EQ(platform::replaceFileText(file("fresh.xml"), "fresh"), "");
    EXPECT_EQ(read(file("fresh.xml")), "fresh");
}

TEST_F(FileReplaceTest, FailuresLeaveTheOldFileAndNoTemporary) {
    const std::string target = file("target.xml");
    std::ofstream(target) << "old";
    // A missing folder.
    EXPECT_NE(platform::replaceFileText(file("missing/target.xml"), "x"), "");
    // The write failing midway, as on a full disk.
    {
        fixtures::FileSizeLimit limit(16);
        EXPECT_EQ(platform::replaceFileText(target, std::string(4096, 'x')), "File too large");
    }
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(entries(), (std::vector<std::string>{"target.xml"}));
}

// Only a regular file is replaced, or one made where there is none: whatever else is at the
// path, or where its link points, stays as it was, and no temporary file is left.
TEST_F(FileReplaceTest, ReplacesNothingButARegularFile) {
    const struct {
        const char* what;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file("x").c_str(), 0600), 0); }, "not a regular file"},
        {"a folder", [&] { ASSERT_EQ(::mkdir(file("x").c_str(), 0700), 0); }, "not a regular file"},
        {"a link to a FIFO",
         [&] {
             ASSERT_EQ(::mkfifo(file("node").c_str(), 0600), 0);
             fs::create_symlink("node", file("x"));
         },
         "not a regular file"},
        {"a link to nothing", [&] { fs::create_symlink("node", file("x")); }, "a link to a file that does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::vector<std::string> before = entries();
        struct stat was {};
        ASSERT_EQ(::lstat(file("x").c_str(), &was), 0);
        EXPECT_EQ(platform::replaceFileText(file("x"), "text"), c.reason);
        struct stat is {};
        ASSERT_EQ(::lstat(file("x").c_str(), &is), 0);
        EXPECT_EQ(is.st_ino, was.st_ino);
        EXPECT_EQ(is.st_mode, was.st_mode);
        EXPECT_EQ(entries(), before);
        fs::remove(file("x"));
        fs::remove(file("node"));
    }
}

// The rename needs only the folder's permission; a file the user may not write is refused all
// the same, and one the user may write is replaced. Root may write any file, so the call runs
// in a child that, under root, becomes an ordinary user (65534) owning the folder and files.
TEST_F(FileReplaceTest, RefusesAFileTheUserMayNotWrite) {
    constexpr uid_t kUser = 65534;
    const bool root = ::geteuid() == 0;
    if (root) ASSERT_EQ(::chown(dir.c_str(), kUser, kUser), 0);
    const struct {
        const char* name;
        mode_t mode;
        std::string content;
        const char* reason;
    } cases[] = {
        {"read-only.xml", 0444, "new", "Permission denied"},
        {"writable.xml", 0644, "new", ""},
        {"binary.png", 0644, std::string("\x89PNG\0\r\n", 7), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = file(c.name);
        std::ofstream(target) << "old";
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        if (root) ASSERT_EQ(::chown(target.c_str(), kUser, kUser), 0);
        const std::string& content = c.content;
        int answer[2];
        ASSERT_EQ(::pipe(answer), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(answer[0]);
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0)) ::_exit(2);
            const std::string reason = platform::replaceFileBytes(target, content.data(), content.size());
            const bool sent = ::write(answer[1], reason.data(), reason.size()) == static_cast<ssize_t>(reason.size());
            ::_exit(sent ? 0 : 3);
        }
        ::close(answer[1]);
        std::string reason;
        char buffer[256];
        for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
            reason.append(buffer, static_cast<std::size_t>(n));
        ::close(answer[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(read(target), *c.reason == '\0' ? content : std::string("old"));
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"binary.png", "read-only.xml", "writable.xml"}));
}

}  // namespace file_replace_test
}  // namespace
