#include "foundation/file_utils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {
namespace file_utils_test {

using foundation::CopyNumbers;
using foundation::NameTry;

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

// The numbers of one name's series as a folder holds them, created as an exclusive open
// creates a file, with every try counted.
struct SeriesFolder {
    std::set<uint64_t> taken;
    uint64_t tries = 0;

    std::optional<uint64_t> create(CopyNumbers& numbers, const std::string& name = "clip.csv",
                                   uint64_t maxCopy = 100000) {
        return numbers.firstFree(name, maxCopy, [&](uint64_t n) {
            ++tries;
            return taken.insert(n).second ? NameTry::Free : NameTry::Taken;
        });
    }
};

// The names of one run are those of a search from the name itself, each output after the
// first of a name costing two tries however many came before it.
TEST(CopyNumbersTest, ARunGivesTheFirstFreeNumbersAtTwoTriesAnOutput) {
    struct Case {
        const char* what;
        std::set<uint64_t> before;    // numbers taken before the run
        std::vector<uint64_t> given;  // numbers the run's outputs get, in order
        uint64_t tries;
    };
    const Case cases[] = {
        {"a free name", {}, {0}, 1},
        {"four outputs of a free name", {}, {0, 1, 2, 3}, 1 + 2 + 2 + 2},
        {"a name and two copies there before", {0, 1, 2}, {3, 4, 5}, 4 + 2 + 2},
        {"a gap among the copies there before", {0, 2, 3}, {1, 4, 5}, 2 + 4 + 2},
        {"only a later copy there before", {5}, {0, 1, 2, 3, 4, 6, 7}, 1 + 2 + 2 + 2 + 2 + 3 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CopyNumbers numbers;
        SeriesFolder folder{c.before};
        std::vector<uint64_t> given;
        for (std::size_t k = 0; k < c.given.size(); ++k) given.push_back(folder.create(numbers).value_or(UINT64_MAX));
        EXPECT_EQ(given, c.given);
        EXPECT_EQ(folder.tries, c.tries);
    }

    // Without the run's numbers the k-th output tries k names: 1,000 outputs, half a million.
    // The process's count of tries sees each of them.
    const uint64_t before = CopyNumbers::triesMade();
    CopyNumbers numbers;
    SeriesFolder folder;
    for (uint64_t k = 0; k < 1000; ++k) ASSERT_EQ(folder.create(numbers), k);
    EXPECT_EQ(folder.tries, 1u + 2u * 999u);
    EXPECT_EQ(CopyNumbers::triesMade() - before, folder.tries);
}

// What happens under the names between two outputs of a run: a name that appears is passed
// over, a name that goes after the run passed it is not tried again until the next run.
TEST(CopyNumbersTest, NamesThatComeAndGoDuringARun) {
    CopyNumbers numbers;
    SeriesFolder folder;
    for (uint64_t k = 0; k < 3; ++k) ASSERT_EQ(folder.create(numbers), k);
    folder.taken.insert(3);  // another program
    EXPECT_EQ(folder.create(numbers), 4u);
    folder.taken.erase(1);  // the user
    EXPECT_EQ(folder.create(numbers), 5u);
    // Another name keeps its own series.
    SeriesFolder other{{0}};
    EXPECT_EQ(other.create(numbers, "other.csv"), 1u);
    EXPECT_EQ(folder.create(numbers), 6u);
    // An output that failed and was removed gives its name back to the next output.
    folder.taken.erase(6);
    EXPECT_EQ(folder.create(numbers), 6u);
    numbers.clear();
    EXPECT_EQ(folder.create(numbers), 1u);
}

TEST(CopyNumbersTest, AFailedTryOrNoFreeNumberGivesNothing) {
    CopyNumbers numbers;
    SeriesFolder folder{{0, 1, 2}};
    EXPECT_EQ(folder.create(numbers, "clip.csv", 2), std::nullopt);
    EXPECT_EQ(folder.tries, 3u);
    const uint64_t before = CopyNumbers::triesMade();
    EXPECT_EQ(numbers.firstFree("clip.csv", 100, [](uint64_t) { return NameTry::Failed; }), std::nullopt);
    EXPECT_EQ(CopyNumbers::triesMade() - before, 1u);  // a failed try is a try too
    // Neither moved the series on.
    EXPECT_EQ(folder.create(numbers), 3u);
}

}  // namespace file_utils_test
}  // namespace
