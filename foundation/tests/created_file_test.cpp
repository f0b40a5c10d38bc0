#include "foundation/created_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {
namespace created_file_test {

using foundation::CreatedFile;

// A folder of its own, removed with what it holds at the end of the test.
class Folder {
public:
    Folder() {
        char name[] = "/tmp/ferrule_created_file_XXXXXX";
        EXPECT_NE(::mkdtemp(name), nullptr);
        path_ = name;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Creates the file new under `path` with `text` in it; the descriptor stays open (-1 on failure).
int createWith(const std::string& path, const std::string& text) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    EXPECT_GE(descriptor, 0) << path;
    if (descriptor >= 0) EXPECT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    return descriptor;
}

// What the name holds: "(nothing)" when nothing stands under it.
std::string contentOf(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "(nothing)";
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// What stands under the name when a copy of the file removes it: the file is unlinked only when
// it is the one that was made and no copy removed it before.
TEST(CreatedFileTest, RemovesTheFileMadeOnceWhileItsNameHoldsIt) {
    struct Case {
        const char* what;
        // Acts on the name (and on another copy of the file) before `file` removes it.
        std::function<void(const Folder&, CreatedFile& other)> before;
        bool removed;         // what remove() returns
        const char* remains;  // what the name holds after it
    };
    const Case cases[] = {
        {"the file as it was made", [](const Folder&, CreatedFile&) {}, true, "(nothing)"},
        {"the file removed by another copy, its name free",
         [](const Folder&, CreatedFile& other) { EXPECT_TRUE(other.remove()); }, false, "(nothing)"},
        {"the file removed by another copy, its name taken by another run",
         [](const Folder& d, CreatedFile& other) {
             EXPECT_TRUE(other.remove());
             ::close(createWith(d.file("clip.csv"), "another run's"));
         },
         false, "another run's"},
        {"the file replaced under its name",
         [](const Folder& d, CreatedFile&) {
             ::close(createWith(d.file("other"), "a replacement"));
             EXPECT_EQ(::rename(d.file("other").c_str(), d.file("clip.csv").c_str()), 0);
         },
         false, "a replacement"},
        {"the file gone", [](const Folder& d, CreatedFile&) { ::unlink(d.file("clip.csv").c_str()); }, false,
         "(nothing)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        const int descriptor = createWith(folder.file("clip.csv"), "made");
        CreatedFile file(folder.file("clip.csv"), descriptor);
        ::close(descriptor);
        EXPECT_EQ(file.path(), folder.file("clip.csv"));
        CreatedFile other = file;
        c.before(folder, other);
        EXPECT_EQ(file.remove(), c.removed);
        EXPECT_EQ(contentOf(folder.file("clip.csv")), c.remains);
        // Never twice.
        EXPECT_FALSE(file.remove());
        EXPECT_FALSE(other.remove());
        EXPECT_EQ(contentOf(folder.file("clip.csv")), c.remains);
    }
}

TEST(CreatedFileTest, NoFileRemovesNothing) {
    CreatedFile none;
    EXPECT_EQ(none.path(), "");
    EXPECT_FALSE(none.remove());
}

}  // namespace created_file_test
}  // namespace
