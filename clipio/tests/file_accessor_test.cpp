/*
 * Tests DiskFileAccessorPosix and DiskFileMeteredAccessor against real files in temporary
 * directories. Failures are observed through thrownMessage, which catches the thrown ErrorValue
 * and returns its message. Each case pins the exact text, the byte count of the last transfer, the
 * read and write positions and the file contents left behind. The metered accessor wraps a plain
 * one, counts each call and prints its statistics to stderr when destroyed, which is why its tests
 * capture stderr around its end.
 */
#include "clipio/file_accessor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "clipio/tests/file_tree.h"
#include "foundation/error_value.h"

using namespace KelmFileIO;

namespace {

// Reads a file back as text so the tests can compare what a writer left on disk.
std::string contents(const std::string& path) {
    const std::vector<uint8_t> bytes = fixtures::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs the call and returns the message of the ErrorValue it throws ("" when it returns).
std::string thrownMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const ErrorValue& error) {
        // Every failure expected here is an error value with code 0; the message is what the tests
        // compare.
        EXPECT_TRUE(error.isError);
        EXPECT_EQ(error.code, 0);
        return error.message;
    }
    return "";
}

}  // namespace

TEST(DiskFileAccessorPosix, RefusesModesWithoutExactlyOneDirection) {
    fixtures::TempDir dir;
    const std::string path = makeFile(dir, "f.bin", "abc");
    // open refuses each listed mode value with that value in decimal in the message, and the
    // accessor stays closed after the throw.
    for (uint16_t mode : {0x00, 0x03, 0x04, 0x10, 0x14, 0x17}) {
        SCOPED_TRACE(mode);
        DiskFileAccessorPosix file;
        EXPECT_EQ(thrownMessage([&] { file.open(path, mode); }),
                  "unsupported mode " + std::to_string(mode) + " in DiskFileAccessorPosix");
        EXPECT_FALSE(file.isOpen());
    }
}

TEST(DiskFileAccessorPosix, OpenFailuresNameThePath) {
    fixtures::TempDir dir;
    const std::string missing = dir.file("missing.bin");
    EXPECT_EQ(thrownMessage([&] { DiskFileAccessorPosix file(missing, ModeRead); }),
              "Could not open file '" + missing + "'. Error Code: 2");

    // Opening a second file on an open accessor is refused and leaves the first file open: the
    // following read still returns its bytes and path() still names it.
    const std::string first = makeFile(dir, "first.bin", "first");
    const std::string second = makeFile(dir, "second.bin", "second");
    DiskFileAccessorPosix file(first, ModeRead);
    EXPECT_EQ(thrownMessage([&] { file.open(second, ModeRead); }),
              "Could not open file '" + second + "', file already open");
    char buffer[8] = {};
    file.readBytes(buffer, 5);
    EXPECT_EQ(std::string(buffer, file.lastReadCount()), "first");
    EXPECT_EQ(file.path(), first);
}

TEST(DiskFileAccessorPosix, ClosedAccessorRefusesEveryTransfer) {
    DiskFileAccessorPosix file;
    char buffer[4] = {};
    // Each transfer on an accessor that was never opened throws its own message; the two tell
    // calls afterwards return 0 without throwing.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { file.close(); }, "Could not close file: file not open"},
        {[&] { file.readBytes(buffer, 4); }, "Could not read from file: no file open"},
        {[&] { file.seekRead(0, SeekFromStart); }, "Could not seek in file: no file open"},
        {[&] { file.writeBytes(buffer, 4); }, "Could not write to file: no file open"},
        {[&] { file.seekWrite(0, SeekFromStart); }, "Could not seek in file: no file open"},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(thrownMessage(call), message);
    EXPECT_EQ(file.tellRead(), 0);
    EXPECT_EQ(file.tellWrite(), 0);
}

TEST(DiskFileAccessorPosix, ReadsUpToTheEndOfTheFile) {
    fixtures::TempDir dir;
    DiskFileAccessorPosix file(makeFile(dir, "f.bin", "0123456789"), ModeRead);
    char buffer[16] = {};

    // read takes an item size and a count, 2 x 3 here, and lastReadCount reports bytes, so six
    // bytes come back.
    file.read(buffer, 2, 3);
    EXPECT_EQ(std::string(buffer, file.lastReadCount()), "012345");
    file.readBytes(buffer, 16);  // across the end: the rest only
    EXPECT_EQ(std::string(buffer, file.lastReadCount()), "6789");
    file.readBytes(buffer, 16);  // at the end
    EXPECT_EQ(file.lastReadCount(), 0u);

    // On ten bytes, -3 from the end is position 7; reading two bytes gives "78" and leaves
    // position 9, and -5 from there gives 4.
    file.seekRead(-3, SeekFromEnd).readBytes(buffer, 2);
    EXPECT_EQ(std::string(buffer, file.lastReadCount()), "78");
    file.seekRead(-5, SeekFromCurrent);
    EXPECT_EQ(file.tellRead(), 4);

    file.seekRead(100, SeekFromStart);  // beyond the end is a position, not an error
    EXPECT_EQ(file.tellRead(), 100);
    file.readBytes(buffer, 4);
    EXPECT_EQ(file.lastReadCount(), 0u);
}

TEST(DiskFileAccessorPosix, RefusedSeeksKeepThePosition) {
    fixtures::TempDir dir;
    const std::string path = makeFile(dir, "f.bin", "0123456789");
    DiskFileAccessorPosix file(path, ModeRead);
    file.seekRead(4, SeekFromStart);
    const std::string refused = "Could not seek in file '" + path + "'.";
    // Each refused pair throws the same message naming the path and leaves the read position at 4.
    for (auto [offset, whence] : std::vector<std::pair<int64_t, int32_t>>{{-1, 0}, {-5, 1}, {-11, 2}, {0, 3}}) {
        SCOPED_TRACE(testing::Message() << offset << "," << whence);
        EXPECT_EQ(thrownMessage([&, offset = offset, whence = whence] { file.seekRead(offset, whence); }), refused);
        EXPECT_EQ(file.tellRead(), 4);
    }
    // Write calls on a read-only accessor are refused without closing it or setting its failure
    // flag.
    EXPECT_EQ(thrownMessage([&] { file.seekWrite(0, SeekFromStart); }),
              "Could not seek in file: file is open in read only");
    EXPECT_EQ(thrownMessage([&] { file.writeBytes("x", 1); }), "Could not write to file: file is open in read only");
    EXPECT_TRUE(file.isOpen());
    EXPECT_FALSE(file.failure);
}

TEST(DiskFileAccessorPosix, WriteModesKeepAppendOrTruncate) {
    struct Case {
        uint16_t mode;
        std::string expected;
    };
    // Each case writes "XY" as one item of two bytes into a fresh "abcdef": plain writing
    // overwrites from the start and keeps the rest, truncation drops the old bytes, and append
    // adds at the end even though tellWrite reports 0 before the write.
    const std::vector<Case> cases = {
        {ModeWrite, "XYcdef"},
        {ModeWrite | ModeTruncate, "XY"},
        {ModeWrite | ModeAppend, "abcdefXY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fixtures::TempDir dir;
        const std::string path = makeFile(dir, "f.bin", "abcdef");
        {
            DiskFileAccessorPosix file(path, c.mode);
            EXPECT_EQ(file.tellWrite(), 0);
            file.write("XY", 1, 2);
            EXPECT_EQ(file.lastWriteCount(), 2u);
        }
        // The accessor is destroyed at the end of the inner block, before the file is read back.
        EXPECT_EQ(contents(path), c.expected);
    }
}

TEST(DiskFileAccessorPosix, WritingCreatesTheFileAndCountsEachCall) {
    fixtures::TempDir dir;
    const std::string path = dir.file("new.bin");
    DiskFileAccessorPosix file(path, ModeWrite);
    file.writeBytes("hello", 5);
    EXPECT_EQ(file.lastWriteCount(), 5u);
    // A zero-length write from a null pointer is accepted and sets the count to 0.
    file.writeBytes(nullptr, 0);
    EXPECT_EQ(file.lastWriteCount(), 0u);
    file.writeBytes("!", 1);
    // Seeking the write position to 1 replaces the 'e' of "hello!", giving "hEllo!", and leaves
    // the position at 2.
    file.seekWrite(1, SeekFromStart).writeBytes("E", 1);
    EXPECT_EQ(file.tellWrite(), 2);

    char buffer[4];
    EXPECT_EQ(thrownMessage([&] { file.readBytes(buffer, 1); }), "Could not read from file: file is open in write only");
    EXPECT_EQ(thrownMessage([&] { file.seekRead(0, SeekFromStart); }),
              "Could not seek in file: file is open in write only");
    file.close();
    // close keeps the mode but clears the path.
    EXPECT_EQ(file.mode(), ModeWrite);
    EXPECT_EQ(file.path(), "");
    EXPECT_EQ(contents(path), "hEllo!");

    // A refused write still resets the count of the previous one.
    file.open(path, ModeRead);
    // After reopening, the count still holds the one byte of the "E" write.
    EXPECT_EQ(file.lastWriteCount(), 1u);
    EXPECT_NE(thrownMessage([&] { file.writeBytes("x", 1); }), "");
    EXPECT_EQ(file.lastWriteCount(), 0u);
}

TEST(FileAccessors, TransfersWhoseByteCountOverflowFail) {
    // size * count beyond 64 bits must fail, not wrap to a small (here 0 or 2) byte count.
    const std::vector<std::pair<uint64_t, uint64_t>> products = {{uint64_t{1} << 32, uint64_t{1} << 32},
                                                                 {(uint64_t{1} << 63) + 1, 2}};
    fixtures::TempDir dir;
    const std::string source = makeFile(dir, "in.bin", "0123456789");
    const std::string target = dir.file("out.bin");
    char buffer[16] = {};
    // Both the plain accessor and the metered wrapper are run; stderr is captured because the
    // metered one prints its statistics when destroyed.
    for (const bool metered : {false, true}) {
        auto accessor = [&](const std::string& path, uint16_t mode) -> std::unique_ptr<FileAccessor> {
            auto plain = std::make_unique<DiskFileAccessorPosix>(path, mode);
            if (!metered) return plain;
            return std::make_unique<DiskFileMeteredAccessor>(std::move(plain), "overflow");
        };
        testing::internal::CaptureStderr();
        {
            auto in = accessor(source, ModeRead);
            auto out = accessor(target, ModeWrite | ModeTruncate);
            for (const auto& [size, count] : products) {
                SCOPED_TRACE(testing::Message() << metered << " " << size << " x " << count);
                // One byte is read first so the position is 1, which the refused read must leave
                // unchanged; the seek at the end of each round returns to 0 for the next.
                in->readBytes(buffer, 1);
                EXPECT_EQ(thrownMessage([&, size = size, count = count] { in->read(buffer, size, count); }),
                          "DiskFileAccessorPosix: Error " + std::to_string(EOVERFLOW) + " reading file '" + source + "'.");
                if (!metered) {
                    EXPECT_EQ(in->lastReadCount(), 0u);
                }
                EXPECT_EQ(in->tellRead(), 1);
                EXPECT_EQ(thrownMessage([&, size = size, count = count] { out->write("ab", size, count); }),
                          "Could not write to file '" + target + "'. errno " + std::to_string(EOVERFLOW));
                if (!metered) {
                    EXPECT_EQ(out->lastWriteCount(), 0u);
                }
                in->seekRead(0, SeekFromStart);
            }
        }
        testing::internal::GetCapturedStderr();
        // No refused write reached the truncated target, so it stays empty.
        EXPECT_EQ(contents(target), "");
    }
    // The state checks come first, as for any transfer.
    DiskFileAccessorPosix closed;
    // A closed accessor and a read-only one report their state error even for a size and count
    // whose product overflows.
    EXPECT_EQ(thrownMessage([&] { closed.read(buffer, uint64_t{1} << 32, uint64_t{1} << 32); }),
              "Could not read from file: no file open");
    DiskFileAccessorPosix reading(source, ModeRead);
    EXPECT_EQ(thrownMessage([&] { reading.write(buffer, uint64_t{1} << 32, uint64_t{1} << 32); }),
              "Could not write to file: file is open in read only");
}

TEST(DiskFileMeteredAccessor, CountsEveryCallAndItsSizes) {
    fixtures::TempDir dir;
    const std::string path = makeFile(dir, "f.bin", std::string(100, 'x'));
    // The file holds 100 bytes, so the reads below request 64, 16 and 8 bytes and get 64, 16 and 0
    // (at the end): 88 requested and 80 read in three calls.
    auto metered = std::make_unique<DiskFileMeteredAccessor>(std::make_unique<DiskFileAccessorPosix>(), "testing");
    metered->open(path, ModeRead);
    char buffer[128];
    metered->read(buffer, 16, 4);
    metered->readBytes(buffer, 16);
    // These read seeks, with the seek to the start below, make three seeks (one to start, one to
    // end), and the single tellRead is the one tell.
    metered->seekRead(0, SeekFromCurrent);
    metered->seekRead(0, SeekFromEnd);
    metered->readBytes(buffer, 8);  // at the end: counted, nothing read
    EXPECT_EQ(metered->lastReadCount(), 0u);
    metered->seekRead(0, SeekFromStart);
    EXPECT_EQ(metered->tellRead(), 0);
    // A refused call is counted before it is forwarded.
    EXPECT_NE(thrownMessage([&] { metered->write(buffer, 2, 3); }), "");

    std::ostringstream out;
    out << *metered;
    // The size distribution counts items, not calls: read(16, 4) adds four of size 16 and
    // readBytes(16) a fifth. The refused write of 2 x 3 adds three of size 2, with six bytes
    // requested and none written.
    EXPECT_EQ(out.str(),
              "Disk I/O statistics while testing\n"
              "seeks (read) :  3 (1 to start; 1 to end)\n"
              "tells (read) :  1\n"
              "reads   3 (88 requested; 80 actually read)\n"
              "  read size distribution (size : incidences):\n"
              "\t8 : 1\n"
              "\t16 : 5\n"
              "seeks (write):  0 (0 to start; 0 to end)\n"
              "tells (write):  0\n"
              "writes  1 (6 requested; 0 actually written)\n"
              " write size distribution (size : incidences):\n"
              "\t2 : 3\n");

    testing::internal::CaptureStderr();
    // Destroying the accessor prints the same report to stderr.
    metered.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), out.str());
}

TEST(DiskFileMeteredAccessor, UnusedAccessorPrintsEmptyDistributions) {
    auto metered = std::make_unique<DiskFileMeteredAccessor>(std::make_unique<DiskFileAccessorPosix>(), "idle");
    EXPECT_FALSE(metered->isOpen());
    std::ostringstream out;
    // With no calls made, each distribution prints only its heading line.
    metered->printStatistics(out);
    testing::internal::CaptureStderr();
    metered.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), out.str());
    EXPECT_EQ(out.str(),
              "Disk I/O statistics while idle\n"
              "seeks (read) :  0 (0 to start; 0 to end)\n"
              "tells (read) :  0\n"
              "reads   0 (0 requested; 0 actually read)\n"
              "  read size distribution (size : incidences):\n"
              "seeks (write):  0 (0 to start; 0 to end)\n"
              "tells (write):  0\n"
              "writes  0 (0 requested; 0 actually written)\n"
              " write size distribution (size : incidences):\n");
}

TEST(DiskFileMeteredAccessor, ForwardsWrites) {
    fixtures::TempDir dir;
    const std::string path = dir.file("out.bin");
    {
        DiskFileMeteredAccessor metered(std::make_unique<DiskFileAccessorPosix>(), "writing");
        metered.open(path, ModeWrite | ModeTruncate);
        // Four bytes as 2 x 2, then "Z" at the start: two write calls and five bytes requested,
        // leaving "Zbcd".
        metered.write("abcd", 2, 2).seekWrite(0, SeekFromStart).writeBytes("Z", 1);
        EXPECT_EQ(metered.lastWriteCount(), 1u);
        EXPECT_EQ(metered.tellWrite(), 1);
        metered.close();
        // Capture starts inside the block because the report is printed when the accessor is
        // destroyed at the block's end.
        testing::internal::CaptureStderr();
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("writes  2 (5 requested; 5 actually written)\n"),
              std::string::npos);
    EXPECT_EQ(contents(path), "Zbcd");
}
