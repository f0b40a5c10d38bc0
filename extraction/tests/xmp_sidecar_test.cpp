/*
 * Tests the XMP sidecar output and the CRC report of the metadata extractor through ExtractorSpy,
 * which records each reported message as a (level, text) pair in `messages` and lets a test set
 * fields such as mOverplus and the CRC counters directly. Most tests build a header with
 * fixtures::HeaderBuilder, offer frames to writeXmpSidecar, and then compare the file names in a
 * temporary folder and the recorded messages with exact expectations. Sidecars are written through
 * CrLfTextFile, so they follow its rules: copy names when a name is taken, CR LF line ends, and
 * removal on failure. The last test runs a whole scan and run over a folder of raw frame files.
 */
#include "extraction/metadata_extractor.h"
#include "extraction/tests/extractor_spy.h"

#include "rawheader/image_content.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/file_size_limit.h"
#include "testing/temp_dir.h"
#include "xmp/xmp_packet.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Extractor = ExtractorSpy;

// An unset header with a target colour space and an orientation.
KelmrawHeader headerWithTargetColorSpace(uint32_t colorSpace) {
    // The builder starts from 0xFF bytes, so only the fields set here carry real values.
    // Orientation 0 is accepted here, while a later test shows that 7 is rejected.
    return fixtures::HeaderBuilder(0xFF)
        .prefix(3)
        .u32(kTargetColorSpaceOffset, colorSpace)
        .u32(kImageOrientationOffset, 0)
        .header();
}

// Only bare file names go into the set, so the comparison does not depend on the temporary
// folder's path or on the order the directory is listed in.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

// The bytes are kept exactly as read, CR included, so that line ends can be checked.
std::string sidecarText(const std::string& path) {
    std::vector<uint8_t> bytes = fixtures::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(XmpSidecarTest, SidecarsAreNamedAfterTheFrameAndWrittenForTheRange) {
    struct Case {
        const char* what;
        bool firstFrameOnly;
        int32_t overplus;
        int32_t first, end;      // the range after prepareRange; every frame of it is offered
        int32_t offeredFrom;     // first frame index offered
        uint64_t digits;
        std::set<std::string> files;
    };
    // With a width of 3, frames 0 to 99 give zero-padded names base_000.xmp to base_099.xmp.
    std::set<std::string> hundred;
    for (int i = 0; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "base_%03d.xmp", i);
        hundred.insert(name);
    }
    // Traces: with overplus 2 and end 12, frames 10 and 11 get no sidecar. Index 1234 at width 3
    // is written whole. Width 0 drops the index, giving base.xmp. With first frame only and range
    // 10 to 20, only base_10.xmp is written.
    const Case cases[] = {
        {"every frame", false, 0, 0, 100, 0, 3, hundred},
        {"first frame only", true, 0, 10, 20, 10, 2, {"base_10.xmp"}},
        {"overplus frames get none", false, 2, 0, 12, 0, 1,
         {"base_0.xmp", "base_1.xmp", "base_2.xmp", "base_3.xmp", "base_4.xmp", "base_5.xmp", "base_6.xmp",
          "base_7.xmp", "base_8.xmp", "base_9.xmp"}},
        {"wider number than the width", false, 0, 1234, 1235, 1234, 3, {"base_1234.xmp"}},
        {"no width", true, 0, 5, 8, 5, 0, {"base.xmp"}},
    };
    const KelmrawHeader header = headerWithTargetColorSpace(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        Extractor e;
        e.setXmpFirstFrameOnly(c.firstFrameOnly);
        e.mOverplus = c.overplus;
        // Each frame of the offered span goes in once and in order, as a run hands them over.
        for (int32_t i = c.offeredFrom; i < c.end; ++i) e.writeXmpSidecar(header, i, c.first, c.end, dir.file("base"), c.digits);
        EXPECT_EQ(namesIn(dir.path()), c.files);
        // Any message at all fails the case, so every case must also pass without warnings or
        // errors.
        for (const auto& [level, text] : e.messages) ADD_FAILURE() << level << ": " << text;
    }
}

TEST(XmpSidecarTest, ASidecarIsThePacketAsATextFile) {
    fixtures::TempDir dir;
    const std::string name = dir.file("clip_7.xmp");
    // The existing file occupies the name that frame 7 would take.
    fixtures::writeFile(name, std::vector<uint8_t>(10000, 'x'));
    Extractor e;
    // Frame 7 of range 0 to 10 at width 1 asks for clip_7.xmp.
    e.writeXmpSidecar(headerWithTargetColorSpace(2), 7, 0, 10, dir.file("clip"), 1);
    // A file under the name is kept; the sidecar takes the next free name.
    EXPECT_EQ(sidecarText(name), std::string(10000, 'x'));
    // The copy mark goes before "_7.xmp" because that ending counts as one suffix.
    const std::string text = sidecarText(dir.file("clip copy (1)_7.xmp"));
    ASSERT_EQ(text.rfind("<x:xmpmeta", 0), 0u) << text.substr(0, 100);
    const std::string ending = "</x:xmpmeta>\r\n\r\n";  // the packet's last line, then the sidecar's line end
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    // The text starts with "<x:xmpmeta", so the first line feed is never at index 0 and at - 1
    // stays in range.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_EQ(text[at - 1], '\r') << "bare line feed at " << at;
    EXPECT_NE(text.find("<kxp:MetadataMapperVersion>1</kxp:MetadataMapperVersion>"), std::string::npos);
    EXPECT_NE(text.find("<rdf:li>10</rdf:li>"), std::string::npos);

    // Removing the CRs gives back the packet in its LF form; reading it back without an error
    // shows the sidecar holds a valid packet.
    std::string packet;
    for (char ch : text)
        if (ch != '\r') packet += ch;
    Kmc::KelmMetadataContainer read;
    EXPECT_FALSE(Kmc::xmpToContainer(packet, read).isError);
}

TEST(XmpSidecarTest, AnUnknownTargetColourSpaceWritesNoSidecar) {
    // These three values are rejected, while 0 and 2 produce sidecars in the other tests.
    for (uint32_t colorSpace : {0xFFFFFFFFu, 1u, 3u}) {
        fixtures::TempDir dir;
        Extractor e;
        for (int32_t i = 0; i < 3; ++i)
            e.writeXmpSidecar(headerWithTargetColorSpace(colorSpace), i, 0, 3, dir.file("base"), 1);
        EXPECT_TRUE(namesIn(dir.path()).empty()) << colorSpace;
        const std::pair<uint32_t, std::string> error{4, "XMP:: Error: can't determine colorspace of recorded QuickTime file\n"};
        // Each of the three offered frames fails on its own, giving three identical level-4 errors
        // and no file.
        EXPECT_EQ(e.messages, (std::vector<std::pair<uint32_t, std::string>>(3, error))) << colorSpace;
    }
}

TEST(XmpSidecarTest, AHeaderTheContainerCannotTakeWritesNoSidecar) {
    fixtures::TempDir dir;
    Extractor e;
    // Orientation 7 makes the container reject the header.
    const KelmrawHeader header =
        fixtures::HeaderBuilder(0xFF).prefix(3).u32(kTargetColorSpaceOffset, 0).u32(kImageOrientationOffset, 7).header();
    e.writeXmpSidecar(header, 0, 0, 1, dir.file("base"), 1);
    EXPECT_TRUE(namesIn(dir.path()).empty());
    // The text must match byte for byte, including the U+2019 apostrophe.
    EXPECT_EQ(e.messages, (std::vector<std::pair<uint32_t, std::string>>{
                              {4, "XMP: Error. Can\u2019t initialize container from :Unknown flip/flop value in "
                                  "KELMRAW header; enumeration value is `7'\n"}}));
}

TEST(XmpSidecarTest, AHeaderWithOnlyTheColourSpaceSetGetsASidecar) {
    fixtures::TempDir dir;
    Extractor e;
    // The orientation bytes stay at 0xFF, and this header still gets a sidecar without any
    // message.
    const KelmrawHeader header = fixtures::HeaderBuilder(0xFF).prefix(3).u32(kTargetColorSpaceOffset, 0).header();
    e.writeXmpSidecar(header, 0, 0, 1, dir.file("base"), 1);
    EXPECT_EQ(namesIn(dir.path()).size(), 1u);
    EXPECT_TRUE(e.messages.empty());
}

TEST(XmpSidecarTest, AnUnwritableSidecarIsReported) {
    fixtures::TempDir dir;
    Extractor e;
    // The folder does not exist, so the file cannot be created.
    e.writeXmpSidecar(headerWithTargetColorSpace(0), 0, 0, 1, dir.file("missing/base"), 1);
    ASSERT_EQ(e.messages.size(), 1u);
    EXPECT_EQ(e.messages[0].first, 4u);
    // Only the start is checked; the system's error text follows the colon.
    EXPECT_EQ(e.messages[0].second.rfind("XMP: Error: can't write " + dir.file("missing/base_0.xmp") + ": ", 0), 0u)
        << e.messages[0].second;
    // The failure is also counted, not only reported.
    EXPECT_EQ(e.outputFailureCount(), 1u);
}

TEST(XmpSidecarTest, AFailedWriteLeavesNoSidecarAndIsCounted) {
    fixtures::TempDir dir;
    Extractor e;
    {
        // Writes past 1 KiB fail as on a full disk; a packet is several KiB.
        fixtures::FileSizeLimit limit(1024);
        e.writeXmpSidecar(headerWithTargetColorSpace(0), 0, 0, 1, dir.file("base"), 1);
    }
    EXPECT_EQ(e.messages, (std::vector<std::pair<uint32_t, std::string>>{
                              {4, "XMP: Error: can't write " + dir.file("base_0.xmp") + ": File too large\n"}}));
    EXPECT_EQ(e.outputFailureCount(), 1u);
    // The partly written file is removed rather than left behind.
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(XmpSidecarTest, TheCrcReportSpeaksOnlyOfWhatWasChecked) {
    using Messages = std::vector<std::pair<uint32_t, std::string>>;
    struct Case {
        const char* what;
        bool crcCheck;
        uint32_t verified, mismatched;
        uint64_t total;
        Messages messages;
    };
    // Checking off with nothing checked is silent. Checking on with nothing checked gives a
    // level-3 notice. Otherwise a level-2 summary of verified over total is given, and mismatches
    // add a level-4 line with their count.
    const Case cases[] = {
        {"nothing checked, checking off", false, 0, 0, 9, {}},
        {"nothing checked, checking on", true, 0, 0, 9,
         {{3, "CRC Check: the frames carry no image data CRC, nothing to verify\n"}}},
        {"all verified", true, 5, 0, 5, {{2, "Finished (CRC Check): Verified 5/5. Mismatch: 0\n"}}},
        {"mismatches", true, 3, 2, 5,
         {{2, "Finished (CRC Check): Verified 3/5. Mismatch: 2\n"}, {4, " Checksum Error in: 2 frames\n"}}},
    };
    for (const Case& c : cases) {
        Extractor e;
        e.setCrcCheck(c.crcCheck);
        e.mCrcVerifiedCount = c.verified;
        e.mCrcMismatchCount = c.mismatched;
        // The counters set above stand in for a run's checks; the argument is the total frame
        // count.
        e.reportCrcCheck(c.total);
        EXPECT_EQ(e.messages, c.messages) << c.what;
    }
    // The notice comes once per run, not per clip.
    Extractor e;
    e.setCrcCheck(true);
    e.reportCrcCheck(3);
    // The second call adds nothing, because the notice is already given.
    e.reportCrcCheck(4);
    EXPECT_EQ(e.messages.size(), 1u);
}

// A raw run with XMP export writes one sidecar per frame next to the table, named after
// the sequence and the frame's index in the clip; with CRC checking on it says once that
// there is nothing to verify.
TEST(XmpSidecarTest, ARawRunWritesSidecarsNextToTheTable) {
    struct Case {
        bool firstFrameOnly;
        std::set<std::string> files;
    };
    // Sidecars are numbered by the frame's index within its clip, not by the number in the frame's
    // file name: B_0007.krf becomes B__0.xmp.
    for (const Case& c : {Case{false, {"A_.csv", "A__0.xmp", "A__1.xmp", "A__2.xmp", "B_.csv", "B__0.xmp"}},
                          Case{true, {"A_.csv", "A__0.xmp", "B_.csv", "B__0.xmp"}}}) {
        fixtures::TempDir dir;
        const std::string in = dir.file("in"), out = dir.file("out");
        for (const std::string& d : {in, in + "/a", in + "/b", out}) ::mkdir(d.c_str(), 0777);
        const KelmrawHeader header = headerWithTargetColorSpace(2);
        for (const char* frame : {"/a/A_0001.krf", "/a/A_0002.krf", "/a/A_0003.krf", "/b/B_0007.krf"})
            fixtures::writeFile(in + frame, fixtures::rawFrameFile(header));
        Extractor e;
        e.setOutputDirectory(out);
        e.setXmpExport(true);
        e.setXmpFirstFrameOnly(c.firstFrameOnly);
        e.setCrcCheck(true);
        e.scanInput(in);
        e.run();
        EXPECT_EQ(namesIn(out), c.files);
        std::vector<std::string> warnings;
        for (const auto& [level, text] : e.messages) {
            // No error may come from the run.
            EXPECT_NE(level, 4u) << text;
            if (level == 3) warnings.push_back(text);
        }
        // Two clips run, yet the notice appears exactly once.
        EXPECT_EQ(warnings, std::vector<std::string>{"CRC Check: the frames carry no image data CRC, nothing to verify\n"});
        std::string packet;
        // The CRs are stripped before parsing, as in the single-sidecar test.
        for (char ch : sidecarText(out + "/A__0.xmp"))
            if (ch != '\r') packet += ch;
        Kmc::KelmMetadataContainer read;
        ASSERT_FALSE(Kmc::xmpToContainer(packet, read).isError);
        EXPECT_EQ(read.colorGamma.value, "LogQWGam");  // target colour space 2
    }
}

}  // namespace
