#include "qt_test_support.h"
#include "testing/ffmpeg_clips/ffmpeg_clips.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
namespace frame_driver_test {

using fixtures::qtTextKey;
using qt_test::RecordingOwner;

const std::string P = "com.kelm.camera.";

// An owner that removes named themes in its "Primary" set and gives a chosen range.
class Owner : public RecordingOwner {
public:
    void applySelectionSet(std::vector<MetaDataTheme>& themes, const std::string& name) override {
        sets.push_back(name);
        if (name != "Primary") return;
        std::erase_if(themes, [&](const MetaDataTheme& t) {
            return std::find(removed.begin(), removed.end(), t.name) != removed.end();
        });
    }
    void prepareRange(int32_t* first, int32_t* end, int32_t count) override {
        counts.push_back(count);
        *first = lastFrames > 0 ? std::max(count - lastFrames, 0) : std::min(rangeFirst, count);
        *end = count;
    }
    void reportFrameIndex(int32_t* index) override { reported.push_back(*index); }
    std::vector<std::string> removed;
    std::vector<std::string> sets;
    std::vector<int32_t> reported;
    int32_t rangeFirst = 0;
    int32_t lastFrames = 0;       // when above 0, the range is the clip's last this many frames
    std::vector<int32_t> counts;  // the frames of each clip a range was asked for
};

const MetaDataTheme* theme(const MetaData& themes, const std::string& name) {
    for (const auto& t : themes)
        if (t.name == name) return &t;
    return nullptr;
}
std::string value(const MetaData& themes, const std::string& t, const std::string& e) {
    const MetaDataTheme* found = theme(themes, t);
    if (found == nullptr) return "<no theme>";
    const MetaDataEntry* entry = found->findEntry(e);
    return entry == nullptr ? "<no entry>" : entry->value;
}

// Frame i's kvmd: flags, GPS latitude word and the lens words change with the frame.
fixtures::QtClipSpec changingSpec(uint32_t frames) {
    fixtures::QtClipSpec spec;
    spec.frameCount = frames;
    spec.keys.push_back(qtTextKey(P + "DynamicMetadataVersion", "2"));
    spec.editKvmd = [](uint32_t i, fixtures::KvmdAtomBuilder& k) {
        k.word(12, (i + 1) | (i == 1 ? (1u << 29) | (1u << 31) : 0u));
        k.word(180, 50000 + i * 1000);  // focal length, thousandths of a millimetre
        k.word(176, 2500);
        k.word(184, 0xFFFFFFFFu);
        k.word(204, 0);          // GPS latitude hemisphere
        k.word(208, 1000 + i);   // GPS latitude
        k.word(232, 100 + i);    // pan
    };
    return spec;
}

TEST(FrameDriver, FirstFrameBuiltLaterFramesPatched) {
    const auto clip = fixtures::buildQuicktimeClip(changingSpec(4));
    Owner owner;
    auto reader = qt_test::openClip(clip.bytes, &owner);
    reader->setLensDataEnabled(true);
    std::vector<MetaData> themes;
    std::vector<KelmrawHeader> headers;
    reader->extractFrames(themes, headers, false, true);
    ASSERT_EQ(themes.size(), 4u);
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(themes[0].front().name, "Time Code");
    EXPECT_EQ(owner.sets, (std::vector<std::string>{"Primary", "Custom"}));
    EXPECT_EQ(owner.reported, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(value(themes[0], "Time Code", "Recording Flags"), "");
    EXPECT_EQ(value(themes[1], "Time Code", "Recording Flags"), " PREREC RUN");
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(headers[i].u32(1088), 1000 + i);
        EXPECT_EQ(headers[i].u32(352 + 72 + 12), 0xFFFFFFFFu);
    }
    EXPECT_NE(value(themes[0], "Time Code", "Generated TC"), value(themes[1], "Time Code", "Generated TC"));
    EXPECT_NE(value(themes[0], "Lens Information", "Lens Focal Length"),
              value(themes[2], "Lens Information", "Lens Focal Length"));
    // Position and pan change per frame too.
    EXPECT_NE(value(themes[0], "VFX Information", "Camera Pan"), value(themes[3], "VFX Information", "Camera Pan"));
    EXPECT_NE(value(themes[1], "VFX Information", "GPS Latitude"),
              value(themes[2], "VFX Information", "GPS Latitude"));
}

TEST(FrameDriver, RangeStartsLaterAndTimecodesFollowFrameNumbers) {
    const auto clip = fixtures::buildQuicktimeClip(changingSpec(6));
    Owner owner;
    owner.rangeFirst = 2;
    auto reader = qt_test::openClip(clip.bytes, &owner);
    std::vector<MetaData> themes;
    std::vector<KelmrawHeader> headers;
    reader->extractFrames(themes, headers, false, true);
    ASSERT_EQ(themes.size(), 4u);
    const auto texts = reader->getTimecodeTexts();
    for (std::size_t n = 0; n < 4; ++n)
        EXPECT_EQ(value(themes[n], "Time Code", "Generated TC"), texts.at(n + 2));
}

TEST(FrameDriver, RemovedThemesAreSkippedSilently) {
    const auto clip = fixtures::buildQuicktimeClip(changingSpec(3));
    Owner owner;
    owner.removed = {"Lens Information", "Time Code", "VFX Information"};
    auto reader = qt_test::openClip(clip.bytes, &owner);
    reader->setLensDataEnabled(true);
    std::vector<MetaData> themes;
    std::vector<KelmrawHeader> headers;
    reader->extractFrames(themes, headers, false, true);
    ASSERT_EQ(themes.size(), 3u);
    EXPECT_EQ(owner.all().find("Could not find"), std::string::npos);
    EXPECT_EQ(theme(themes[2], "Lens Information"), nullptr);
}

TEST(FrameDriver, WithoutTimecodeTrackFramesShowDashes) {
    auto spec = changingSpec(3);
    spec.timecodeTrack = false;
    const auto clip = fixtures::buildQuicktimeClip(spec);
    Owner owner;
    auto reader = qt_test::openClip(clip.bytes, &owner);
    std::vector<MetaData> themes;
    std::vector<KelmrawHeader> headers;
    reader->extractFrames(themes, headers, false, true);
    ASSERT_EQ(themes.size(), 3u);
    EXPECT_EQ(value(themes[2], "Time Code", "Generated TC"), "--");
}

TEST(FrameDriver, ListedFramesAndMissingOnes) {
    const auto clip = fixtures::buildQuicktimeClip(changingSpec(5));
    Owner owner;
    auto reader = qt_test::openClip(clip.bytes, &owner);
    std::vector<KelmrawHeader> headers;
    testing::internal::CaptureStderr();
    reader->extractListedFrameHeaders({3, 1, 40}, headers, false, true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("icpf entry with key 41 not found\n"), std::string::npos);
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0].u32(1088), 1001u);  // frame 2 first
    EXPECT_EQ(headers[1].u32(1088), 1003u);
    EXPECT_EQ(headers[2].u32(1088), 1001u);  // not visited: a copy of the first
    EXPECT_EQ(owner.reported, (std::vector<int32_t>{2, 4}));
}

TEST(FrameDriver, MeldaLagBytesAndCleanUpSet) {
    fixtures::QtClipSpec spec;
    spec.frameCount = 2;
    spec.keys = {qtTextKey(P + "CameraModel", "KELM MELDA"), qtTextKey(P + "DynamicMetadataVersion", "3")};
    spec.editKvmd = [](uint32_t i, fixtures::KvmdAtomBuilder& k) {
        k.word(200, 0x0000FF00u | (7 + i));  // type in the least significant byte, value 255
    };
    const auto clip = fixtures::buildQuicktimeClip(spec);
    Owner owner;
    auto reader = qt_test::openClip(clip.bytes, &owner);
    reader->setLensDataEnabled(true);
    std::vector<MetaData> themes;
    std::vector<KelmrawHeader> headers;
    reader->extractFrames(themes, headers, false, true);
    ASSERT_EQ(themes.size(), 2u);
    EXPECT_EQ(owner.sets.back(), "UnwantedForMelda");
    EXPECT_EQ(value(themes[0], "Lens Information", "Wqn Lag Type"), "7");
    EXPECT_EQ(value(themes[1], "Lens Information", "Wqn Lag Type"), "8");
    EXPECT_EQ(value(themes[0], "Lens Information", "Wqn Lag Value"), "--");
}

// A frame whose sample is too small to hold the metadata atoms (here 7 and 19 bytes, where the
// clip's frames 3 and 4 lack their kvmd atom) is visited without a read: its header and themes
// are those the driver makes of a frame whose kvmd atom is missing, with its own timecode, but
// it logs nothing of its own, with the debug log on either; one line counts such frames.
TEST(FrameDriver, FramesOfSmallSamplesAreFramesWithoutMetadataKnownWithoutARead) {
    fixtures::QtClipSpec spec = changingSpec(6);
    spec.samplesPerChunk = {1};
    spec.kvmdSizes = {268, 268, 0, 0, 268, 268};
    const fixtures::QtClip clip = fixtures::buildQuicktimeClip(spec);
    std::vector<uint8_t> small = clip.bytes;
    const uint64_t sizes = clip.atoms.at(qt_test::kStbl + "/stsz") + 20;
    qt_test::putBE32(small, sizes + 4 * 2, 7);
    qt_test::putBE32(small, sizes + 4 * 3, 19);

    struct Run {
        Owner owner;
        std::vector<MetaData> themes;
        std::vector<KelmrawHeader> headers;
    };
    const auto run = [](const std::vector<uint8_t>& bytes, Run& out) {
        auto reader = qt_test::openClip(bytes, &out.owner);
        reader->debug = true;
        reader->setLensDataEnabled(true);
        testing::internal::CaptureStdout();
        reader->extractFrames(out.themes, out.headers, false, true);
        testing::internal::GetCapturedStdout();
    };
    Run read, known;
    run(clip.bytes, read);
    run(small, known);
    ASSERT_EQ(read.themes.size(), 6u);
    ASSERT_EQ(known.themes.size(), 6u);
    for (std::size_t f = 0; f < 6; ++f) {
        EXPECT_EQ(known.themes[f], read.themes[f]) << "frame " << f + 1;
        EXPECT_TRUE(known.headers[f] == read.headers[f]) << "frame " << f + 1;
    }
    EXPECT_EQ(value(known.themes[2], "Lens Information", "Lens Focal Length"), "--");
    EXPECT_EQ(value(known.themes[4], "Lens Information", "Lens Focal Length"), "54.000");
    EXPECT_NE(value(known.themes[2], "Time Code", "Generated TC"), value(known.themes[3], "Time Code", "Generated TC"));
    EXPECT_EQ(known.owner.reported, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

    const std::string log = known.owner.all();
    EXPECT_NE(read.owner.all().find("Invalid frame (no dynamic metadata). 3 kvmd atom size is 0"), std::string::npos);
    EXPECT_EQ(log.find("Invalid frame"), std::string::npos) << log;
    EXPECT_EQ(log.find("Ghost Frame 3"), std::string::npos) << log;
    EXPECT_EQ(log.find("Ghost Frame 4"), std::string::npos) << log;
    // The counter goes on only at a frame with metadata: frame 5 follows frame 2.
    EXPECT_NE(log.find("4:Ghost Frame 5 in kvmd atom at offset "), std::string::npos) << log;
    EXPECT_EQ(known.owner.count("2 frames of /clips/take_0042.mov lie in samples of fewer than 20 bytes, too small "
                                "for frame metadata: they have no dynamic metadata and are not read.\n"),
              1u)
        << log;
    // The dynamic values' debug lines: the first frame's and those of frames 2, 5 and 6.
    const auto excerpts = [](const Owner& owner) {
        std::size_t n = 0;
        for (const auto& line : owner.lines) n += line.second.rfind("Tarvo family dynamic metadata", 0) == 0;
        return n;
    };
    EXPECT_EQ(excerpts(read.owner), 6u);
    EXPECT_EQ(excerpts(known.owner), 4u);
}

// Movies of other makers' codecs whose video samples are small, made by the machine's ffmpeg:
// every packet ffprobe lists is a frame, where ffprobe places it, numbered in order; the scan
// counts each and the run gives each its row. A packet of fewer than 20 bytes is a frame without
// metadata, visited without a read or a line of its own; the others are read (and hold no
// frame atom either).
TEST(FrameDriver, SmallSamplesOfOtherCodecsAreEachAFrame) {
    FERRULE_REQUIRE_TOOL("ffmpeg");
    FERRULE_REQUIRE_TOOL("ffprobe");
    using fixtures::FfmpegClip;
    for (const FfmpegClip clip :
         {FfmpegClip::H264StillMov, FfmpegClip::QtrleStillMov, FfmpegClip::Raw4x4GrayMov, FfmpegClip::Raw2x2GrayMov}) {
        const std::string path = fixtures::ffmpegClip(clip);
        std::vector<fixtures::FfprobePacket> packets = fixtures::ffprobePackets(path);
        std::erase_if(packets, [](const fixtures::FfprobePacket& p) { return p.stream != 0; });
        ASSERT_FALSE(packets.empty()) << path;
        const auto small = static_cast<std::size_t>(std::count_if(
            packets.begin(), packets.end(), [](const fixtures::FfprobePacket& p) { return p.size < 20; }));
        EXPECT_GT(small, packets.size() / 2) << path;

        Owner owner;
        auto reader = qt_test::openClip(fixtures::readClip(path), &owner, path);
        EXPECT_EQ(reader->getFrameCount(), static_cast<int64_t>(packets.size())) << path;
        FrameIndex index;
        ASSERT_TRUE(reader->buildFrameIndex(index)) << path;
        ASSERT_EQ(index.size(), packets.size()) << path;
        for (std::size_t p = 0; p < packets.size(); ++p)
            EXPECT_EQ(index[p], (FrameIndex::Frame{static_cast<uint32_t>(p + 1), packets[p].pos, packets[p].size < 20}))
                << path << " packet " << p;

        std::vector<uint32_t> rows;
        testing::internal::CaptureStdout();
        reader->extractFramesStreamed(false, true,
                                      [&rows](QuicktimeUtil::FrameOut& out) { rows.push_back(out.frameNumber); });
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(rows.size(), packets.size()) << path;
        for (std::size_t p = 0; p < rows.size(); ++p) EXPECT_EQ(rows[p], p + 1) << path;
        std::size_t gaps = 0;
        for (const auto& [level, text] : owner.lines) gaps += text.rfind("Gap Frame ", 0) == 0;
        EXPECT_EQ(gaps, packets.size() - small) << path;
        EXPECT_EQ(owner.count(std::to_string(small) + " frames of " + path +
                              " lie in samples of fewer than 20 bytes, too small for frame metadata: they have no "
                              "dynamic metadata and are not read.\n"),
                  1u)
            << path << "\n" << owner.all();
    }
}

// The kept movie atoms, each padded as a clip to a file of a few MB. The first two once
// placed millions of frames at offset 0 in chunks without an offset entry: the scan counts no
// more than the track's five frames, and the run gives as many (of 1-byte samples in the
// second: frames without metadata). The next two agree in every table on millions of 1-byte
// samples, every one inside the file: each is a frame without metadata, numbered as the tables
// number it; the run, asked for the last three, gives them without a read or a line of their
// own. The last places 4 million frames 128 MiB and a
// byte apart, of which only the first starts inside the file: the run gives that one, the index
// lists no other, and one message counts the rest. The debug log is on where the index is small;
// each log stays small and says why.
TEST(FrameDriver, KeptMovieAtomsGiveTheFramesTheScanCounts) {
    struct Row {
        const char* file;
        std::size_t paddedTo;
        bool debug;
        int32_t lastFrames;                 // the range asked for: the last this many (0: all)
        std::size_t indexed;                // frames in the index
        bool withoutMetadata;               // every one of them a frame without metadata
        std::vector<uint32_t> frames;       // the run's rows, by frame number
        int64_t counted;                    // by the scan
        std::vector<std::string> messages;  // each in the log
    };
    const std::string pastFive =
        "3:Sample-to-chunk table promises more samples than the time-to-sample table counts (5): frames past 5 "
        "ignored.\n";
    const auto known = [](const std::string& frames) {
        return "3:" + frames +
               " frames of /clips/take_0042.mov lie in samples of fewer than 20 bytes, too small for frame metadata: "
               "they have no dynamic metadata and are not read.\n";
    };
    const Row rows[] = {
        {"qt_moov_fuzz_timeout_21a0.mov", 3 << 20, true, 0, 5, false, {1, 2, 3, 4, 5}, 5, {pastFive}},
        {"qt_uniform_stsz_4m_moov.bin", 3 << 20, true, 0, 5, true, {1, 2, 3, 4, 5}, 5, {pastFive, known("5")}},
        {"qt_consistent_2162020_moov.bin", 2200000, false, 3, 2162020, true, {2162018, 2162019, 2162020}, 2162020,
         {known("3")}},
        {"qt_consistent_4m_moov.bin", 4 << 20, false, 3, 4194304, true, {4194302, 4194303, 4194304}, 4194304,
         {known("3")}},
        {"qt_uniform_size_past_file_end_moov.bin", 4 << 20, true, 0, 1, false, {1}, 4 << 20,
         {"4:4194303 frames of /clips/take_0042.mov start outside the file (4194304 bytes) and cannot be read.\n",
          "-- Frame Index Map --\n\tFrame 1, chunk 1 pos 1\n",
          "-- Final Frame Alignment -- \n\tFrame 1 offset 0\n"}},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> bytes =
            fixtures::readFile(std::string(FERRULE_SOURCE_DIR "/fuzz/quicktime/inputs/moov/") + row.file);
        ASSERT_FALSE(bytes.empty()) << row.file;
        bytes.resize(row.paddedTo);
        Owner owner;
        owner.lastFrames = row.lastFrames;
        auto reader = qt_test::openClip(bytes, &owner);
        EXPECT_EQ(reader->getFrameCount(), row.counted) << row.file;
        reader->debug = row.debug;
        std::vector<uint32_t> frames;
        reader->extractFramesStreamed(false, true, [&frames, &row](QuicktimeUtil::FrameOut& out) {
            EXPECT_EQ(out.count, row.frames.size());
            EXPECT_EQ(out.position, frames.size());
            frames.push_back(out.frameNumber);
        });
        EXPECT_EQ(owner.counts, (std::vector<int32_t>{static_cast<int32_t>(row.indexed)})) << row.file;
        EXPECT_EQ(frames, row.frames) << row.file;
        EXPECT_EQ(owner.reported.size(), row.frames.size()) << row.file;
        const std::string log = owner.all();
        for (const std::string& message : row.messages)
            EXPECT_NE(log.find(message), std::string::npos) << row.file << "\n" << log;
        if (row.withoutMetadata) {
            for (const char* perFrame : {"Gap Frame", "Invalid frame", "Ghost Frame", "rror frame"})
                EXPECT_EQ(log.find(perFrame), std::string::npos) << row.file << "\n" << log;
        }
        EXPECT_LT(log.size(), 16384u) << row.file << "\n" << log;
    }
}

}  // namespace frame_driver_test
}  // namespace
