// The built console program on MXF clips, as a user runs it: a camera raw clip with sidecars
// and sound files (checked with xmllint and soxi where they are installed), a ProRes clip of
// another writer (its sound against ffmpeg's own samples), and a channel that is not there.
#include "cli/tests/program_runner.h"

#include "testing/ffmpeg_clips/ffmpeg_clips.h"
#include "testing/header_builder.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/mxf_layouts/mxf_layouts.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using cli_testing::ProgramRun;
using cli_testing::runProgram;

using cli_testing::contains;

// Splits on CR LF and drops the separators. A bare LF stays inside its line. Text that does not
// end with CR LF leaves `start` short of the end and fails the check. Empty text gives no lines
// and passes.
std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the table does not end with CR LF";
    return out;
}

// Builds a clip of `frames` frames with `channels` sound channels. A failed write is recorded as a
// test failure, but the path is still returned, so the caller goes on.
std::string writeCameraClip(const std::string& path, uint32_t frames, uint32_t channels) {
    fixtures::MxfClipOptions o;
    o.preset.channels = channels;
    o.frames = frames;
    o.clipItems = {{0, fixtures::HeaderBuilder(0xFF).prefix(3).u32(188, 0).toBytes()}};
    // Each frame's item is 256 bytes of 0xFF. Bytes 80 to 83 hold the frame number big-endian,
    // with the two upper bytes zero. Only the low 16 bits of `f` are stored, so frame 300 gives
    // 0x01 0x2C.
    o.frameItems = {{17, [](uint32_t f) {
                         Bytes b(256, 0xFF);
                         b[80] = 0;
                         b[81] = 0;
                         b[82] = static_cast<uint8_t>(f >> 8);
                         b[83] = static_cast<uint8_t>(f);
                         return b;
                     }}};
    EXPECT_EQ(fixtures::writeMxfClip(path, o).code, 0);
    return path;
}

TEST(MxfConsole, CameraRawClipWithSidecarsAndSound) {
    fixtures::TempDir dir;
    const std::string clip = writeCameraClip(dir.file("clip.mxf"), 10, 4);
    const std::string out = dir.file("out");
    fs::create_directory(out);
    const ProgramRun run = runProgram({"-i", clip, "-o", out, "-a", "-e"});
    const std::string log = run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << log;
    for (const char* line : {"Single Mxf file: ", "Detected KELMRAW frames: 10", "Processing KELMRAW Mxf: ",
                             "Extracting Audio ..."})
        EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
    const auto table = crlfLines(cli_testing::readText(out + "/clip.mxf.csv"));
    // Expects a header line plus one row for each of the 10 frames.
    ASSERT_EQ(table.size(), 11u);
    // `rfind` from position 0 returns 0 only when the line starts with "Index\t".
    EXPECT_EQ(table[0].rfind("Index\t", 0), 0u) << table[0];

    // The order matches the sorted names. ".0" sorts before ".csv" because '0' < 'c', and every
    // "clip.mxf." name sorts before "clip.mxf_" because '.' < '_'. So the WAV files come first,
    // then the table, then the sidecars.
    std::vector<std::string> expected;
    for (int c = 0; c < 4; ++c) expected.push_back("clip.mxf.0" + std::to_string(c) + ".wav");
    expected.push_back("clip.mxf.csv");
    // The literal "0" plus one digit gives clip.mxf_00.xmp to clip.mxf_09.xmp. This naming holds
    // only while there are fewer than 10 frames.
    for (int i = 0; i < 10; ++i) expected.push_back("clip.mxf_0" + std::to_string(i) + ".xmp");
    EXPECT_EQ(fixtures::sortedFileNames(out), expected);

    if (fixtures::haveTool("xmllint")) {
        for (int i = 0; i < 10; ++i) {
            std::string text;
            // xmllint with --noout only checks that each sidecar parses as XML and prints nothing
            // on success.
            EXPECT_EQ(fixtures::runTool({"xmllint", "--noout", out + "/clip.mxf_0" + std::to_string(i) + ".xmp"}, text),
                      0)
                << text;
        }
    }
    if (fixtures::haveTool("soxi")) {
        for (int c = 0; c < 4; ++c) {
            std::string text;
            const std::string wav = out + "/clip.mxf.0" + std::to_string(c) + ".wav";
            ASSERT_EQ(fixtures::runTool({"soxi", "-r", wav}, text), 0) << text;
            EXPECT_EQ(text, "48000\n");
            ASSERT_EQ(fixtures::runTool({"soxi", "-c", wav}, text), 0) << text;
            EXPECT_EQ(text, "1\n");
            ASSERT_EQ(fixtures::runTool({"soxi", "-s", wav}, text), 0) << text;
            // Each channel goes to its own mono file at 48 kHz.
            EXPECT_EQ(text, "19200\n");  // 10 frames of 1920 samples at 25 fps
        }
    }
    // The skip is reported after the other checks have run, so a missing tool loses only the
    // cross-check, not the rest of the test.
    if (!fixtures::haveTool("xmllint") || !fixtures::haveTool("soxi"))
        FERRULE_SKIP_MISSING("xmllint or soxi is not installed (scripts/install-deps installs them): "
                             "the sidecars or the WAV files are not cross-checked");
}

// A sound file's name taken by a folder: the folder stays, the channel goes to the next free
// name, the other channels and the table keep theirs.
TEST(MxfConsole, ASoundFileNameTakenGoesToTheNextFreeName) {
    fixtures::TempDir dir;
    const std::string clip = writeCameraClip(dir.file("clip.mxf"), 3, 3);
    const std::string out = dir.file("out");
    // The folder takes the exact name the first channel's WAV file would get, before the program
    // runs.
    fs::create_directories(out + "/clip.mxf.00.wav");
    const ProgramRun run = runProgram({"-i", clip, "-o", out, "-a"});
    const std::string log = run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_TRUE(fs::is_directory(out + "/clip.mxf.00.wav"));
    // The numbered suffix goes after the clip name and before the channel part, so only channel 00
    // moves.
    for (const char* name : {"clip.mxf.csv", "clip.mxf copy (1).00.wav", "clip.mxf.01.wav", "clip.mxf.02.wav"})
        EXPECT_TRUE(fs::is_regular_file(out + "/" + name)) << name;
}

TEST(MxfConsole, AChannelThatIsNotThereWritesNoSoundFile) {
    fixtures::TempDir dir;
    const std::string clip = writeCameraClip(dir.file("one.mxf"), 3, 1);
    const std::string out = dir.file("out");
    fs::create_directory(out);
    // The clip has one channel, and track 2 is asked for. The run still exits 0, and only a
    // message reports the missing channel.
    const ProgramRun run = runProgram({"-i", clip, "-o", out, "-a", "--audiotrack", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out + run.err, "Audio Channels to be extracted are not available in file: " + clip))
        << run.out << run.err;
    // Without -e only the first frame gets a sidecar.
    EXPECT_EQ(fixtures::sortedFileNames(out), (std::vector<std::string>{"one.mxf.csv", "one.mxf_0.xmp"})) << run.out << run.err;
}

// Damaged clips beside a good one: the good clip's outputs are what they are alone; a cut
// camera raw clip and one with flipped header bytes are named as camera raw clips the
// library could not open, with its reason; files that are no clip are named with theirs;
// every message has its own line, and the run fails.
TEST(MxfConsole, DamagedClipsBesideAGoodOne) {
    fixtures::TempDir dir;
    const std::string input = dir.file("in");
    const std::string out = dir.file("out");
    fs::create_directory(input);
    fs::create_directory(out);
    const std::string good = writeCameraClip(input + "/good.mxf", 4, 1);
    // The good clip is first run alone, and its outputs are kept by name and content. They are
    // then removed, so the second run writes into an empty folder and its files can be compared
    // one for one.
    const ProgramRun alone = runProgram({"-i", good, "-o", out, "-a"});
    ASSERT_EQ(alone.exitCode, 0) << alone.out << alone.err;
    std::vector<std::pair<std::string, std::string>> goodOutputs;
    for (const std::string& name : fixtures::sortedFileNames(out)) {
        goodOutputs.emplace_back(name, cli_testing::readText(out + "/" + name));
        fs::remove(out + "/" + name);
    }

    const Bytes whole = fixtures::readFile(good);
    const std::string text = "not a clip\n";
    Bytes flipped = whole;
    // XOR with 0x5A changes every one of the first 16 bytes, since x ^ 0x5A never equals x. The
    // rest of the clip stays intact.
    for (std::size_t i = 0; i < 16; ++i) flipped[i] ^= 0x5A;
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;  // what the log says before the path, or after it
    } damaged[] = {
        {"cut.mxf", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)),
         " looks like a camera raw MXF clip that the MXF library could not open: "},
        {"flipped.mxf", flipped, " looks like a camera raw MXF clip that the MXF library could not open: "},
        {"empty.mxf", {}, "No table for "},
        {"text.mxf", Bytes(text.begin(), text.end()), "No table for "},
    };
    for (const auto& d : damaged) fixtures::writeFile(input + "/" + d.name, d.bytes);
    const ProgramRun run = runProgram({"-i", input, "-o", out, "-a"});
    const std::string log = run.out + run.err;
    EXPECT_EQ(run.exitCode, 1) << log;
    for (const auto& d : damaged) {
        const std::string path = input + "/" + d.name;
        // Each message may come before the path, followed by ": ", or after it, as the struct's
        // field comment allows.
        EXPECT_TRUE(contains(log, d.message + path + ": ") || contains(log, path + d.message)) << d.name << "\n" << log;
    }
    EXPECT_FALSE(contains(log, ": Success. No KELMRAW.")) << log;
    // The good clip's line is matched with a newline on both sides, so it must stand on its own
    // line among the damaged clips' messages.
    EXPECT_TRUE(contains(log, "\nProcessing KELMRAW Mxf: " + good + "\n")) << log;
    // The good clip's outputs must be byte for byte those of its solo run, though the damaged
    // clips were processed beside it.
    for (const auto& [name, content] : goodOutputs) EXPECT_EQ(cli_testing::readText(out + "/" + name), content) << name;
}

TEST(MxfConsole, ProResClipOfAnotherWriter) {
    FERRULE_REQUIRE_TOOL("ffmpeg");
    const std::string clip = fixtures::ffmpegClip(fixtures::FfmpegClip::ProRes25);
    fixtures::TempDir dir;
    const std::string out = dir.file("out");
    fs::create_directory(out);
    const ProgramRun run = runProgram({"-i", clip, "-o", out, "-a", "-e"});
    const std::string log = run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_TRUE(contains(log, "Detected ProRes frames: 25\n")) << log;
    EXPECT_TRUE(contains(log, "Processing ProRes Mxf: ")) << log;
    EXPECT_FALSE(contains(log, "Failed to retrieve header of frame")) << log;
    // All 25 frames lack camera metadata. Although -e was given, the expected folder below holds
    // no sidecar.
    EXPECT_TRUE(contains(log, "Frames without camera metadata in " + clip + ": 25\n")) << log;
    const std::string name = fs::path(clip).filename().string();
    const auto table = crlfLines(cli_testing::readText(out + "/" + name + ".csv"));
    ASSERT_EQ(table.size(), 26u);
    EXPECT_TRUE(contains(table[1], "Apple ProRes 422 HQ")) << table[1];
    EXPECT_EQ(fixtures::sortedFileNames(out), (std::vector<std::string>{name + ".00.wav", name + ".csv"}));

    const std::string pcm = dir.file("ffmpeg.pcm");
    std::string text;
    // ffmpeg writes the first audio stream as raw signed 24-bit little-endian samples with no
    // header, for comparison with the WAV data.
    ASSERT_EQ(fixtures::runTool({"ffmpeg", "-v", "error", "-i", clip, "-map", "0:a:0", "-f", "s24le", "-y", pcm}, text),
              0)
        << text;
    const std::string wav = cli_testing::readText(out + "/" + name + ".00.wav");
    // The WAV bytes after the 44-byte canonical header must equal ffmpeg's samples exactly. The
    // size check keeps `substr(44)` in range.
    ASSERT_GT(wav.size(), 44u);
    EXPECT_TRUE(wav.substr(44) == cli_testing::readText(pcm));
}

// Splits both lines on tabs with getline, which drops a trailing empty field: "a\tb\t" gives two
// cells. A missing column, or a row shorter than the header, gives "<no name>" instead of
// throwing.
std::string cellUnder(const std::vector<std::string>& table, std::size_t row, const std::string& name) {
    std::vector<std::string> header, cells;
    std::istringstream h(table.at(0)), c(table.at(row));
    for (std::string s; std::getline(h, s, '\t');) header.push_back(s);
    for (std::string s; std::getline(c, s, '\t');) cells.push_back(s);
    const auto at = std::find(header.begin(), header.end(), name);
    return at == header.end() || static_cast<std::size_t>(at - header.begin()) >= cells.size()
               ? "<no " + name + ">"
               : cells[static_cast<std::size_t>(at - header.begin())];
}

// Clips of another writer: an MPEG-2 clip is named as what it holds, and a ProRes clip without
// the colour labels that camera-raw detection needs yields no table, which fails the run.
TEST(MxfConsole, ClipsOfAnotherWriterNameTheirEssenceOrFail) {
    FERRULE_REQUIRE_TOOL("ffmpeg");
    const std::string mpeg = fixtures::ffmpegClip(fixtures::FfmpegClip::Mpeg25);
    fixtures::TempDir dir;
    const ProgramRun run = runProgram({"-i", mpeg, "-o", dir.path()});
    const std::string log = run.out + run.err;
    EXPECT_EQ(run.exitCode, 0) << log;
    for (const char* line : {"Detected MPEG-2 frames: 25\n", "Processing MPEG-2 Mxf: "})
        EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
    // No part of the log may mention the camera raw essence for an MPEG-2 clip.
    EXPECT_FALSE(contains(log, "KELMRAW")) << log;
    const auto table = crlfLines(cli_testing::readText(dir.file(fs::path(mpeg).filename().string() + ".csv")));
    ASSERT_EQ(table.size(), 26u);
    EXPECT_EQ(cellUnder(table, 1, "Recording Codec"), "MXF/MPEG-2");

    const std::string plain = fixtures::ffmpegClip(fixtures::FfmpegClip::ProRes25NoColour);
    fixtures::TempDir none;
    const ProgramRun refused = runProgram({"-i", plain, "-o", none.path()});
    // The clip without colour labels fails the run with exit 1. Its output folder must stay empty,
    // so no partial table is left.
    EXPECT_EQ(refused.exitCode, 1) << refused.out;
    EXPECT_TRUE(contains(refused.out, "No table for " + plain + ": ")) << refused.out;
    EXPECT_TRUE(fs::is_empty(none.path()));
}

// Calls `edit` with the tag and the value of every item of every index table segment (items
// with 2-byte tags and lengths); the items visited.
std::size_t editIndexItems(Bytes& bytes, const std::function<void(uint16_t, uint8_t*, std::size_t)>& edit) {
    // Every occurrence of this 16-byte key starts a segment whose length and items follow.
    const Bytes key = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
    std::size_t visited = 0;
    // The search resumes one byte after each key's start, so every occurrence in the file is
    // visited.
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), key.begin(), key.end())) != bytes.end(); ++at) {
        std::size_t p = static_cast<std::size_t>(at - bytes.begin()) + 16;
        // The length is BER-coded. A first byte below 0x80 is the length itself; otherwise its low
        // 7 bits count the big-endian bytes that follow. For example, 0x83 0x00 0x01 0x00 gives
        // width 4 and length 256.
        const std::size_t width = bytes[p] < 0x80 ? 1 : 1 + (bytes[p] & 0x7F);
        std::size_t length = bytes[p] < 0x80 ? bytes[p] : 0;
        for (std::size_t i = 1; i < width; ++i) length = (length << 8) | bytes[p + i];
        p += width;
        // Walks the items as a 2-byte tag, a 2-byte length and the value. The end is clamped to
        // the file size, and the walk stops when fewer than 4 bytes remain.
        for (const std::size_t end = std::min(p + length, bytes.size()); p + 4 <= end; ++visited) {
            const std::size_t itemLength = (std::size_t{bytes[p + 2]} << 8) | bytes[p + 3];
            // An item whose stated length would run past the segment's end ends the walk for that
            // segment without being edited or counted.
            if (p + 4 + itemLength > end) break;
            // The tag is read big-endian. `edit` receives a pointer into `bytes`, so its changes
            // land in the clip in place.
            edit(static_cast<uint16_t>((bytes[p] << 8) | bytes[p + 1]), bytes.data() + p + 4, itemLength);
            p += 4 + itemLength;
        }
    }
    // The count covers items passed to `edit` in every segment, whether or not the callback
    // changed them.
    return visited;
}

// Index entries that all name the first content package, edit units of one byte, and edit
// units of one byte in a clip whose header states a million frames: the run writes as many rows
// as the clip's file holds content packages, the same table, sidecars and sound files as the
// clip with a sound index.
TEST(MxfConsole, AnIndexOfFramesSmallerThanAPackageGivesThePackagesRows) {
    fixtures::TempDir dir;
    const Bytes constant = fixtures::readFile(writeCameraClip(dir.file("constant.mxf"), 6, 1));
    // The clip writer's ProRes clips keep an index entry for each package.
    fixtures::MxfClipOptions o;
    o.preset.picture_type = KELMMXF_PICTURE_PRORES;
    o.preset.channels = 1;
    o.frames = 6;
    // The pictures grow by 64 bytes per frame, from 4000 at frame 0 to 4320 at frame 5. The
    // packages therefore differ in size, and the index needs one entry for each.
    o.pictureBytes = [](uint32_t f) { return 4000 + 64 * f; };
    ASSERT_EQ(fixtures::writeMxfClip(dir.file("entries.mxf"), o).code, 0);
    const Bytes entries = fixtures::readFile(dir.file("entries.mxf"));
    Bytes oneByte = constant;
    Bytes atZero = entries;
    std::size_t edited = 0;
    // Only 4-byte items with tag 0x3F05 are changed. Their value becomes 00 00 00 01 big-endian,
    // which is 1.
    editIndexItems(oneByte, [&](uint16_t tag, uint8_t* value, std::size_t length) {
        if (tag != 0x3F05 || length != 4) return;
        std::fill_n(value, 3, 0);
        value[3] = 1;
        ++edited;
    });
    editIndexItems(atZero, [&](uint16_t tag, uint8_t* value, std::size_t length) {
        // Bytes 4 to 7 of a 0x3F0A value give each entry's size big-endian. Entries begin at byte
        // 8. A value shorter than 8 bytes gives size 0, which skips the loop.
        const std::size_t element =
            length >= 8 ? (std::size_t{value[4]} << 24) | (value[5] << 16) | (value[6] << 8) | value[7] : 0;
        // Zeroes bytes 3 to 10 of each entry that fits, so an entry must be at least 11 bytes.
        // With size 11 and length 74, entries 0 to 5 fit (8 + 6 × 11 = 74) and a seventh would not
        // (85 > 74).
        for (std::size_t e = 0; tag == 0x3F0A && element >= 11 && 8 + (e + 1) * element <= length; ++e, ++edited)
            std::fill_n(value + 8 + e * element + 3, 8, 0);
    });
    // Expects exactly one item edited in the constant clip and six entries in the ProRes clip, one
    // per package.
    ASSERT_EQ(edited, 1u + 6u);
    fixtures::LayoutOptions layout;
    layout.constantSize = true;
    layout.timecodeDuration = 1000000;
    // The reference clip is built before `editUnitByteCount` is set. Only the damaged clip built
    // in the table below carries that setting.
    const fixtures::LayoutClip whole = fixtures::buildLayout(layout);
    layout.editUnitByteCount = 1;
    const struct {
        const char* name;
        Bytes good;
        Bytes damaged;
        std::size_t packages;
    } cases[] = {
        {"edit units of one byte", constant, oneByte, 6},
        {"entries at stream offset 0", entries, atZero, 6},
        {"edit units of one byte, a million frames stated", whole.bytes, fixtures::buildLayout(layout).bytes, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::pair<std::string, std::string>>> outputs;
        // The good and damaged clips run in separate folders under the same file name, so their
        // outputs share names and can be compared pair by pair.
        for (const Bytes* clip : {&c.good, &c.damaged}) {
            fixtures::TempDir run;
            const std::string path = run.file("A001C001.mxf");
            fixtures::writeFile(path, *clip);
            const std::string out = run.file("out");
            fs::create_directory(out);
            const ProgramRun ran = runProgram({"-i", path, "-o", out, "-a", "-e"});
            EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
            const auto table = crlfLines(cli_testing::readText(out + "/A001C001.mxf.csv"));
            // Each case states how many content packages its file holds. The table must have that
            // many rows plus the header, whatever the index or header claims.
            EXPECT_EQ(table.size(), c.packages + 1);
            outputs.emplace_back();
            for (const std::string& name : fixtures::sortedFileNames(out))
                outputs.back().emplace_back(name, cli_testing::readText(out + "/" + name));
        }
        ASSERT_EQ(outputs[1].size(), outputs[0].size());
        // Requiring more than one file makes sure the sidecars or sound files are compared too,
        // not only the table.
        EXPECT_GT(outputs[0].size(), 1u);
        for (std::size_t i = 0; i < outputs[0].size(); ++i) {
            EXPECT_EQ(outputs[1][i].first, outputs[0][i].first);
            EXPECT_TRUE(outputs[1][i].second == outputs[0][i].second) << outputs[0][i].first << " differs";
        }
    }
}

// A long clip of another writer starts a body partition with its own index segment about
// every 10 s and puts the last segment in the footer: the whole clip is read.
TEST(MxfConsole, LongClipsOfAnotherWriterAreReadWhole) {
    FERRULE_REQUIRE_TOOL("ffmpeg");
    fixtures::TempDir dir;
    // 11 s is just past one index segment at about 10 s per partition, while 40 s and 400 s span
    // several body partitions.
    for (const int seconds : {11, 40, 400}) {
        SCOPED_TRACE(seconds);
        const std::string clip = dir.file("long" + std::to_string(seconds) + ".mxf");
        std::string text;
        // A gray 32×32 ProRes picture at 25 fps, tagged bt709 throughout, plus one channel of
        // 24-bit PCM at 48 kHz. The previous test shows that a ProRes clip without colour labels
        // yields no table.
        ASSERT_EQ(fixtures::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:size=32x32:rate=25",
                                     "-f", "lavfi", "-i", "sine=sample_rate=48000:duration=" + std::to_string(seconds),
                                     "-t", std::to_string(seconds), "-c:v", "prores", "-profile:v", "3", "-pix_fmt",
                                     "yuv422p10le", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace",
                                     "bt709", "-c:a", "pcm_s24le", "-ac", "1", "-f", "mxf", clip},
                                    text),
                  0)
            << text;
        const std::string out = dir.file("out" + std::to_string(seconds));
        fs::create_directory(out);
        const ProgramRun run = runProgram({"-i", clip, "-o", out, "-a"});
        const std::string log = run.out + run.err;
        EXPECT_EQ(run.exitCode, 0) << log;
        EXPECT_FALSE(contains(log, "index error")) << log;
        const std::string name = fs::path(clip).filename().string();
        // One row per frame at 25 fps plus the header; for 400 s this is 10001 lines.
        EXPECT_EQ(crlfLines(cli_testing::readText(out + "/" + name + ".csv")).size(), 25u * seconds + 1);
        if (fixtures::haveTool("soxi")) {
            ASSERT_EQ(fixtures::runTool({"soxi", "-s", out + "/" + name + ".00.wav"}, text), 0) << text;
            // One channel at 48 kHz gives 48000 samples per second; for 11 s this is 528000.
            EXPECT_EQ(text, std::to_string(48000 * seconds) + "\n");
        }
    }
    if (!fixtures::haveTool("soxi"))
        FERRULE_SKIP_MISSING("soxi is not installed (scripts/install-deps installs it): the WAV lengths are not checked");
}

// Long-GOP clips of another writer close each body partition at a GOP boundary, so their index
// segments hold differing numbers of entries: every frame gets its row, as many as ffprobe
// counts, and the sound comes out as ffmpeg decodes it.
TEST(MxfConsole, LongGopClipsOfAnotherWriterAreReadWhole) {
    FERRULE_REQUIRE_TOOL("ffmpeg");
    FERRULE_REQUIRE_TOOL("ffprobe");
    for (const auto which : {fixtures::FfmpegClip::Mpeg2997Gop15, fixtures::FfmpegClip::Mpeg25Gop12}) {
        const std::string clip = fixtures::ffmpegClip(which);
        SCOPED_TRACE(clip);
        std::size_t pictures = 0;
        // Counts the packets of stream 0 only, which are the pictures; sound packets are not
        // counted.
        for (const auto& p : fixtures::ffprobePackets(clip)) pictures += p.stream == 0 ? 1 : 0;
        ASSERT_EQ(pictures, 599u);
        fixtures::TempDir dir;
        const ProgramRun run = runProgram({"-i", clip, "-o", dir.path(), "-a"});
        const std::string log = run.out + run.err;
        EXPECT_EQ(run.exitCode, 0) << log;
        EXPECT_FALSE(contains(log, "Frames without a header")) << log;
        const std::string name = fs::path(clip).filename().string();
        EXPECT_EQ(crlfLines(cli_testing::readText(dir.file(name + ".csv"))).size(), pictures + 1);

        std::string text;
        const std::string decoded = dir.file("decoded.raw");
        ASSERT_EQ(fixtures::runTool({"ffmpeg", "-v", "error", "-y", "-i", clip, "-map", "0:a:0", "-c:a", "pcm_s24le", "-f",
                                     "s24le", decoded},
                                    text),
                  0)
            << text;
        const Bytes wav = fixtures::readClip(dir.file(name + ".00.wav"));
        const Bytes pcm = fixtures::readClip(decoded);
        ASSERT_GT(wav.size(), 44u);
        // The decoded samples must match the end of the WAV file, and the WAV must be exactly 44
        // bytes longer, so nothing but the header precedes the sound.
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.end() - static_cast<std::ptrdiff_t>(pcm.size())) &&
                    wav.size() == pcm.size() + 44)
            << wav.size() << " bytes of WAV for " << pcm.size() << " bytes of sound";
    }
}

}  // namespace
