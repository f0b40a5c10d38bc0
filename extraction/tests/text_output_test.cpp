#include "extraction/text_output.h"

#include "extraction/tests/csv_reading.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace {

bool exists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Whatever stands under a name, the file is created new, never written through, under the
// first free copy name.
TEST(CrLfTextFileTest, CreatesANewFileUnderTheFirstFreeName) {
    struct Case {
        const char* what;
        std::function<void(const fixtures::TempDir&)> plant;
        const char* created;
    };
    const Case cases[] = {
        {"nothing there", [](const fixtures::TempDir&) {}, "clip.csv"},
        {"a file", [](const fixtures::TempDir& d) { fixtures::writeFile(d.file("out/clip.csv"), std::vector<uint8_t>{'o', 'l', 'd'}); },
         "clip copy (1).csv"},
        {"a file and its first copy",
         [](const fixtures::TempDir& d) {
             fixtures::writeFile(d.file("out/clip.csv"), std::vector<uint8_t>{'o'});
             fixtures::writeFile(d.file("out/clip copy (1).csv"), std::vector<uint8_t>{'o'});
         },
         "clip copy (2).csv"},
        {"a folder", [](const fixtures::TempDir& d) { ::mkdir(d.file("out/clip.csv").c_str(), 0777); },
         "clip copy (1).csv"},
        {"a link to a file outside",
         [](const fixtures::TempDir& d) { ASSERT_EQ(::symlink(d.file("outside").c_str(), d.file("out/clip.csv").c_str()), 0); },
         "clip copy (1).csv"},
        {"a link to where a file outside would be made",
         [](const fixtures::TempDir& d) {
             ::unlink(d.file("outside").c_str());
             ASSERT_EQ(::symlink(d.file("outside").c_str(), d.file("out/clip.csv").c_str()), 0);
         },
         "clip copy (1).csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        ::mkdir(dir.file("out").c_str(), 0777);
        fixtures::writeFile(dir.file("outside"), std::vector<uint8_t>{'k', 'e', 'e', 'p'});
        c.plant(dir);
        CrLfTextFile file;
        ASSERT_TRUE(file.open(dir.file("out/clip.csv")));
        file.writeLine("a,b");
        ASSERT_TRUE(file.close());
        EXPECT_EQ(file.path(), dir.file("out/") + c.created);
        EXPECT_EQ(readText(file.path()), "a,b\r\n");
        if (exists(dir.file("outside"))) {
            EXPECT_EQ(readText(dir.file("outside")), "keep");
        }
    }
}

TEST(CrLfTextFileTest, NamesWithoutExtensionOrWithDotsInTheFolder) {
    EXPECT_EQ(copyFileName("/a.b/clip", 1), "/a.b/clip copy (1)");
    EXPECT_EQ(copyFileName("/out/A_.csv", 2), "/out/A_ copy (2).csv");
    EXPECT_EQ(copyFileName("clip.tar.gz", 3), "clip.tar copy (3).gz");
}

// Writers racing for one name each get a file of their own.
TEST(CrLfTextFileTest, WritersRacingForOneNameEachGetTheirOwnFile) {
    fixtures::TempDir dir;
    constexpr int kWriters = 32;
    std::vector<std::string> names(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
        threads.emplace_back([&, i] {
            CrLfTextFile file;
            if (file.open(dir.file("clip.csv"))) file.writeLine(std::to_string(i));
            if (file.close()) names[i] = file.path();
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> distinct;
    for (int i = 0; i < kWriters; ++i) {
        ASSERT_FALSE(names[i].empty()) << i;
        distinct.insert(names[i]);
        EXPECT_EQ(readText(names[i]), std::to_string(i) + "\r\n");
    }
    EXPECT_EQ(distinct.size(), std::size_t{kWriters});
}

TEST(CrLfTextFileTest, AFileLeftUnfinishedIsRemoved) {
    fixtures::TempDir dir;
    {
        CrLfTextFile file;
        ASSERT_TRUE(file.open(dir.file("clip.csv")));
        file.writeLine("half");
    }
    EXPECT_FALSE(exists(dir.file("clip.csv")));
}

TEST(CrLfTextFileTest, AFolderThatCannotBeWrittenIsReported) {
    fixtures::TempDir dir;
    CrLfTextFile file;
    EXPECT_FALSE(file.open(dir.file("missing/clip.csv")));
    EXPECT_FALSE(file.close());
    EXPECT_EQ(file.failureMessage(), "Could not write " + dir.file("missing/clip.csv") + ": No such file or directory\n");
}

}  // namespace
