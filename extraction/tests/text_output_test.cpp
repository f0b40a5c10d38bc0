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
namespace text_output_test {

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

// The copy mark goes before the whole suffix that tools look for.
TEST(CrLfTextFileTest, CopyNamesKeepTheWholeSuffix) {
    const struct {
        const char* name;
        uint64_t n;
        const char* copy;
    } cases[] = {
        {"/a.b/clip", 1, "/a.b/clip copy (1)"},
        {"/out/A_.csv", 2, "/out/A_ copy (2).csv"},
        {"clip.tar.gz", 3, "clip.tar copy (3).gz"},
        {"/out/X_Warm.asc.cdl", 1, "/out/X_Warm copy (1).asc.cdl"},
        {"/out/X_Warm.klk", 1, "/out/X_Warm copy (1).klk"},
        {"/out/X_Warm.klk.xml", 1, "/out/X_Warm.klk copy (1).xml"},
        {"/out/X_Warm_iridas_cube-33-P3-D65-false.cube", 4, "/out/X_Warm_iridas_cube-33-P3-D65-false copy (4).cube"},
        {"/out/clip.mxf.00.wav", 1, "/out/clip copy (1).mxf.00.wav"},
        {"/out/clip.mxf.csv", 1, "/out/clip.mxf copy (1).csv"},
        {"/out/A001_12.xmp", 2, "/out/A001 copy (2)_12.xmp"},
        {"/out/A001_x.xmp", 1, "/out/A001_x copy (1).xmp"},
        {"/out/clip.mxf.a0.wav", 1, "/out/clip.mxf.a0 copy (1).wav"},
        {"/out.asc.cdl/clip", 1, "/out.asc.cdl/clip copy (1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(copyFileName(c.name, c.n), c.copy) << c.name;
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

// An owner's copy of the file removes it once, and only while its name holds it: after the
// unfinished file went with its writer, a file another run made under the name stays; a finished
// file is the owner's to remove.
TEST(CrLfTextFileTest, AnOwnersCopyRemovesOnlyTheFileMade) {
    fixtures::TempDir dir;
    foundation::CreatedFile unfinished;
    {
        CrLfTextFile file;
        ASSERT_TRUE(file.open(dir.file("clip.csv")));
        unfinished = file.createdFile();
        EXPECT_EQ(unfinished.path(), dir.file("clip.csv"));
        file.writeLine("half");
    }
    EXPECT_FALSE(exists(dir.file("clip.csv")));
    fixtures::writeFile(dir.file("clip.csv"), std::vector<uint8_t>{'o', 't', 'h', 'e', 'r'});
    EXPECT_FALSE(unfinished.remove());
    EXPECT_EQ(readText(dir.file("clip.csv")), "other");

    CrLfTextFile finished;
    ASSERT_TRUE(finished.open(dir.file("look.xml")));
    finished.writeLine("whole");
    ASSERT_TRUE(finished.close());
    foundation::CreatedFile owned = finished.createdFile();
    EXPECT_TRUE(owned.remove());
    EXPECT_FALSE(exists(dir.file("look.xml")));
}

TEST(CrLfTextFileTest, AFolderThatCannotBeWrittenIsReported) {
    fixtures::TempDir dir;
    CrLfTextFile file;
    EXPECT_FALSE(file.open(dir.file("missing/clip.csv")));
    EXPECT_FALSE(file.close());
    EXPECT_EQ(file.failureMessage(), "Could not write " + dir.file("missing/clip.csv") + ": No such file or directory\n");
}

// The outputs of one run go on from the copy number the run gave a name last: the names are
// those of a search from the name itself, but for copies removed during the run, which the
// run does not give again.
TEST(CrLfTextFileTest, ARunsOutputsOfOneNameGoOnFromItsLastCopy) {
    fixtures::TempDir dir;
    const std::string name = dir.file("clip.csv");
    fixtures::writeFile(dir.file("clip copy (1).csv"), std::vector<uint8_t>{'o'});
    foundation::CopyNumbers run;
    auto create = [&](foundation::CopyNumbers& numbers) {
        CrLfTextFile file;
        EXPECT_TRUE(file.open(name, numbers));
        file.writeLine("new");
        EXPECT_TRUE(file.close());
        return file.path().substr(dir.path().size() + 1);
    };
    std::vector<std::string> given;
    for (int k = 0; k < 3; ++k) given.push_back(create(run));
    EXPECT_EQ(given, (std::vector<std::string>{"clip.csv", "clip copy (2).csv", "clip copy (3).csv"}));
    EXPECT_EQ(readText(dir.file("clip copy (1).csv")), "o");

    fixtures::writeFile(dir.file("clip copy (4).csv"), std::vector<uint8_t>{'o'});  // another program
    ::unlink(dir.file("clip copy (2).csv").c_str());                                // the user
    EXPECT_EQ(create(run), "clip copy (5).csv");
    EXPECT_EQ(readText(dir.file("clip copy (4).csv")), "o");
    {
        // An output that fails leaves no file and gives its name back.
        CrLfTextFile unfinished;
        ASSERT_TRUE(unfinished.open(name, run));
        EXPECT_EQ(unfinished.path(), dir.file("clip copy (6).csv"));
    }
    EXPECT_EQ(create(run), "clip copy (6).csv");
    foundation::CopyNumbers nextRun;
    EXPECT_EQ(create(nextRun), "clip copy (2).csv");
}

}  // namespace text_output_test
}  // namespace
