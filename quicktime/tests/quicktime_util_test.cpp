/*
 * Tests the file reader on builder clips. It covers loading the movie atom, and the exact failure
 * messages when the atom walk is damaged. It covers finding the first frame from the video track
 * or by a scan over the 16-byte grid of frame heads. It also covers disk statistics, look file
 * names, parser messages shown only with debug, and thin parser wrappers. Most tests open a clip
 * from memory through openClip with a RecordingOwner. owner.at(4) collects the failure messages
 * and owner.at(1) the informational lines.
 */
#include "quicktime/quicktime_util.h"

#include "qt_test_support.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace {
namespace quicktime_util_test {

using fixtures::QtClip;
using fixtures::QtClipSpec;
using qt_test::openClip;
using qt_test::putBE32;
using qt_test::putBE64;
using qt_test::RecordingOwner;

// Construction must fail with the message and the exception text.
void expectNoMoov(const std::vector<uint8_t>& bytes, const std::string& message, const std::string& what) {
    // The exception text and the logged message are checked separately: a reader that constructs
    // is a failure, and at(4) must match either way.
    RecordingOwner owner;
    try {
        openClip(bytes, &owner);
        ADD_FAILURE() << "constructed; expected " << what;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), what);
    }
    EXPECT_EQ(owner.at(4), message);
}

// Both header forms must load on moov and mdat: the 32-bit size, and size field 1 followed by an
// 8-byte size. Each load gives 12 frames and no failure text.
TEST(QuicktimeUtilMoov, LoadsTheMovieAtomWithEitherHeader) {
    for (bool wide : {false, true}) {
        QtClipSpec spec;
        spec.moov64 = wide;
        spec.mdat64 = wide;
        const QtClip clip = fixtures::buildQuicktimeClip(spec);
        RecordingOwner owner;
        auto reader = openClip(clip.bytes, &owner);
        EXPECT_EQ(reader->getFrameCount(), 12) << wide;
        EXPECT_EQ(reader->getFileSize(), static_cast<int64_t>(clip.bytes.size()));
        EXPECT_EQ(owner.at(4), "");
    }
}

TEST(QuicktimeUtilMoov, TenMebibytesLoadOneByteMoreDoesNot) {
    QtClipSpec spec;
    // 0xA00000 bytes (10 MiB) is the largest moov accepted. One byte more gives the large-moov
    // message and exception.
    spec.moovSize = 0xA00000;
    EXPECT_NO_THROW(openClip(fixtures::buildQuicktimeClip(spec).bytes, nullptr));
    spec.moovSize = 0xA00001;
    expectNoMoov(fixtures::buildQuicktimeClip(spec).bytes, "Unexpectedly large moov atom.\n",
                 "unexpectedly large moov atom");
}

TEST(QuicktimeUtilMoov, DamagedWalksEndWithTheMessage) {
    const QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    // Each case damages a copy of the clip: it renames moov, gives mdat a size too small for an
    // atom header or past the file's end, shrinks moov, or cuts the file. Only a moov size larger
    // than what remains gives the large-moov message; the rest report that moov was not found.
    const uint64_t mdat = clip.atoms.at("mdat");
    const std::string notFound = "Failed to retrieve moov atom.\n";
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
        std::string message, what;
    } cases[] = {
        {"no moov", [&](auto& b) { std::memcpy(&b[clip.moovOffset + 4], "free", 4); }, notFound, "failed to retrieve moov atom"},
        {"mdat size 0", [&](auto& b) { putBE32(b, mdat, 0); }, notFound, "failed to retrieve moov atom"},
        {"mdat size 5", [&](auto& b) { putBE32(b, mdat, 5); }, notFound, "failed to retrieve moov atom"},
        {"mdat 64-bit size 15",
         [&](auto& b) {
             // Size field 1 selects the 64-bit size in the next 8 bytes, and 15 is smaller than
             // that 16-byte header.
             putBE32(b, mdat, 1);
             putBE64(b, mdat + 8, 15);
         },
         notFound, "failed to retrieve moov atom"},
        {"mdat beyond the file", [&](auto& b) { putBE32(b, mdat, 0xFFFFFF00); }, notFound, "failed to retrieve moov atom"},
        {"moov beyond the file", [&](auto& b) { putBE32(b, clip.moovOffset, uint32_t(clip.moovSize + 1)); },
         "Unexpectedly large moov atom.\n", "unexpectedly large moov atom"},
        {"moov of 8 bytes", [&](auto& b) { putBE32(b, clip.moovOffset, 8); }, notFound, "failed to retrieve moov atom"},
        {"file of 16 bytes", [&](auto& b) { b.resize(16); }, notFound, "failed to retrieve moov atom"},
        {"moov within 16 bytes of the end", [&](auto& b) { b.resize(clip.moovOffset + 12); }, notFound,
         "failed to retrieve moov atom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh copy, so damages never add up.
        std::vector<uint8_t> bytes = clip.bytes;
        c.apply(bytes);
        expectNoMoov(bytes, c.message, c.what);
    }
}

TEST(QuicktimeUtilMoov, OpensAClipOnDiskAndRefusesAMissingOne) {
    fixtures::TempDir dir;
    const QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    fixtures::writeFile(dir.file("a.mov"), clip.bytes);
    RecordingOwner owner;
    QuicktimeUtil reader(dir.file("a.mov"), &owner, "", false);
    EXPECT_EQ(reader.getFrameCount(), 12);
    // A path that does not exist makes the constructor throw ErrorValue.
    EXPECT_THROW(QuicktimeUtil(dir.file("missing.mov"), &owner, "", false), ErrorValue);
}

TEST(QuicktimeUtilScan, FirstFrameOffsetFromTheIndexOrTheScan) {
    QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    {
        RecordingOwner owner;
        // With a video track, the first offset is found without any log line.
        EXPECT_EQ(openClip(clip.bytes, &owner)->findFirstFrameOffset(), static_cast<int64_t>(clip.frameOffsets[0]));
        EXPECT_TRUE(owner.lines.empty());
    }
    // Without a video track the 16-byte scan finds the first frame (at 32 here).
    std::vector<uint8_t> bytes = clip.bytes;
    // Renaming the first trak to free hides the video track, so the offset must come from the
    // scan. The assertion requires the frame to sit on the 16-byte grid the scan walks.
    std::memcpy(&bytes[clip.atoms.at("moov/trak0") + 4], "free", 4);
    ASSERT_EQ(clip.frameOffsets[0] % 16, 0u);
    RecordingOwner owner;
    EXPECT_EQ(openClip(bytes, &owner)->findFirstFrameOffset(), static_cast<int64_t>(clip.frameOffsets[0]));
    // Only an offset found by the scan is logged, at level 1, with its value.
    EXPECT_EQ(owner.at(1), "First frame offset : " + std::to_string(clip.frameOffsets[0]) + "\n");

    // A scan that finds nothing stops at the end of the file.
    QtClipSpec spec;
    spec.timecodeTrack = false;  // frames at 28, off the 16-byte grid
    spec.frameCount = 1;
    QtClip offGrid = fixtures::buildQuicktimeClip(spec);
    std::memcpy(&offGrid.bytes[offGrid.atoms.at("moov/trak0") + 4], "free", 4);
    EXPECT_EQ(openClip(offGrid.bytes, &owner)->findFirstFrameOffset(), -1);
}

TEST(QuicktimeUtilScan, AFrameAtTheStartOfTheFileIsFoundWithoutALogLine) {
    const QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    // Puts a copy of the first frame at byte 0, ahead of the whole clip, then hides the video
    // track at its shifted position. The scan then finds offset 0, and unlike the nonzero offset
    // above, it logs nothing.
    std::vector<uint8_t> bytes(clip.bytes.begin() + static_cast<std::ptrdiff_t>(clip.frameOffsets[0]),
                               clip.bytes.begin() + static_cast<std::ptrdiff_t>(clip.frameOffsets[0] + clip.sampleSizes[0]));
    bytes.insert(bytes.end(), clip.bytes.begin(), clip.bytes.end());
    std::memcpy(&bytes[clip.sampleSizes[0] + clip.atoms.at("moov/trak0") + 4], "free", 4);
    RecordingOwner owner;
    EXPECT_EQ(openClip(bytes, &owner)->findFirstFrameOffset(), 0);
    EXPECT_TRUE(owner.lines.empty());
}

// The search without a frame index reads the file a block (1 MiB of offsets) at a time: it
// finds the first frame head on the 16-byte grid whose 24 bytes fit the file, wherever the
// blocks end, as a search reading one head at a time does. Each file holds the movie atom
// (without a video track) at 0, then zeros, with heads that do not count placed before the
// frame: one off the grid, one of size 0, and one at the end whose 24 bytes do not fit.
TEST(QuicktimeUtilScan, TheSearchFindsTheFrameAcrossItsReadBlocks) {
    constexpr uint64_t kMiB = 1 << 20;
    constexpr uint64_t kFileSize = 2 * kMiB + 40;  // the last head that fits starts at 2 MiB + 16
    struct Row {
        const char* name;
        std::optional<uint64_t> frameAt;
        int64_t expected;
    };
    const Row rows[] = {
        {"the last head of the first block, reaching into the next", kMiB - 16, int64_t(kMiB - 16)},
        {"the first head of the second block", kMiB, int64_t(kMiB)},
        {"the last head of the second block", 2 * kMiB - 16, int64_t(2 * kMiB - 16)},
        {"the last head that fits the file, alone in the third block", 2 * kMiB + 16, int64_t(2 * kMiB + 16)},
        {"no frame", std::nullopt, -1},
    };
    const QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    std::vector<uint8_t> moov = qt_test::moovOf(clip);
    std::memcpy(&moov[clip.atoms.at("moov/trak0") - clip.moovOffset + 4], "free", 4);
    // A head is a big-endian 32-bit size followed by the four bytes icpf.
    const auto putHead = [](std::vector<uint8_t>& bytes, uint64_t at, uint32_t size) {
        putBE32(bytes, at, size);
        std::memcpy(&bytes.at(at + 4), "icpf", 4);
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> bytes = moov;
        // For the end of the file: a head at 2 MiB + 16 needs bytes up to 2 MiB + 40 and just
        // fits. The decoy at kFileSize - 8 = 2 MiB + 32 is on the grid but would need bytes up to
        // 2 MiB + 56.
        bytes.resize(kFileSize);
        putHead(bytes, kMiB - 8, 1000);      // off the grid, across the first block's end
        putHead(bytes, kMiB - 32, 0);        // of size 0
        putHead(bytes, kFileSize - 8, 1000);  // on the grid, but its 24 bytes pass the end
        // Without frameAt, the three decoys alone must give -1 and no log line.
        if (row.frameAt) putHead(bytes, *row.frameAt, 1000);
        RecordingOwner owner;
        EXPECT_EQ(openClip(bytes, &owner)->findFirstFrameOffset(), row.expected) << row.name;
        EXPECT_EQ(owner.at(1), row.frameAt ? "First frame offset : " + std::to_string(*row.frameAt) + "\n" : "")
            << row.name;
    }
}

TEST(QuicktimeUtilScan, AMeteredReaderPrintsItsStatistics) {
    // With no owner, the label scanning and metering on, the heading naming that label must reach
    // both stdout and stderr. The inner block destroys the reader before the streams are flushed
    // and read.
    fixtures::TempDir dir;
    fixtures::writeFile(dir.file("a.mov"), fixtures::buildQuicktimeClip(QtClipSpec{}).bytes);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        QuicktimeUtil reader(dir.file("a.mov"), nullptr, "scanning", true);
        EXPECT_EQ(reader.getFrameCount(), 12);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Disk I/O statistics while scanning\n"), std::string::npos);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Disk I/O statistics while scanning\n"), std::string::npos);
}

TEST(QuicktimeUtilScan, FrameCountFailsWithoutTimeToSampleTable) {
    QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    // Without the stts atom, getFrameCount reports -1 instead of throwing.
    fixtures::renameAtom(clip, qt_test::kStbl + "/stts", "free");
    EXPECT_EQ(openClip(clip.bytes, nullptr)->getFrameCount(), -1);
}

// One look case: the clip path, the LookFileActive value, the expected file name and XML text, the
// return of getLookFileNames, and what follows the key count in owner.at(1).
struct LookCase {
    const char* path;
    const char* active;  // null: key absent
    std::string name;
    std::string text;
    int64_t result;
    const char* info;
};

TEST(QuicktimeUtilLook, LookFileNames) {
    const std::string xml = "<look name=\"Warm\"/>";
    // The name joins the path's stem and the active look with '_' and ends in .xml. A lowercase
    // .mov is stripped once (a.mov.mov gives a_Warm), while .MOV stays. '/' and ':' become '_',
    // and a look of '..' becomes '__'. None gives a name without text and returns 5. An absent or
    // empty look gives no name and logs that the look does not apply.
    const LookCase cases[] = {
        {"/clips/take_0042.mov", "Warm", "take_0042_Warm.xml", xml, -1, ""},
        {"/clips/take.MOV", "Warm", "take.MOV_Warm.xml", xml, -1, ""},
        {"/clips/a.mov.mov", "Warm", "a_Warm.xml", xml, -1, ""},
        {"/clips/take.mov", "None", "take_None.xml", "", 5, ""},
        {"/clips/take.mov", nullptr, "", "", -1, "Look does not apply ...\n"},
        {"/clips/take.mov", "", "", "", -1, "Look does not apply ...\n"},
        {"/clips/take.mov", "../x/y:z", "take_.._x_y_z.xml", xml, -1, ""},
        {"/clips/take.mov", "..", "take___.xml", xml, -1, ""},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.path + std::string(" ") + (c.active ? c.active : "(absent)"));
        QtClipSpec spec;
        spec.keys = {fixtures::qtTextKey("com.kelm.camera.LookFileXml", xml)};
        if (c.active) spec.keys.push_back(fixtures::qtTextKey("com.kelm.camera.LookFileActive", c.active));
        RecordingOwner owner;
        auto reader = openClip(fixtures::buildQuicktimeClip(spec).bytes, &owner, c.path);
        // readStaticKeys(true) returns false for these clips. Its key-count line comes first in
        // owner.at(1).
        EXPECT_FALSE(reader->readStaticKeys(true));
        std::string name, text;
        EXPECT_EQ(reader->getLookFileNames(name, text), c.result);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(owner.at(1), "Number of static keys: " + std::to_string(spec.keys.size()) + "\n" + c.info);
    }
}

TEST(QuicktimeUtilDebug, ParserMessagesOnlyWithDebugAndEachOnce) {
    QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    // Offset 16 follows the 8-byte atom header plus 8 more bytes. Writing 0x1000 there makes the
    // size of the first key too large.
    putBE32(clip.bytes, clip.atoms.at("moov/meta/keys") + 16, 0x1000);  // first key runs past the atom
    fixtures::breakAtom(clip, "moov/meta/ilst", 0);                      // never reached
    const std::string broken = "Broken moov atom (brackmoor quillfinches file corruption case).\n";
    {
        // Without debug the damage stays silent: readStaticKeys still returns true, and the only
        // line is a key count of 0.
        RecordingOwner owner;
        auto reader = openClip(clip.bytes, &owner);
        EXPECT_TRUE(reader->readStaticKeys(false));
        EXPECT_EQ(owner.all(), "1:Number of static keys: 0\n");
    }
    RecordingOwner owner;
    auto reader = openClip(clip.bytes, &owner);
    // debug is a public field set after construction. The three later calls parse the same damaged
    // data more than once.
    reader->debug = true;
    reader->getFrameCount();
    reader->getFrameCount();
    EXPECT_TRUE(reader->readStaticKeys(false));
    // Every parser call through the reader, each of its messages once.
    EXPECT_EQ(owner.count(broken), 1u);
}

TEST(QuicktimeUtilDebug, FrameIndexLogTextReachesTheLogWithDebug) {
    RecordingOwner owner;
    auto reader = openClip(fixtures::buildQuicktimeClip(QtClipSpec{}).bytes, &owner);
    reader->debug = true;
    FrameIndex index;
    // With debug, the alignment text of the index build, placing frame 1 at offset 32, reaches
    // owner.at(1).
    EXPECT_TRUE(reader->buildFrameIndex(index));
    EXPECT_NE(owner.at(1).find("-- Final Frame Alignment -- \n\tFrame 1 offset 32\n"), std::string::npos);
}

TEST(QuicktimeUtilWrappers, AnswerThroughTheParser) {
    auto reader = openClip(fixtures::buildQuicktimeClip(QtClipSpec{}).bytes, nullptr);
    uint32_t w = 0, h = 0;
    // Each wrapper returns true for the default clip; only the aperture width, 1888, is pinned to
    // a value.
    EXPECT_TRUE(reader->readTrackHeader(w, h));
    int32_t cw = 0, ch = 0;
    EXPECT_TRUE(reader->readApertureDimensions(cw, ch));
    EXPECT_EQ(cw, 1888);
    QtSampleDescription d;
    EXPECT_TRUE(reader->readSampleDescription(d));
    uint8_t fields[2];
    EXPECT_TRUE(reader->readFieldInfo(fields));
}

}  // namespace quicktime_util_test
}  // namespace
