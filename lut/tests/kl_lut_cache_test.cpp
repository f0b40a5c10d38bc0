/*
 * Checks the per-type LUT cache that readFile consults while caching is switched on. The fixture
 * turns caching on for unsigned short before each test and off after it, and readThroughCache
 * loads a file into a fresh three-channel LUT and returns that LUT's last value in channel 2. The
 * tests cover several behaviours: a hit ignores changes on disk, keys are the exact path text, and
 * debug lines come in a set order. They also cover least-recently-used eviction once sixteen files
 * are held, shape mismatches, failed reads staying uncached, two threads reading one file, and
 * separate caches per element type.
 */
#include "lut/kl_lut_cache.h"

#include "foundation/logger.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

namespace {

// A 3 x entries text LUT with index column whose every value is `value`.
void writeLut(const std::string& path, unsigned entries, unsigned value) {
    // Binary mode writes "\n" unchanged, so the file bytes are the same on every platform.
    std::ofstream out(path, std::ios::binary);
    // Each line holds the index and then three channel values; for example, entries 4 and value 7
    // give "0 7 7 7" through "3 7 7 7".
    for (unsigned i = 0; i < entries; ++i) out << i << ' ' << value << ' ' << value << ' ' << value << "\n";
}

class KLlutCacheTest : public ::testing::Test {
protected:
    // The cache switch is static per element type, so it is set for every test and cleared
    // afterwards so that other tests in the binary read from disk.
    void SetUp() override { KLlut<unsigned short>::setCacheEnabled(true); }
    void TearDown() override { KLlut<unsigned short>::setCacheEnabled(false); }

    // The value the cache hands out for path (0 when the read failed).
    unsigned short readThroughCache(const std::string& path, unsigned entries = 4) {
        // The shape must match the file, because readFile refuses a LUT of another size (see
        // ShapesAndAdjusting).
        KLlut<unsigned short> lut(3, static_cast<int>(entries));
        lut.setName("caller");
        // Returning 0 on error works as a failure marker because every value these tests write is
        // nonzero.
        if (lut.readFile(path, 3, 1).isError) return 0;
        // With caching on, the name set above is expected to be cleared by the read; with caching
        // off it is not checked.
        if (KLlut<unsigned short>::isCacheEnabled()) {
            EXPECT_EQ(lut.name(), "");
        }
        // Channel 2 at the last index is enough, because writeLut puts the same value everywhere.
        return lut.value(2, entries - 1);
    }

    // Each test gets a fresh directory, so file names can repeat across tests.
    fixtures::TempDir dir;
};

TEST_F(KLlutCacheTest, MissThenHitServesTheCachedValues) {
    const std::string path = dir.file("a.lut");
    writeLut(path, 4, 7);
    // First read is a miss and stores the file's values.
    EXPECT_EQ(readThroughCache(path), 7);
    writeLut(path, 4, 8);  // no invalidation: the cached copy is served
    EXPECT_EQ(readThroughCache(path), 7);
    // Another spelling of the same file is another entry.
    EXPECT_EQ(readThroughCache(dir.path() + "//a.lut"), 8);
}

// Collects what the logger writes.
class CapturedLog : public BasicLoggerOutput {
public:
    // The logger keeps a raw pointer to this object, so the destructor calls resetLogOutputs
    // before the object goes away.
    CapturedLog() : BasicLoggerOutput("captured") { BasicLogger::instance()->addOutput(this); }
    ~CapturedLog() override {
        resetLogOutputs();
    }
    // Appends each chunk, so text() holds the whole log in the order it was written.
    void output(const char* text) override { text_ += text; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

TEST_F(KLlutCacheTest, LogsMissThenHit) {
    const std::string path = dir.file("logged.lut");
    writeLut(path, 4, 7);
    CapturedLog log;
    readThroughCache(path);
    readThroughCache(path);
    const std::string& text = log.text();
    // The dump after the miss lists each cached LUT as channels, entries and path, here "3 4".
    const std::size_t miss = text.find(" DBG: KLlutCache<T>::dump: Lut '" + path + "' cache miss.\n");
    const std::size_t listed = text.find(" DBG: KLlutCache<T>::dump:   3 4 '" + path + "'\n");
    const std::size_t hit = text.find(" DBG: KLlutCache<T>::dump: Lut '" + path + "' cache hit.\n");
    EXPECT_NE(text.find("KLlut<T>::readFile: Requesting lut '" + path + "' from cache."), std::string::npos);
    // ASSERT stops the test here, because comparing npos offsets would prove nothing; a missing
    // listing still fails below, since npos is larger than any offset.
    ASSERT_NE(miss, std::string::npos) << text;
    ASSERT_NE(hit, std::string::npos) << text;
    EXPECT_LT(miss, listed);
    EXPECT_LT(listed, hit);
}

TEST_F(KLlutCacheTest, SeventeenthFileEvictsTheLeastRecentlyUsed) {
    std::vector<std::string> paths;
    for (int i = 0; i < 18; ++i) {
        paths.push_back(dir.file("f" + std::to_string(i) + ".lut"));
        writeLut(paths.back(), 4, 1);
    }
    // Fills the cache with exactly sixteen entries, all misses.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(readThroughCache(paths[i]), 1);
    // Rewriting with 2 makes each later read show whether it was a hit (1) or a miss (2).
    for (int i = 0; i < 16; ++i) writeLut(paths[i], 4, 2);
    EXPECT_EQ(readThroughCache(paths[1]), 1);   // hit: f1 moves to the front
    EXPECT_EQ(readThroughCache(paths[16]), 1);  // miss: f0 is dropped
    EXPECT_EQ(readThroughCache(paths[0]), 2);   // miss again, f2 dropped
    EXPECT_EQ(readThroughCache(paths[1]), 1);   // still held
    EXPECT_EQ(readThroughCache(paths[2]), 2);
}

TEST_F(KLlutCacheTest, ShapesAndAdjusting) {
    const std::string path = dir.file("big.lut");
    // The 4096-entry file is cached first, so the failed read below happens with the file already
    // in the cache.
    writeLut(path, 4096, 3);
    EXPECT_EQ(readThroughCache(path, 4096), 3);
    KLlut<unsigned short> small(3, 1024);
    small.set(0, 0, 9);
    // A cached file of another size is still refused; the LUT keeps 1024 entries, and the value 9
    // set above reads back as 0.
    EXPECT_EQ(small.readFile(path, 3, 1).message, "KLlut<T>::readFile: Cannot read lut '" + path + "'.");
    EXPECT_EQ(small.entries(), 1024u);
    EXPECT_EQ(small.value(0, 0), 0);
    // readFileAdjusting takes the shape from the file, growing the LUT to 4096 entries.
    EXPECT_FALSE(small.readFileAdjusting(path, 3, 1).isError);
    EXPECT_EQ(small.entries(), 4096u);
    EXPECT_EQ(small.value(1, 4095), 3);
}

TEST_F(KLlutCacheTest, UnreadableFileIsNotCachedAndSwitchOffReadsFromDisk) {
    const std::string path = dir.file("late.lut");
    // The file does not exist yet, so the read fails and yields 0.
    EXPECT_EQ(readThroughCache(path), 0);
    writeLut(path, 4, 5);
    EXPECT_EQ(readThroughCache(path), 5);  // retried, not remembered as failed

    // Value 5 is still cached; reading 6 proves that the read went to disk.
    KLlut<unsigned short>::setCacheEnabled(false);
    writeLut(path, 4, 6);
    EXPECT_EQ(readThroughCache(path), 6);
}

TEST_F(KLlutCacheTest, TwoThreadsReadOneName) {
    const std::string path = dir.file("shared.lut");
    writeLut(path, 1024, 11);
    // Zero-initialised, so a thread that never stored a result shows as 0.
    unsigned short results[2] = {};
    std::thread first([&] { results[0] = readThroughCache(path, 1024); });
    std::thread second([&] { results[1] = readThroughCache(path, 1024); });
    first.join();
    second.join();
    EXPECT_EQ(results[0], 11);
    EXPECT_EQ(results[1], 11);
}

// This test has no fixture, so it switches these two caches on itself and off again at the end;
// both types read the same path and each gets its own converted values.
TEST(KLlutCacheTypes, FloatAndUnsignedLongHaveTheirOwnCaches) {
    fixtures::TempDir dir;
    const std::string path = dir.file("f.lut");
    writeLut(path, 2, 4);
    KLlut<float>::setCacheEnabled(true);
    KLlut<unsigned long>::setCacheEnabled(true);
    KLlut<float> floats(3, 2);
    KLlut<unsigned long> longs(3, 2);
    EXPECT_FALSE(floats.readFile(path, 3, 1).isError);
    EXPECT_FALSE(longs.readFile(path, 3, 1).isError);
    EXPECT_EQ(floats.value(0, 1), 4.0f);
    EXPECT_EQ(longs.value(0, 1), 4u);
    KLlut<float>::setCacheEnabled(false);
    KLlut<unsigned long>::setCacheEnabled(false);
}

}  // namespace
