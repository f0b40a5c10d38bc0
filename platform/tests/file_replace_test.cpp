// Replacing a file's text: the old file survives every failure, links and modes stay.
#include "platform/file_replace.h"

#include "testing/file_size_limit.h"
#include "testing/other_user.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace file_replace_test {

namespace fs = std::filesystem;

// An entry of the folder as lstat sees it, with a regular file's content.
struct Entry {
    ino_t inode = 0;
    mode_t mode = 0;
    std::string content;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    return out << "inode " << entry.inode << " mode " << std::oct << entry.mode << std::dec << " '" << entry.content
               << "'";
}

// The folder is the ordinary user's, who makes the calls that permissions must bind.
class FileReplaceTest : public testing::Test {
protected:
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

    // Every entry under the folder by its relative path, to see that only the target
    // changed and no temporary file stayed.
    std::map<std::string, Entry> snapshot() const {
        std::map<std::string, Entry> entries;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            struct stat st {};
            if (::lstat(entry.path().c_str(), &st) != 0) ADD_FAILURE() << entry.path();
            entries[entry.path().lexically_relative(dir).string()] =
                Entry{st.st_ino, st.st_mode, S_ISREG(st.st_mode) ? read(entry.path().string()) : ""};
        }
        return entries;
    }

    fixtures::OrdinaryUserDir folder;
    fs::path dir = folder.path();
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

// What is at the path, or on the way to it, and what a save there does: only a regular file
// that the user may write is replaced, or one made where there is none; anything else stays
// as it was, with the reason, and no temporary file is left. The call runs as an ordinary
// user, whom the permission bits bind (root passes them: testing/other_user.h).
TEST_F(FileReplaceTest, ReplacesAWritableRegularFileAndNothingElse) {
    const std::string longest = std::string(251, 'n') + ".xml";
    const std::string png("\x89PNG\0\r\n", 7);
    const auto old = [&](const std::string& name, mode_t mode) {
        std::ofstream(file(name)) << "old";
        ASSERT_EQ(::chmod(file(name).c_str(), mode), 0);
    };
    const struct {
        const char* what;
        // Makes what is there; the path saved to is "x" in the folder unless it names another.
        std::function<void()> make;
        std::string path;
        // "" when the content is written.
        const char* reason;
        std::string content = "text";
        // A folder that has the mode for the call (made 0700, with no bar to the checks).
        const char* folder = nullptr;
        mode_t folderMode = 0600;
    } cases[] = {
        {"a file the user may write", [&] { old("x", 0640); }, "x", ""},
        {"bytes over a file", [&] { old("x", 0644); }, "x", "", png},
        {"a new file", [] {}, "x", ""},
        {"a name of 255 bytes", [] {}, longest, ""},
        {"a name of 255 bytes over a file", [&] { old(longest, 0600); }, longest, ""},
        {"a name of 256 bytes", [] {}, longest + "x", "File name too long"},
        {"a read-only file", [&] { old("x", 0444); }, "x", "Permission denied"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file("x").c_str(), 0600), 0); }, "x", "not a regular file"},
        {"a folder", [&] { ASSERT_EQ(::mkdir(file("x").c_str(), 0700), 0); }, "x", "not a regular file"},
        {"a link to a FIFO",
         [&] {
             ASSERT_EQ(::mkfifo(file("node").c_str(), 0600), 0);
             fs::create_symlink("node", file("x"));
         },
         "x", "not a regular file"},
        {"a link to nothing", [&] { fs::create_symlink("node", file("x")); }, "x",
         "a link to a file that does not exist"},
        {"a link loop",
         [&] {
             fs::create_symlink("y", file("x"));
             fs::create_symlink("x", file("y"));
         },
         "x", "Too many levels of symbolic links"},
        {"a name in a folder that is a link loop", [&] { fs::create_symlink("loop", file("loop")); }, "loop/x",
         "Too many levels of symbolic links"},
        {"a file in a folder that may not be searched",
         [&] {
             ASSERT_EQ(::mkdir(file("locked").c_str(), 0700), 0);
             old("locked/x", 0644);
         },
         "locked/x", "Permission denied", "text", "locked"},
        {"a new file in a folder that may not be searched",
         [&] { ASSERT_EQ(::mkdir(file("locked").c_str(), 0700), 0); }, "locked/x", "Permission denied", "text",
         "locked"},
        {"a link to a file in a folder that may not be searched",
         [&] {
             ASSERT_EQ(::mkdir(file("locked").c_str(), 0700), 0);
             old("locked/x", 0644);
             fs::create_symlink("locked/x", file("x"));
         },
         "x", "Permission denied", "text", "locked"},
        {"a file in a folder the user may write but not list",
         [&] {
             ASSERT_EQ(::mkdir(file("drop").c_str(), 0700), 0);
             old("drop/x", 0644);
         },
         "drop/x", "", "text", "drop", 0300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        fixtures::handToOrdinaryUser(dir.string());
        const std::string path = file(c.path);
        const std::map<std::string, Entry> before = snapshot();
        if (c.folder != nullptr) ASSERT_EQ(::chmod(file(c.folder).c_str(), c.folderMode), 0);
        const fixtures::ChildRun run = fixtures::runAsOrdinaryUser([&] {
            std::cout << platform::replaceFileBytes(path, c.content.data(), c.content.size());
            return 0;
        });
        if (c.folder != nullptr) ASSERT_EQ(::chmod(file(c.folder).c_str(), 0700), 0);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(run.out, c.reason);
        std::map<std::string, Entry> after = snapshot();
        if (*c.reason == '\0') {
            // The file is the new one, with the old one's permission bits; nothing else changed.
            EXPECT_EQ(after[c.path].content, c.content);
            if (const auto was = before.find(c.path); was != before.end())
                EXPECT_EQ(after[c.path].mode, was->second.mode);
            after.erase(c.path);
            std::map<std::string, Entry> rest = before;
            rest.erase(c.path);
            EXPECT_EQ(after, rest);
        } else {
            EXPECT_EQ(after, before);
        }
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    }
}

}  // namespace file_replace_test
}  // namespace
