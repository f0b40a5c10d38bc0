// Clips of the clip writer, written to files and read by independent tools: mediainfo and
// ffprobe.
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using fixtures::TempFile;

TEST(KelmmxfClipTools, MediainfoSeesAClosedCompleteOp1aClip) {
    // mediainfo must report an OP-1a clip that is closed and complete at 25 fps, the builder's
    // name, 24-bit 48 kHz sound and a duration of 1 s.
    FERRULE_REQUIRE_TOOL("mediainfo");
    const TempFile file("mediainfo_closed.mxf");
    const std::string& path = file.path;
    const fixtures::MxfClipResult r = fixtures::writeMxfClip(path, fixtures::cameraRawClip(25, 2));
    ASSERT_EQ(r.code, 0);
    std::string out;
    ASSERT_EQ(fixtures::runTool({"mediainfo", path}, out), 0) << out;
    EXPECT_NE(out.find("OP-1a"), std::string::npos) << out;
    EXPECT_NE(out.find("Closed / Complete"), std::string::npos) << out;
    EXPECT_NE(out.find("25.000 FPS"), std::string::npos) << out;
    EXPECT_NE(out.find("ferrule builder"), std::string::npos) << out;
    EXPECT_NE(out.find("24 bits"), std::string::npos) << out;
    EXPECT_NE(out.find("48.0 kHz"), std::string::npos) << out;
    EXPECT_NE(out.find("1 s "), std::string::npos) << out;

    // A second clip written with finalize switched off must be reported as open and incomplete, so
    // the closed/complete status above comes from finalisation.
    fixtures::MxfClipOptions open = fixtures::cameraRawClip(3, 2);
    open.finalize = false;
    const TempFile openFile("mediainfo_open.mxf");
    const std::string& openPath = openFile.path;
    ASSERT_EQ(fixtures::writeMxfClip(openPath, open).code, 0);
    ASSERT_EQ(fixtures::runTool({"mediainfo", openPath}, out), 0) << out;
    EXPECT_NE(out.find("Open / Incomplete"), std::string::npos) << out;
}

TEST(KelmmxfClipTools, FfprobeSeesTheDurationAndTheSoundStreams) {
    FERRULE_REQUIRE_TOOL("ffprobe");
    const TempFile file("ffprobe.mxf");
    const std::string& path = file.path;
    ASSERT_EQ(fixtures::writeMxfClip(path, fixtures::cameraRawClip(50, 2)).code, 0);
    std::string out;
    ASSERT_EQ(fixtures::runTool({"ffprobe", "-v", "error", "-show_streams", "-show_format", path}, out), 0) << out;
    // Counts each match by restarting the search one character past the last hit, so the 24-bit
    // PCM codec must appear in exactly two stream sections.
    size_t count = 0;
    for (size_t at = out.find("codec_name=pcm_s24le"); at != std::string::npos;
         at = out.find("codec_name=pcm_s24le", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << out;
    EXPECT_NE(out.find("sample_rate=48000"), std::string::npos) << out;
    // The 50-frame clip must probe as two seconds long with 48 kHz sound.
    EXPECT_NE(out.find("duration=2.000000"), std::string::npos) << out;
}

// Failing the host's Nth write or resize ends the run with a code; no clip is reported
// finished after a failed write.
TEST(KelmmxfClipBuilder, FailedWritesAndResizesEndWithACode) {
    // One temporary path serves every run below; each writeMxfClip call writes the clip at that
    // path again.
    const TempFile file("sweep.mxf");
    // The sweep runs once for each of two picture types, with 8-bit depth for MPEG and 16-bit for
    // the other.
    for (const uint32_t type : {uint32_t{KELMMXF_PICTURE_KELMRAW}, uint32_t{KELMMXF_PICTURE_MPEG}}) {
        fixtures::MxfClipOptions o;
        o.preset.picture_type = type;
        o.preset.bit_depth = type == KELMMXF_PICTURE_MPEG ? 8 : 16;
        o.preset.channels = 1;
        o.frames = 30;
        o.partitionSeconds = 1;
        // A clean run first counts the host writes and resizes, so that each index can be failed
        // in turn; at least three writes keep the sweep from being trivial.
        const fixtures::MxfClipResult clean = fixtures::writeMxfClip(file.path, o);
        ASSERT_EQ(clean.code, 0);
        ASSERT_GE(clean.writes, 3);
        // Failing any one write, from the first to the last, must give a non-zero code and a
        // reported size of 0.
        for (int n = 0; n < clean.writes; ++n) {
            SCOPED_TRACE(n);
            fixtures::MxfClipOptions failing = o;
            failing.failWriteAt = n;
            const fixtures::MxfClipResult r = fixtures::writeMxfClip(file.path, failing);
            EXPECT_NE(r.code, 0);
            EXPECT_EQ(r.size, 0);
        }
        // The resize sweep checks only that the run ends with a non-zero code.
        for (int n = 0; n < clean.resizes; ++n) {
            SCOPED_TRACE(n);
            fixtures::MxfClipOptions failing = o;
            failing.failResizeAt = n;
            EXPECT_NE(fixtures::writeMxfClip(file.path, failing).code, 0);
        }
    }
}

// A footer buffer smaller than the footer: finalisation hands it over in whole min_io units,
// asks to be called again after each, and the clip comes out byte for byte as with a full
// buffer.
TEST(KelmmxfClipBuilder, SmallFooterBufferWritesInSegments) {
    const TempFile whole("footer_whole.mxf");
    const TempFile parts("footer_parts.mxf");
    fixtures::MxfClipOptions o;
    o.preset.picture_type = KELMMXF_PICTURE_PRORES;
    o.preset.bit_depth = 10;
    o.preset.channels = 1;
    o.frames = 60;
    o.partitionSeconds = 1;
    const fixtures::MxfClipResult a = fixtures::writeMxfClip(whole.path, o);
    ASSERT_EQ(a.code, 0);
    // With the full buffer, finalisation never asks to be called again.
    EXPECT_EQ(a.busyReturns, 0);
    // A 1536-byte footer buffer forces at least one busy return. Equal sizes plus a zero exit code
    // from cmp show that both files are identical.
    o.footerBufferLimit = 1536;
    const fixtures::MxfClipResult b = fixtures::writeMxfClip(parts.path, o);
    ASSERT_EQ(b.code, 0);
    EXPECT_GE(b.busyReturns, 1);
    EXPECT_EQ(a.size, b.size);
    std::string out;
    ASSERT_EQ(fixtures::runTool({"cmp", whole.path, parts.path}, out), 0) << out;
}

// Completions held back: a new body partition waits (-16) for the previous one, and the
// clip comes out as with completions reported at once.
TEST(KelmmxfClipBuilder, HeldCompletionsDelayBodyPartitions) {
    const TempFile atOnce("completions_at_once.mxf");
    const TempFile held("completions_held.mxf");
    fixtures::MxfClipOptions o;
    o.preset.picture_type = KELMMXF_PICTURE_MPEG;
    o.preset.bit_depth = 8;
    o.frames = 80;
    o.partitionSeconds = 1;
    const fixtures::MxfClipResult a = fixtures::writeMxfClip(atOnce.path, o);
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.busyReturns, 0);
    // Holding back write completions must cause at least two waits, yet the bytes must still match
    // the run where completions came at once.
    o.holdWriteDone = true;
    const fixtures::MxfClipResult b = fixtures::writeMxfClip(held.path, o);
    ASSERT_EQ(b.code, 0);
    EXPECT_GE(b.busyReturns, 2);
    EXPECT_EQ(a.size, b.size);
    std::string out;
    ASSERT_EQ(fixtures::runTool({"cmp", atOnce.path, held.path}, out), 0) << out;
}

}  // namespace
