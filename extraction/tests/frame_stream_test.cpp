#include "extraction/frame_stream.h"

#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A file of `size` bytes, byte i holding i * 7 + 3 (mod 256), so that any window shows
// where it was read from.
std::vector<uint8_t> patternBytes(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

std::vector<uint8_t> readAt(std::FILE* file, off_t position, std::size_t size) {
    std::vector<uint8_t> bytes(size);
    if (fseeko(file, position, SEEK_SET) != 0) return {};
    bytes.resize(std::fread(bytes.data(), 1, size, file));
    return bytes;
}

constexpr std::size_t kPrefix = FrameStreamOpener::kPrefixBytes;

// Reads through the stream, in and past the bytes read at the open, give what a plain
// read of the file gives; the end is where the file ends.
struct ReadCase {
    const char* what;
    std::size_t fileSize;
    off_t position;
    std::size_t size;
};

TEST(FrameStreamTest, ReadsGiveTheFileBytesInAndPastThePrefix) {
    const ReadCase cases[] = {
        {"a header at byte 0", 12624, 0, 4096},
        {"a record in the middle", 12624, 6176, 140},
        {"up to the end of a small file", 12624, 2080, 20000},
        {"at the end of a small file", 12624, 12624, 10},
        {"past the end of a small file", 12624, 20000, 10},
        {"across the prefix's end", kPrefix * 3, kPrefix - 100, 300},
        {"beyond the prefix", kPrefix * 3, kPrefix * 2, 500},
        {"a file of exactly the prefix", kPrefix, kPrefix - 4, 100},
        {"an empty file", 0, 0, 16},
    };
    fixtures::TempDir dir;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = patternBytes(c.fileSize);
        fixtures::writeFile(dir.file("frame.dpx"), bytes);
        FrameStreamOpener opener;
        foundation::FileHandle file = opener.open(dir.file("frame.dpx"), true);
        ASSERT_TRUE(file);
        const std::size_t start = std::min(static_cast<std::size_t>(c.position), bytes.size());
        const std::size_t stop = std::min(start + c.size, bytes.size());
        EXPECT_EQ(readAt(file.get(), c.position, c.size),
                  std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(stop)));
        ASSERT_EQ(fseeko(file.get(), 0, SEEK_END), 0);
        EXPECT_EQ(ftello(file.get()), static_cast<off_t>(c.fileSize));
        // The size comes with the open, as the runs count it.
        FrameStreamOpener::Opened opened;
        FrameStreamOpener::read(dir.file("frame.dpx"), opened);
        EXPECT_EQ(opened.size, static_cast<int64_t>(c.fileSize));
    }
}

TEST(FrameStreamTest, SeeksAndCharactersFollowThePosition) {
    fixtures::TempDir dir;
    const std::vector<uint8_t> bytes = patternBytes(kPrefix + 64);
    fixtures::writeFile(dir.file("frame.krf"), bytes);
    FrameStreamOpener opener;
    foundation::FileHandle file = opener.open(dir.file("frame.krf"), false);
    ASSERT_TRUE(file);
    EXPECT_EQ(std::fgetc(file.get()), bytes[0]);
    ASSERT_EQ(fseeko(file.get(), 10, SEEK_CUR), 0);
    EXPECT_EQ(ftello(file.get()), 11);
    EXPECT_EQ(std::fgetc(file.get()), bytes[11]);
    ASSERT_EQ(fseeko(file.get(), -2, SEEK_END), 0);
    EXPECT_EQ(std::fgetc(file.get()), bytes[kPrefix + 62]);
    EXPECT_EQ(std::fgetc(file.get()), bytes[kPrefix + 63]);
    EXPECT_EQ(std::fgetc(file.get()), EOF);
    // Before byte 0 a seek fails, as on a file, and the position stays.
    EXPECT_NE(fseeko(file.get(), -1, SEEK_SET), 0);
    EXPECT_NE(fseeko(file.get(), -100000, SEEK_END), 0);
    std::rewind(file.get());
    EXPECT_EQ(std::fgetc(file.get()), bytes[0]);
}

TEST(FrameStreamTest, OneOpenerServesOneFileAfterTheOther) {
    fixtures::TempDir dir;
    const std::vector<uint8_t> first = patternBytes(5000);
    std::vector<uint8_t> second = patternBytes(3000);
    for (uint8_t& b : second) b = static_cast<uint8_t>(~b);
    fixtures::writeFile(dir.file("a.krf"), first);
    fixtures::writeFile(dir.file("b.krf"), second);
    FrameStreamOpener opener;
    {
        foundation::FileHandle file = opener.open(dir.file("a.krf"), false);
        ASSERT_TRUE(file);
        EXPECT_EQ(readAt(file.get(), 0, 10000), first);
    }
    foundation::FileHandle file = opener.open(dir.file("b.krf"), false);
    ASSERT_TRUE(file);
    EXPECT_EQ(readAt(file.get(), 0, 10000), second);
    ASSERT_EQ(fseeko(file.get(), 0, SEEK_END), 0);
    EXPECT_EQ(ftello(file.get()), 3000);
}

TEST(FrameStreamTest, MissingFilesFailAndOtherFilesGetAPlainStream) {
    fixtures::TempDir dir;
    FrameStreamOpener opener;
    EXPECT_FALSE(opener.open(dir.file("missing.krf"), false));

    // A FIFO without a writer reads as an empty file through a stream over its descriptor;
    // so does a folder named like a frame.
    ASSERT_EQ(::mkfifo(dir.file("fifo.krf").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.krf").c_str(), 0700), 0);
    for (const char* name : {"fifo.krf", "folder.krf"}) {
        SCOPED_TRACE(name);
        foundation::FileHandle file = opener.open(dir.file(name), true);
        ASSERT_TRUE(file);
        EXPECT_GE(::fileno(file.get()), 0);
        uint8_t byte;
        EXPECT_EQ(std::fread(&byte, 1, 1, file.get()), 0u);
    }
}

}  // namespace
