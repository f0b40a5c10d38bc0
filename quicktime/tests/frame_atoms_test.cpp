/*
 * Tests how frames of QuickTime clips are read one at a time. readFrameAtoms reads a frame's icpf
 * header and the kvmd atom behind it, and logs damaged or missing atoms to the owner. Clips come
 * from buildQuicktimeClip, whose frameOffsets and icpfSizes place each frame, so its kvmd atom
 * lies at frameOffsets[i] + icpfSizes[i]. checkFrameNumber compares each kvmd frame counter with a
 * value the caller keeps between calls. The free readers and writers take a MemoryFileAccessor
 * that the test must first seek to the atom.
 */
#include "quicktime/frame_atoms.h"

#include "qt_test_support.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using fixtures::QtClip;
using fixtures::QtClipSpec;
using qt_test::openClip;
using qt_test::putBE32;
using qt_test::RecordingOwner;

// Flushing first makes sure text still held in the C stdio buffer is part of the capture; a
// CaptureStdout call must come before this.
std::string capturedStdout() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// result starts at 99, a value the reader never returns, so a test can tell whether readFrameAtoms
// wrote it at all; the seek failure case below expects it to stay 99.
struct FrameRead {
    IcpfFrameHeader header;
    KvmdAtom atom;
    int32_t result = 99;
};

FrameRead readFrame(QuicktimeUtil& reader, uint32_t frame, uint64_t offset) {
    FrameRead r;
    reader.readFrameAtoms(frame, offset, r.header, r.atom, r.result);
    return r;
}

// Only sizes from 12 to 268 are kept: 11 and 269 give an empty record and a warning. Reading a
// word beyond the record's end gives 0xFFFFFFFF, which is why the 12-byte atom shows all ones at
// 12.
TEST(FrameAtoms, KvmdSizesDecideWhatTheRecordHolds) {
    struct Case {
        uint32_t size;
        uint32_t recordSize;   // 0: no dynamic metadata
        uint32_t frameWord;    // as read at 12
        uint32_t lastWord;     // word at 196 (inside 200) and 264 (inside 268 only)
        uint32_t word264;
    } cases[] = {
        {268, 268, 0x80000001, 0x196, 0x264},
        {200, 200, 0x80000002, 0x196, 0xFFFFFFFF},
        {16, 16, 0x80000003, 0xFFFFFFFF, 0xFFFFFFFF},
        {12, 12, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {11, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {269, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    QtClipSpec spec;
    spec.frameCount = 6;
    spec.kvmdSizes = {};
    for (const Case& c : cases) spec.kvmdSizes.push_back(c.size);
    // The callback writes a word only where the atom has room, so word 196 exists only in the 200-
    // and 268-byte atoms and word 264 only in the 268-byte one.
    spec.editKvmd = [](uint32_t, fixtures::KvmdAtomBuilder& k) {
        if (k.bytes().size() >= 200) k.word(196, 0x196);
        if (k.bytes().size() >= 268) k.word(264, 0x264);
    };
    const QtClip clip = fixtures::buildQuicktimeClip(spec);
    RecordingOwner owner;
    auto reader = openClip(clip.bytes, &owner);
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("kvmd size " + std::to_string(cases[i].size));
        // Clearing per frame keeps owner.at(3) and owner.at(4) to what this one frame logged.
        owner.lines.clear();
        FrameRead r = readFrame(*reader, i + 1, clip.frameOffsets[i]);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.header.size, clip.icpfSizes[i]);
        EXPECT_TRUE(r.header.isIcpf());
        EXPECT_EQ(r.atom.size(), cases[i].recordSize);
        EXPECT_EQ(r.atom.u32(12), cases[i].frameWord);
        EXPECT_EQ(r.atom.u32(196), cases[i].lastWord);
        EXPECT_EQ(r.atom.u32(264), cases[i].word264);
        // The warning quotes the kvmd atom's own position, not the frame's start.
        const uint64_t kvmdAt = clip.frameOffsets[i] + clip.icpfSizes[i];
        const std::string warning = cases[i].recordSize == 0
                                        ? "Invalid frame (no dynamic metadata). " + std::to_string(i + 1) +
                                              " kvmd atom size is 0 at pos: " + std::to_string(kvmdAt) + "\n"
                                        : "";
        EXPECT_EQ(owner.at(3), warning);
        EXPECT_EQ(owner.at(4), "");
        // A frame read whole takes positioned reads; one read step by step ends its reads
        // after the eight bytes of the atom it refused.
        if (cases[i].recordSize == 0) {
            EXPECT_EQ(reader->fileAccessor().tellRead(), static_cast<int64_t>(kvmdAt + 8));
        }
    }
}

// A CameraModel key of "KELM MELDA", loaded by readStaticKeys, changes how the missing-atom
// warning is worded; rfind with position 0 tests only the prefix.
TEST(FrameAtoms, MeldaFamilyWordsItsMissingAtomDifferently) {
    QtClipSpec spec;
    spec.frameCount = 1;
    spec.kvmdSizes = {0};
    spec.keys = {fixtures::qtTextKey("com.kelm.camera.CameraModel", "KELM MELDA")};
    const QtClip clip = fixtures::buildQuicktimeClip(spec);
    RecordingOwner owner;
    auto reader = openClip(clip.bytes, &owner);
    reader->readStaticKeys(false);
    readFrame(*reader, 1, clip.frameOffsets[0]);
    EXPECT_EQ(owner.at(3).rfind("Frame w/o dynamic metadata. 1 kvmd atom size is 0 at pos: ", 0), 0u);
}

// previous is held at the last frame that was not a ghost, so after 6, both 8 and 9 are reported
// against an expected 7. The low bits of word 12 are the counter and the 0xA0000000 flag bits are
// ignored. A frame without a kvmd atom reads 0xFFFFFFFF, reported as 268435455 (0x0FFFFFFF). After
// a starting counter of 0, 17 is not a ghost.
TEST(FrameAtoms, GhostFramesAgainstTheLastGoodCounter) {
    struct Case {
        std::vector<uint32_t> counters;  // 0xFFFFFFFF: the frame has no kvmd atom
        std::vector<uint32_t> ghosts;    // frame numbers reported
        std::string firstMessage;
    } cases[] = {
        {{5, 6, 8, 9}, {3, 4}, "expected 7, but saw 8\n"},
        {{0, 17, 18}, {}, ""},
        {{1, 2, 0xFFFFFFFF, 3}, {3}, "expected 3, but saw 268435455\n"},
        {{1, 2, 3, 4}, {}, ""},
    };
    for (const Case& c : cases) {
        QtClipSpec spec;
        spec.frameCount = static_cast<uint32_t>(c.counters.size());
        spec.kvmdSizes = {};
        for (uint32_t counter : c.counters) spec.kvmdSizes.push_back(counter == 0xFFFFFFFF ? 0 : 268);
        spec.editKvmd = [&c](uint32_t i, fixtures::KvmdAtomBuilder& k) { k.word(12, 0xA0000000u | c.counters[i]); };
        const QtClip clip = fixtures::buildQuicktimeClip(spec);
        RecordingOwner owner;
        auto reader = openClip(clip.bytes, &owner);
        // checkFrameNumber updates this between frames; starting at 0 means no frame has been
        // accepted yet.
        int32_t previous = 0;
        std::vector<uint32_t> ghosts;
        for (uint32_t i = 0; i < spec.frameCount; ++i) {
            FrameRead r = readFrame(*reader, i + 1, clip.frameOffsets[i]);
            // The position passed is the kvmd atom's offset, which the ghost message quotes back.
            if (reader->checkFrameNumber(r.atom, i + 1, clip.frameOffsets[i] + r.header.size, previous))
                ghosts.push_back(i + 1);
        }
        EXPECT_EQ(ghosts, c.ghosts);
        if (!c.ghosts.empty()) {
            const uint32_t f = c.ghosts[0];
            // Only the first line of the level-4 text is compared, since one clip can report
            // several ghosts.
            EXPECT_EQ(owner.at(4).substr(0, owner.at(4).find('\n') + 1),
                      "Ghost Frame " + std::to_string(f) + " in kvmd atom at offset " +
                          std::to_string(clip.frameOffsets[f - 1] + clip.icpfSizes[f - 1]) +
                          ": wrong frame number: " + c.firstMessage);
        }
    }
}

// Builds a default clip and damages frames in a copy of its bytes, so clip.frameOffsets still
// hold.
TEST(FrameAtoms, DamagedFramesAreReportedAndHandedOn) {
    QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    std::vector<uint8_t> bytes = clip.bytes;
    // A wrong type at bytes 4..7 of the icpf header is logged as a gap frame, yet the kvmd atom
    // behind it is still read.
    std::memcpy(&bytes[clip.frameOffsets[1] + 4], "icpx", 4);  // frame 2: gap frame
    // A zero icpf size gives no kvmd atom at all: the record stays empty.
    putBE32(bytes, clip.frameOffsets[2], 0);                     // frame 3: size 0
    RecordingOwner owner;
    auto reader = openClip(bytes, &owner);

    FrameRead gap = readFrame(*reader, 2, clip.frameOffsets[1]);
    EXPECT_EQ(owner.at(4), "Gap Frame 2 Wrong atom type at pos : " + std::to_string(clip.frameOffsets[1]) + "\n");
    EXPECT_EQ(gap.atom.size(), 268u);  // the kvmd atom is still read behind it

    owner.lines.clear();
    FrameRead zero = readFrame(*reader, 3, clip.frameOffsets[2]);
    EXPECT_EQ(owner.at(4), "Inval Frame 3 Wrong atom size at pos: " + std::to_string(clip.frameOffsets[2]) + "\n");
    EXPECT_EQ(zero.atom.size(), 0u);

    // A chunk offset past the end of the file: nothing read, fields left unset.
    owner.lines.clear();
    testing::internal::CaptureStdout();
    // 0x7FFFFFF0 is 2147483632: the header read fails, result becomes -2, and the error goes to
    // both stdout and level 4.
    FrameRead far = readFrame(*reader, 4, 0x7FFFFFF0);
    EXPECT_EQ(capturedStdout(), "ERR: failed to read icpf atom (at file offset 2147483632)\n");
    EXPECT_EQ(far.result, -2);
    EXPECT_EQ(owner.at(4), "Error frame 4 Cannot get icpf header: 2147483632\n");
    EXPECT_EQ(far.atom.size(), 0u);
    EXPECT_EQ(far.atom.u32(12), 0xFFFFFFFFu);

    // An offset beyond any file position: the seek fails, no exception.
    owner.lines.clear();
    // A seek failure returns before result is written, so it keeps its 99, and each of the two
    // atoms logs its own seek error.
    FrameRead beyond = readFrame(*reader, 5, 0xFFFFFFFFFFFFFFF0ull);
    EXPECT_EQ(beyond.result, 99);
    EXPECT_EQ(owner.at(4), "Error frame 5 Cannot seek to pos: 18446744073709551600\n"
                           "Error Frame 5 Cannot seek to kvmd atom at pos: 4294967279\n");
    EXPECT_EQ(beyond.atom.size(), 0u);
}

// The raw pointer is taken before ownership moves into the reader, so the accessor can still be
// told to fail.
TEST(FrameAtoms, AccessorErrorsPassThrough) {
    const QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    auto memory = std::make_unique<fixtures::MemoryFileAccessor>(clip.bytes);
    auto* raw = memory.get();
    QuicktimeUtil reader(std::move(memory), "/c/a.mov", nullptr, "");
    // Failing the next read makes the accessor error escape as an ErrorValue exception instead of
    // a result code.
    raw->failRead(raw->reads() + 1);
    IcpfFrameHeader header;
    KvmdAtom atom;
    int32_t result = 0;
    EXPECT_THROW(reader.readFrameAtoms(1, clip.frameOffsets[0], header, atom, result), ErrorValue);
}

// readKvmdAtom is called directly on the accessor, placed at the kvmd atom, for files cut at
// different points inside it.
TEST(FrameAtoms, ReadersOnShortFiles) {
    const QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    const uint64_t kvmdAt = clip.frameOffsets[0] + clip.icpfSizes[0];
    struct Case {
        uint64_t cut;        // file length
        int32_t result;
        uint32_t size;
        const char* out;
    } cases[] = {
        {kvmdAt + 268, 0, 268, ""},
        {kvmdAt + 100, -2, 0, "ERR: failed to read kvmd atom info\n"},
        {kvmdAt + 4, 0, 0, ""},  // the head cannot be read: no dynamic metadata
        {kvmdAt, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // The copy ends at c.cut, so every read past it comes up short.
        std::vector<uint8_t> bytes(clip.bytes.begin(), clip.bytes.begin() + static_cast<std::ptrdiff_t>(c.cut));
        fixtures::MemoryFileAccessor file(bytes);
        file.seekRead(static_cast<int64_t>(kvmdAt), KelmFileIO::SeekFromStart);
        KvmdAtom atom;
        testing::internal::CaptureStdout();
        EXPECT_EQ(readKvmdAtom(file, atom), c.result) << c.cut;
        EXPECT_EQ(capturedStdout(), c.out);
        EXPECT_EQ(atom.size(), c.size);
    }
    // Ten bytes are too few for an icpf header; the offset printed is 10, the file's length.
    fixtures::MemoryFileAccessor empty(std::vector<uint8_t>(10, 0));
    IcpfFrameHeader header;
    testing::internal::CaptureStdout();
    EXPECT_EQ(readIcpfHeader(empty, header), -2);
    EXPECT_EQ(capturedStdout(), "ERR: failed to read icpf atom (at file offset 10)\n");
}

TEST(FrameAtoms, PrintsAFrameLine) {
    QtClipSpec spec;
    spec.chroma444 = true;
    const QtClip clip = fixtures::buildQuicktimeClip(spec);
    fixtures::MemoryFileAccessor file(clip.bytes);
    file.seekRead(static_cast<int64_t>(clip.frameOffsets[0]), KelmFileIO::SeekFromStart);
    IcpfFrameHeader header;
    ASSERT_EQ(readIcpfHeader(file, header), 0);
    testing::internal::CaptureStdout();
    // 7 is printed as F0007, and 32 both in decimal and as a 12-digit hex offset.
    printIcpfFrameLine(header, 7, 32);
    EXPECT_EQ(capturedStdout(), "F0007               32 0x000000000020          400 'fe01' 1920x1080 4:4:4\n");
}

// The file name comes from a printf pattern and the frame number, so 3 with "f_%04d.icpf" gives
// f_0003.icpf.
TEST(FrameAtoms, WritesAFrameFileOrRefuses) {
    const QtClip clip = fixtures::buildQuicktimeClip(QtClipSpec{});
    fixtures::TempDir dir;
    fixtures::MemoryFileAccessor file(clip.bytes);
    IcpfFrameHeader header;
    file.seekRead(static_cast<int64_t>(clip.frameOffsets[0]), KelmFileIO::SeekFromStart);
    ASSERT_EQ(readIcpfHeader(file, header), 0);

    for (bool wrap : {false, true}) {
        // writeIcpfFrameFile copies the frame from the accessor's current position, so each pass
        // seeks back to the frame first.
        file.seekRead(static_cast<int64_t>(clip.frameOffsets[0]), KelmFileIO::SeekFromStart);
        ASSERT_EQ(writeIcpfFrameFile(file, header, dir.file(wrap ? "w_%04d.mov" : "f_%04d.icpf"), 3, wrap), 0);
        const std::vector<uint8_t> written = fixtures::readFile(dir.file(wrap ? "w_0003.mov" : "f_0003.icpf"));
        // With wrap the frame sits after 748 bytes of wrapper and is followed by 138 more; the
        // word at 740 is the frame's size plus 8.
        const std::size_t frameAt = wrap ? 748 : 0;
        ASSERT_EQ(written.size(), frameAt + header.size + (wrap ? 138 : 0));
        EXPECT_TRUE(std::equal(written.begin() + frameAt, written.begin() + frameAt + header.size,
                               clip.bytes.begin() + static_cast<std::ptrdiff_t>(clip.frameOffsets[0])));
        if (wrap) {
            EXPECT_EQ(platform::loadBE32(&written[740]), 8 + header.size);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&written[frameAt + header.size + 20]), 4), "apch");
        }
    }

    // Each refusal returns -2 and prints one line: a size of 3000000 is refused before anything is
    // opened. A pattern with %s, or with no %d, is refused as an open failure. A missing directory
    // fails only after the name is formatted, so the message shows dir_3.
    struct Refusal {
        uint32_t size;
        std::string pattern;
        std::string out;
    } refusals[] = {
        {3000000, dir.file("big_%d"), "ERR: read frame (size 3000000)\n"},
        {header.size, dir.file("name_%s_%d"), "ERR: Cannot open '" + dir.file("name_%s_%d") + "'\n"},
        {header.size, dir.file("plain"), "ERR: Cannot open '" + dir.file("plain") + "'\n"},
        {header.size, dir.file("no/such/dir_%d"), "ERR: Cannot open '" + dir.file("no/such/dir_3") + "'\n"},
    };
    for (const Refusal& r : refusals) {
        // Only the size differs from the header read above.
        IcpfFrameHeader h = header;
        h.size = r.size;
        file.seekRead(static_cast<int64_t>(clip.frameOffsets[0]), KelmFileIO::SeekFromStart);
        testing::internal::CaptureStdout();
        EXPECT_EQ(writeIcpfFrameFile(file, h, r.pattern, 3, true), -2);
        EXPECT_EQ(capturedStdout(), r.out);
    }
}

}  // namespace
