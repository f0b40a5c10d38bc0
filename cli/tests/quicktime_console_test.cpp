// The built console program on QuickTime clips, as a user runs it: the CSV table, the key
// line, query, range, pick and debug options, the frame-line and look XML files (checked
// with xmllint where it is installed), a folder of damaged clips beside a good one, and the
// movie parser's -d listing of a movie made by ffmpeg.
#include "cli/tests/csv_text.h"
#include "cli/tests/program_runner.h"

#include "extraction/csv_table.h"
#include "lut/tarvo_look_file.h"
#include "testing/ffmpeg_clips/ffmpeg_clips.h"
#include "testing/quicktime_clip_builder.h"
#include "testing/quicktime_key_builder.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using cli_testing::ProgramRun;
using cli_testing::runProgram;
using cli_testing::splitAt;

const std::string P = "com.kelm.camera.";

using cli_testing::contains;

std::string lookXml() {
    TarvoLookFile look;
    look.setSaturation(1.25);
    look.setSlope(1.1, 1.0, 0.9);
    return look.getXML();
}

fixtures::QtClipSpec clipSpec(uint32_t frames) {
    fixtures::QtClipSpec spec;
    spec.frameCount = frames;
    spec.keys = fixtures::qtEntryKeys(fixtures::kQtLateModel, 3);
    spec.keys.push_back(fixtures::qtTextKey(P + "FramelineXml", "<?xml version=\"1.0\"?>\n<framelines><line n=\"1\"/></framelines>"));
    spec.keys.push_back(fixtures::qtTextKey(P + "LookFileActive", "Warm/../x"));
    spec.keys.push_back(fixtures::qtTextKey(P + "LookFileXml", lookXml()));
    spec.editKvmd = [](uint32_t i, fixtures::KvmdAtomBuilder& k) {
        k.word(12, i + 1);
        k.word(204, 0);
        k.word(208, 1000 + i);
        k.word(232, 10 + i);
    };
    return spec;
}

class QtConsoleRun : public ::testing::Test {
protected:
    void SetUp() override { fixtures::writeFile(clipPath(), fixtures::buildQuicktimeClip(clipSpec(4)).bytes); }
    std::string clipPath() const { return input.file("clip.mov"); }
    ProgramRun extract(std::vector<std::string> options) {
        options.insert(options.begin(), {"-i", clipPath(), "-o", output.path()});
        return runProgram(options);
    }
    std::string csvPath() const { return output.file("clip.mov.csv"); }
    std::vector<std::string> csvLines() const {
        return cli_testing::crlfLines(csvPath());
    }
    static std::string cell(const std::vector<std::string>& lines, std::size_t line, const std::string& name) {
        return cli_testing::cellUnder(lines, line, name);
    }

    fixtures::TempDir input;
    fixtures::TempDir output;
};

TEST_F(QtConsoleRun, TableAndFrameLineFile) {
    const ProgramRun run = extract({"-p", "internal"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const auto lines = csvLines();
    ASSERT_EQ(lines.size(), 5u);
    const auto header = splitAt(lines[0], '\t');
    EXPECT_EQ(header.at(0), "Index");
    EXPECT_EQ(std::count(header.begin(), header.end(), "Generated TC"), 0);
    for (const std::string& line : lines) EXPECT_EQ(splitAt(line, '\t').size(), header.size()) << line;
    EXPECT_TRUE(lines[1].starts_with("       0\t")) << lines[1];
    EXPECT_EQ(cell(lines, 1, "Master TC"), "01:00:00:00");
    EXPECT_EQ(cell(lines, 4, "Master TC"), "01:00:00:03");
    EXPECT_EQ(cell(lines, 1, "Location"), "Loc-1");
    EXPECT_EQ(cell(lines, 4, "Camera Family"), "KELMQZ");
    EXPECT_EQ(cell(lines, 1, "PhotoSites"), "4448x3096");
    EXPECT_NE(cell(lines, 1, "Camera Pan"), cell(lines, 2, "Camera Pan"));
    EXPECT_EQ(cell(lines, 1, "Look Target Color Space"), "--");
    const std::string frameLines = output.file("clip.mov_Frameline.xml");
    EXPECT_TRUE(std::filesystem::exists(frameLines));
    // No look file without -l.
    EXPECT_FALSE(std::filesystem::exists(output.file("clip_Warm_.._x.xml")));
    FERRULE_REQUIRE_TOOL("xmllint");
    EXPECT_EQ(std::system(("xmllint --noout '" + frameLines + "'").c_str()), 0);
}

TEST_F(QtConsoleRun, LookXmlWithLookExportIsWellFormed) {
    const ProgramRun run = extract({"-l"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // The look name becomes one safe file-name component.
    std::vector<std::string> looks;
    for (const auto& entry : std::filesystem::directory_iterator(output.path()))
        if (entry.path().filename().string().starts_with("clip_")) looks.push_back(entry.path().string());
    ASSERT_EQ(looks.size(), 1u) << run.out;
    EXPECT_EQ(std::filesystem::path(looks[0]).parent_path(), std::filesystem::path(output.path()));
    const std::string text = cli_testing::readText(looks[0]);
    EXPECT_TRUE(contains(text, "\r\n"));
    TarvoLookFile back;
    EXPECT_FALSE(back.parseXML(text).isError);
    EXPECT_DOUBLE_EQ(back.getSaturation(), 1.25);
    FERRULE_REQUIRE_TOOL("xmllint");
    for (const std::string& file : {looks[0], output.file("clip.mov_Frameline.xml")})
        EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0) << file;
}

// A look XML key that ends right after a UTF-8 lead byte: the look is refused or written,
// never read past its end (the sanitizers end the program on such a read).
TEST(QtConsole, LookXmlEndingInsideACharacter) {
    fixtures::TempDir output;
    const ProgramRun run =
        runProgram({"-i", FERRULE_SOURCE_DIR "/fuzz/quicktime/inputs/clips/qt_look_xml_utf8_lead_at_end.mov", "-o",
                    output.path(), "-l"});
    EXPECT_NE(run.exitCode, -1) << run.out << run.err;
    EXPECT_FALSE(contains(run.err, "Sanitizer")) << run.err;
}

// One clip name in two folders: the second table takes a copy name, and the clip's other
// outputs take theirs from it, not each its own.
TEST(QtConsole, OutputsOfAClipTakeTheirNamesFromItsTable) {
    fixtures::TempDir input;
    fixtures::TempDir output;
    for (const char* folder : {"a", "b"}) {
        std::filesystem::create_directory(input.file(folder));
        fixtures::writeFile(input.file(std::string(folder) + "/clip.mov"), fixtures::buildQuicktimeClip(clipSpec(2)).bytes);
    }
    const ProgramRun run = runProgram({"-i", input.path(), "-o", output.path(), "-l"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(fixtures::sortedFileNames(output.path()),
              (std::vector<std::string>{"clip copy (1)_Warm_.._x.xml", "clip.mov copy (1).csv",
                                        "clip.mov copy (1)_Frameline.xml", "clip.mov.csv", "clip.mov_Frameline.xml",
                                        "clip_Warm_.._x.xml"}))
        << run.out;
}

TEST_F(QtConsoleRun, KeyLineAndDebugCells) {
    ASSERT_EQ(extract({"-p", "internal", "-k"}).exitCode, 0);
    auto lines = csvLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[1].starts_with("---\t")) << lines[1];
    EXPECT_EQ(cell(lines, 1, "Location"), P + "ProductionInfoLocation");
    EXPECT_EQ(cell(lines, 1, "Camera Family"), P + "CameraModel");
    EXPECT_EQ(cell(lines, 1, "Frame Line 2C V Hint"), P + "FramelineRect2C.VerLength");
    EXPECT_EQ(cell(lines, 1, "Reel"), P + "ReelName");

    std::filesystem::remove(csvPath());
    ASSERT_EQ(extract({"-d"}).exitCode, 0);
    lines = csvLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(cell(lines, 1, "Lens Focal Length").ends_with("]")) << cell(lines, 1, "Lens Focal Length");
    EXPECT_EQ(cell(lines, 1, "Look Target Color Space"), "[--] -- []");
}

TEST_F(QtConsoleRun, RangePickAndQuery) {
    ASSERT_EQ(extract({"-r", "1-2"}).exitCode, 0);
    auto lines = csvLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("       1\t")) << lines[1];
    EXPECT_EQ(cell(lines, 1, "Master TC"), "01:00:00:01");
    EXPECT_EQ(cell(lines, 2, "Master TC"), "01:00:00:02");

    std::filesystem::remove(csvPath());
    ASSERT_EQ(extract({"-p", "basic"}).exitCode, 0);
    lines = csvLines();
    ASSERT_EQ(lines.size(), 5u);
    const std::size_t basicColumns = splitAt(lines[0], '\t').size();
    std::filesystem::remove(csvPath());
    ASSERT_EQ(extract({}).exitCode, 0);
    EXPECT_LT(basicColumns, splitAt(csvLines()[0], '\t').size());

    std::filesystem::remove_all(output.path());
    std::filesystem::create_directory(output.path());
    const ProgramRun query = extract({"-q", "Location,Reel"});
    EXPECT_EQ(query.exitCode, 0) << query.out;
    EXPECT_TRUE(contains(query.out, "Loc-1")) << query.out;
    EXPECT_TRUE(contains(query.out, "A001")) << query.out;
    EXPECT_FALSE(contains(query.out, "Camera Tilt")) << query.out;
    EXPECT_TRUE(std::filesystem::is_empty(output.path()));
}

// A clip whose outputs pass their bound (a long static text in every one of its rows) is
// stopped and leaves no file; the clip beside it keeps its table, and the run fails.
TEST(QtConsole, AClipPastTheOutputBoundIsStoppedAndFailsTheRun) {
    fixtures::TempDir input;
    fixtures::TempDir output;
    fixtures::QtClipSpec spec;
    spec.frameCount = 640;  // 160 MiB of table: past the bound of a clip of this size
    spec.keys.push_back(fixtures::qtTextKey(P + "ProductionInfoLocation", std::string(256 * 1024, 'L')));
    fixtures::writeFile(input.file("long.mov"), fixtures::buildQuicktimeClip(spec).bytes);
    fixtures::writeFile(input.file("short.mov"), fixtures::buildQuicktimeClip(clipSpec(3)).bytes);
    const ProgramRun run = runProgram({"-i", input.path(), "-o", output.path()});
    EXPECT_EQ(run.exitCode, 1) << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 2000));
    EXPECT_TRUE(contains(run.out, "\nStopped " + input.file("long.mov") + " at frame ")) << run.out.size();
    EXPECT_EQ(fixtures::sortedFileNames(output.path()),
              (std::vector<std::string>{"short.mov.csv", "short.mov_Frameline.xml"}));
}

// Every damaged clip of the builder's samples beside a good clip, through the program: the
// good clip's table is what it is alone, each damaged file is named in a level-4 line with
// its reason, and the run fails.
TEST(QtConsole, DamagedClipsBesideAGoodOne) {
    fixtures::TempDir input;
    fixtures::TempDir output;
    const std::vector<uint8_t> good = fixtures::buildQuicktimeClip(clipSpec(3)).bytes;
    fixtures::writeFile(input.file("good.mov"), good);
    const ProgramRun alone = runProgram({"-i", input.file("good.mov"), "-o", output.path()});
    ASSERT_EQ(alone.exitCode, 0) << alone.out;
    const std::string goodTable = cli_testing::readText(output.file("good.mov.csv"));
    std::filesystem::remove(output.file("good.mov.csv"));

    const std::string text = "just some text\n";
    std::vector<uint8_t> random(3000);
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> plain = {
        {"empty.mov", {}},
        {"text.mov", std::vector<uint8_t>(text.begin(), text.end())},
        {"random.mov", random},
        {"moov_only.mov",
         []() {
             std::ifstream in(FERRULE_SOURCE_DIR "/fuzz/quicktime/inputs/clips/qt_moov_only_1.9m_rows.mov",
                              std::ios::binary);
             return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
         }()},
    };
    std::vector<std::string> damaged;
    for (const auto& [name, bytes] : plain) {
        fixtures::writeFile(input.file(name), bytes);
        damaged.push_back(input.file(name));
    }
    std::size_t written = 0;
    for (const auto& sample : fixtures::quicktimeSamples()) {
        // A bounded set of cuts per sample: at a few of its boundaries and in the middle.
        std::vector<std::size_t> cuts = {sample.bytes.size() / 2, sample.bytes.size() - 1};
        for (std::size_t i = 0; i < sample.boundaries.size(); i += std::max<std::size_t>(1, sample.boundaries.size() / 4))
            cuts.push_back(sample.boundaries[i]);
        for (const std::size_t cut : cuts) {
            if (cut == 0 || cut >= sample.bytes.size()) continue;
            std::vector<uint8_t> bytes(sample.bytes.begin(), sample.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            damaged.push_back(input.file("cut_" + std::to_string(written++) + ".mov"));
            fixtures::writeFile(damaged.back(), bytes);
        }
        std::vector<uint8_t> flipped = sample.bytes;
        for (std::size_t at = flipped.size() / 3; at < flipped.size() / 3 + 64 && at < flipped.size(); ++at)
            flipped[at] ^= 0xA5;
        fixtures::writeFile(input.file("flip_" + std::to_string(written++) + ".mov"), flipped);
    }
    const ProgramRun run = runProgram({"-i", input.path(), "-o", output.path()});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_GT(written, 20u);
    EXPECT_TRUE(contains(run.out, "Scanning for QuickTime ...\n")) << run.out;
    EXPECT_EQ(cli_testing::readText(output.file("good.mov.csv")), goodTable);
    // The plain files are refused by the scan; the cut clips there or in the run.
    for (const char* name : {"empty.mov", "text.mov", "random.mov"})
        EXPECT_TRUE(contains(run.out, "Cannot access: " + input.file(name) + ": ")) << name << "\n" << run.out;
    for (const std::string& path : damaged) {
        EXPECT_TRUE(contains(run.out, "Cannot access: " + path + ": ") || contains(run.out, "No frame of " + path) ||
                    contains(run.out, " (" + path + ")\n"))
            << path;
    }
    // A flipped clip may still give frames, but the table holds no more rows than frames.
    for (const auto& entry : std::filesystem::directory_iterator(output.path()))
        EXPECT_LT(std::filesystem::file_size(entry.path()), 100000u) << entry.path();
}

// With -d the movie parser's listing goes out once, however many parser calls the reader
// makes: the one chunk of an ordinary movie is listed in one line.
TEST(QtConsole, DebugListingOfTheMovieParserGoesOutOnce) {
    FERRULE_REQUIRE_TOOL("ffmpeg");
    const std::string clip = fixtures::ffmpegClip(fixtures::FfmpegClip::H264StillMov);
    fixtures::TempDir output;
    const ProgramRun run = runProgram({"-i", clip, "-o", output.path(), "-d"});
    const auto count = [&run](const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = run.out.find(line); at != std::string::npos; at = run.out.find(line, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Chunk offset atom entries: 1\n"), 1u) << run.out;
    EXPECT_EQ(count("-- Final Frame Alignment -- \n"), 1u) << run.out;
}

// A clip whose look XML nests elements deeper than the XML parser may recurse (45,000
// levels ran it out of stack and ended the program) beside a good clip, with -l: the deep
// look is refused, naming the clip and why, and not written, as a damaged one is not, while
// the clip's table and frame-line file are; the good clip's look is written, and the refused
// clip fails the run.
TEST(QtConsole, ALookXmlNestedTooDeepFailsItsClipAndTheRunGoesOn) {
    fixtures::TempDir input;
    fixtures::TempDir output;
    // The nesting starts on the line after the look element's start tag (line 4), inside it.
    std::string deepLook = lookXml();
    std::string nested;
    for (int i = 0; i < 45000; ++i) nested += "<a>";
    for (int i = 0; i < 45000; ++i) nested += "</a>";
    deepLook.insert(deepLook.find('\n', deepLook.find("<kdicam")) + 1, nested + "\n");
    fixtures::QtClipSpec deep = clipSpec(3);
    for (fixtures::QtKey& key : deep.keys)
        if (key.name == P + "LookFileXml") key = fixtures::qtTextKey(P + "LookFileXml", deepLook);
    fixtures::writeFile(input.file("a_deep.mov"), fixtures::buildQuicktimeClip(deep).bytes);
    fixtures::writeFile(input.file("b_good.mov"), fixtures::buildQuicktimeClip(clipSpec(3)).bytes);
    const ProgramRun run = runProgram({"-i", input.path(), "-o", output.path(), "-l"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "Look XML of " + input.file("a_deep.mov") +
                                      " not written: Malformed XML in prepareXmlRoot: Elements nested deeper than 256 "
                                      "levels At line 4, col 766\n"))
        << run.out;
    const std::vector<std::string> written = fixtures::sortedFileNames(output.path());
    for (const char* name : {"a_deep.mov.csv", "a_deep.mov_Frameline.xml", "b_good.mov.csv", "b_good.mov_Frameline.xml",
                             "b_good_Warm_.._x.xml"})
        EXPECT_EQ(std::count(written.begin(), written.end(), name), 1) << name << "\n" << run.out;
    EXPECT_EQ(
        std::count_if(written.begin(), written.end(), [](const std::string& n) { return n.starts_with("a_deep_"); }),
        0);
    EXPECT_EQ(cli_testing::crlfLines(output.file("a_deep.mov.csv")).size(), 4u);
}

}  // namespace
