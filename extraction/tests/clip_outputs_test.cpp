// The bound on what a run produces, road by road: a clip whose outputs and log pass its share
// and what is left of the run's base is stopped with one message, leaves none of its files (and
// no other run's), fails the run, and the run's other clips go on; clips under it are left
// alone. The run's clips and log spend one base, which each run has whole again.
#include "extraction/metadata_extractor.h"

#include "extraction/tests/csv_reading.h"
#include "extraction/tests/extractor_spy.h"

#include "foundation/diagnostics.h"
#include "rawheader/image_content.h"
#include "testing/ffmpeg_clips/ffmpeg_clips.h"
#include "testing/frame_files.h"
#include "testing/generic_mxf_file.h"
#include "testing/header_builder.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/quicktime_clip_builder.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {
namespace clip_outputs_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string P = "com.kelm.camera.";

// A QuickTime clip with a frame-line XML and a look XML, whose frames change from frame to frame.
void writeQuickTimeClip(const std::string& path, uint32_t frames) {
    fixtures::QtClipSpec spec;
    spec.frameCount = frames;
    spec.keys.push_back(fixtures::qtTextKey(P + "ReelName", "A001"));
    spec.keys.push_back(fixtures::qtTextKey(P + "FramelineXml", "<framelines>\n<line/>\n</framelines>"));
    spec.keys.push_back(fixtures::qtTextKey(P + "LookFileXml", "<Look><Name>Warm</Name></Look>"));
    spec.editKvmd = [](uint32_t i, fixtures::KvmdAtomBuilder& k) { k.word(12, i + 1).word(208, 1000 + i); };
    fixtures::writeFile(path, fixtures::buildQuicktimeClip(spec).bytes);
}

void writeGenericClip(const std::string& path, std::size_t frames) {
    fixtures::GenericMxfLayout clip;
    clip.xml = fixtures::staticXmlDocument({{"com.kelm.camera.ReelName", "A001"}});
    clip.frames = fixtures::evenlySpacedFrames(4096, 1024, frames);
    fixtures::writeFile(path, fixtures::buildGenericMxfFile(clip));
}

// A camera raw MXF clip whose frames carry a header (target colour space 0, so that sidecars
// are written) and sound channels.
void writeCameraClip(const std::string& path, uint32_t frames, uint32_t channels) {
    fixtures::MxfClipOptions o;
    o.preset.channels = channels;
    o.frames = frames;
    o.clipItems = {{0, fixtures::HeaderBuilder(0xFF).prefix(3).u32(188, 0).toBytes()}};
    o.frameItems = {{17, [](uint32_t f) {
                         Bytes block(256, 0xFF);
                         for (int i = 0; i < 4; ++i) block[80 + i] = static_cast<uint8_t>((1000 + f) >> (24 - 8 * i));
                         return block;
                     }}};
    ASSERT_EQ(fixtures::writeMxfClip(path, o).code, 0) << path;
}

// Camera raw frames of one sequence, each with a header that sidecars can be written from.
void writeRawSequence(const std::string& folder, uint32_t frames) {
    fs::create_directories(folder);
    const KelmrawHeader header =
        fixtures::HeaderBuilder(0xFF).prefix(3).u32(kTargetColorSpaceOffset, 2).u32(kImageOrientationOffset, 0).header();
    for (uint32_t n = 0; n < frames; ++n)
        fixtures::writeFile(folder + "/A001_" + std::to_string(1000 + n) + ".krf", fixtures::rawFrameFile(header));
}

// A QuickTime clip whose static text, `length` bytes, is repeated in each of its rows: its
// outputs are many times its bytes.
void writeStaticTextClip(const std::string& path, uint32_t frames, std::size_t length) {
    fixtures::QtClipSpec spec;
    spec.frameCount = frames;
    spec.keys.push_back(fixtures::qtTextKey(P + "ProductionInfoLocation", std::string(length, 'L')));
    fixtures::writeFile(path, fixtures::buildQuicktimeClip(spec).bytes);
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

uint64_t bytesIn(const std::string& folder) {
    uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) bytes += entry.file_size();
    return bytes;
}

// One run of the input into `out`: what it logged and wrote (every file, and the log).
struct RunResult {
    std::vector<std::pair<uint32_t, std::string>> messages;
    std::size_t runStarted = 0;  // the messages logged before run() began (the scan's)
    // What readers printed (on standard error), each with the number of messages before it.
    std::vector<std::pair<std::size_t, std::string>> printed;
    std::vector<std::string> stops;  // the stop messages
    uint32_t failedInputs = 0;
    uint64_t produced = 0;
    std::vector<std::string> files;
    std::size_t tablesAnnounced = 0;
};

RunResult runInto(const std::string& input, const std::string& out, const std::function<void(MetaDataExtractor&)>& configure) {
    fs::create_directories(out);
    ExtractorSpy e;
    e.setOutputDirectory(out);
    configure(e);
    RunResult run;
    e.runStartedSignal.connect([&] { run.runStarted = e.messages.size(); });
    {
        const foundation::ScopedDiagnosticSink printed(
            [&](int32_t, const std::string& text) { run.printed.emplace_back(e.messages.size(), text); });
        e.scanAndRun(input);
    }
    run.messages = e.messages;
    for (const auto& [level, text] : e.messages) {
        run.produced += text.size();
        if (text.rfind("Stopped ", 0) == 0) {
            EXPECT_EQ(level, 4u) << text;
            run.stops.push_back(text);
        }
    }
    run.produced += bytesIn(out);
    run.failedInputs = e.failedInputCount();
    run.files = fixtures::sortedFileNames(out);
    run.tablesAnnounced = e.written.size();
    return run;
}

// The frame a stop message names ("Stopped <clip> at frame <n>: ...").
int64_t stoppedFrame(const std::string& message) {
    const std::size_t at = message.find(" at frame ");
    if (at == std::string::npos) return -1;
    return std::stoll(message.substr(at + 10));
}

// The figures of a stop message's bound: "past the bound of <bound> bytes (<left> left of the
// run's base + <perByte> x its <clipBytes> bytes)".
struct BoundFigures {
    uint64_t bound = 0;
    uint64_t left = 0;
    uint64_t perByte = 0;
    uint64_t clipBytes = 0;
};

std::optional<BoundFigures> boundFigures(const std::string& message) {
    static const std::regex figures(
        R"(, past the bound of (\d+) bytes \((\d+) left of the run's base \+ (\d+) x its (\d+) bytes\); )");
    std::smatch match;
    if (!std::regex_search(message, match, figures)) return std::nullopt;
    return BoundFigures{std::stoull(match[1]), std::stoull(match[2]), std::stoull(match[3]), std::stoull(match[4])};
}

// The bytes of the first `count` messages of a run and of what readers printed before them.
uint64_t loggedBytes(const RunResult& run, std::size_t count) {
    uint64_t bytes = 0;
    for (std::size_t i = 0; i < count && i < run.messages.size(); ++i) bytes += run.messages[i].second.size();
    for (const auto& [before, text] : run.printed)
        if (before < count) bytes += text.size();
    return bytes;
}

struct Road {
    const char* what;
    // Writes the clip below `in` and returns what the run is given; `clip` receives the name
    // the stop message gives it.
    std::function<std::string(const std::string& in, std::string& clip)> write;
    std::function<void(MetaDataExtractor&)> configure;
    int64_t frames;          // the frames the run goes through
    bool stopsInItsFrames;   // half of what it produces lies within its frames (else after them)
    std::size_t runLines;    // the lines run() logs before the clip begins
};

std::vector<Road> roads() {
    const auto nothing = [](MetaDataExtractor&) {};
    return {
        {"QuickTime with its look XML and frame lines",
         [](const std::string& in, std::string& clip) {
             clip = in + "/clip.mov";
             writeQuickTimeClip(clip, 40);
             return clip;
         },
         [](MetaDataExtractor& e) { e.setLookExport(true); }, 40, true, 2},
        {"generic MXF",
         [](const std::string& in, std::string& clip) {
             clip = in + "/generic.mxf";
             writeGenericClip(clip, 40);
             return clip;
         },
         nothing, 39, true, 2},
        {"camera raw MXF with sidecars per frame",
         [](const std::string& in, std::string& clip) {
             clip = in + "/camera.mxf";
             writeCameraClip(clip, 40, 0);
             return clip;
         },
         [](MetaDataExtractor& e) {
             e.setXmpExport(true);
             e.setXmpFirstFrameOnly(false);
         },
         40, true, 0},
        {"camera raw MXF stopped in its sound files",
         [](const std::string& in, std::string& clip) {
             clip = in + "/sound.mxf";
             writeCameraClip(clip, 40, 2);
             return clip;
         },
         [](MetaDataExtractor& e) { e.setAudioExport(true); }, 40, false, 0},
        {"raw frame sequence with sidecars per frame",
         [](const std::string& in, std::string& clip) {
             writeRawSequence(in + "/seq", 30);
             clip = in + "/seq/A001_";
             return in;
         },
         [](MetaDataExtractor& e) {
             e.setXmpExport(true);
             e.setXmpFirstFrameOnly(false);
         },
         30, true, 0},
    };
}

// Each road's clip as it is (the bound holds it), then with a base of half what the run
// produced: stopped with one message that gives its bound as what the run's log before it left
// of the base, none of its files left.
TEST(ClipOutputBound, EachRoadStopsAClipPastTheBoundAndLeavesNoFile) {
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.what);
        fixtures::RunFolders f;
        std::string clip;
        const std::string input = road.write(f.in, clip);
        const RunResult whole = runInto(input, f.out + "/whole", road.configure);
        EXPECT_TRUE(whole.stops.empty()) << whole.stops.front();
        EXPECT_EQ(whole.failedInputs, 0u);
        EXPECT_FALSE(whole.files.empty());

        const uint64_t bound = whole.produced / 2;
        const RunResult stopped = runInto(input, f.out + "/stopped", [&](MetaDataExtractor& e) {
            road.configure(e);
            e.setClipOutputBound(bound, 0);
        });
        ASSERT_EQ(stopped.stops.size(), 1u);
        const std::string& stop = stopped.stops.front();
        EXPECT_EQ(stop.rfind("Stopped " + clip, 0), 0u) << stop;
        const std::optional<BoundFigures> figures = boundFigures(stop);
        ASSERT_TRUE(figures) << stop;
        EXPECT_EQ(figures->left, bound - loggedBytes(stopped, stopped.runStarted + road.runLines)) << stop;
        EXPECT_EQ(figures->bound, figures->left) << stop;
        EXPECT_NE(stop.find("; the files it wrote in this run were removed.\n"), std::string::npos) << stop;
        const int64_t frame = stoppedFrame(stop);
        if (road.stopsInItsFrames) {
            EXPECT_GT(frame, 0) << stop;
            EXPECT_LT(frame, road.frames - 1) << stop;
        } else {
            EXPECT_EQ(frame, road.frames - 1) << stop;
        }
        EXPECT_EQ(stopped.failedInputs, 1u);
        EXPECT_TRUE(stopped.files.empty()) << stopped.files.front();
        EXPECT_EQ(stopped.tablesAnnounced, 0u);
        // Nothing after the stop belongs to the clip.
        EXPECT_EQ(stopped.messages.back().second, stop);
    }
}

// A clip of another writer (ffmpeg's ProRes, with its sound and a sidecar per frame) keeps
// everything under the bound.
TEST(ClipOutputBound, AClipOfAnotherWriterStaysUnderIt) {
    FERRULE_REQUIRE_TOOL("ffmpeg");
    const std::string clip = fixtures::ffmpegClip(fixtures::FfmpegClip::ProRes25);
    fixtures::TempDir dir;
    const RunResult run = runInto(clip, dir.file("out"), [](MetaDataExtractor& e) {
        e.setAudioExport(true);
        e.setXmpExport(true);
        e.setXmpFirstFrameOnly(false);
        e.setLookExport(true);
    });
    EXPECT_TRUE(run.stops.empty()) << run.stops.front();
    EXPECT_EQ(run.failedInputs, 0u);
    const std::string name = fs::path(clip).filename().string();
    EXPECT_EQ(run.files, (std::vector<std::string>{name + ".00.wav", name + ".csv"}));
}

// Of two clips, the one past the bound is stopped and the other written whole, whichever
// comes first; the single clip's table is announced only when it stays.
TEST(ClipOutputBound, TheRunsOtherClipsGoOn) {
    fixtures::RunFolders f;
    fs::create_directories(f.in + "/small");
    fs::create_directories(f.in + "/large");
    writeQuickTimeClip(f.in + "/small/a.mov", 2);
    writeQuickTimeClip(f.in + "/large/b.mov", 60);
    const auto plain = [](MetaDataExtractor&) {};
    const RunResult small = runInto(f.in + "/small/a.mov", f.out + "/small", plain);
    const RunResult large = runInto(f.in + "/large/b.mov", f.out + "/large", plain);
    EXPECT_EQ(small.tablesAnnounced, 1u);
    const uint64_t bound = large.produced / 2;
    ASSERT_LT(small.produced, bound);

    fs::copy_file(f.in + "/small/a.mov", f.in + "/c.mov");
    fs::copy_file(f.in + "/large/b.mov", f.in + "/b.mov");
    fs::copy_file(f.in + "/small/a.mov", f.in + "/a.mov");
    fs::remove_all(f.in + "/small");
    fs::remove_all(f.in + "/large");
    const RunResult both = runInto(f.in, f.out + "/both", [&](MetaDataExtractor& e) { e.setClipOutputBound(bound, 0); });
    ASSERT_EQ(both.stops.size(), 1u);
    EXPECT_EQ(both.stops.front().rfind("Stopped " + f.in + "/b.mov at frame ", 0), 0u) << both.stops.front();
    EXPECT_EQ(both.failedInputs, 1u);
    EXPECT_EQ(both.files, (std::vector<std::string>{"a.mov.csv", "a.mov_Frameline.xml", "c.mov.csv",
                                                    "c.mov_Frameline.xml"}));

    const RunResult single = runInto(f.in + "/b.mov", f.out + "/single", [&](MetaDataExtractor& e) { e.setClipOutputBound(bound, 0); });
    EXPECT_EQ(single.tablesAnnounced, 0u);
    EXPECT_TRUE(single.files.empty());
}

// A clip past its bound is stopped at its next frame or output; what it logs until then (the
// debug listing of its frame index, its frame's lines) is not shown, nor the message that
// passed the bound: nothing follows the last line within the bound but the stop.
TEST(ClipOutputBound, NothingTheClipLogsPastTheBoundIsShown) {
    fixtures::RunFolders f;
    const std::string clip = f.in + "/clip.mov";
    fs::create_directories(f.in);
    writeQuickTimeClip(clip, 400);
    // The clip's own lines: those after the run names it, up to the end of its first frame.
    const auto clipLines = [&](const RunResult& run) {
        std::vector<std::string> lines;
        bool in = false;
        for (const auto& [level, text] : run.messages) {
            if (in && text.rfind("Stopped ", 0) == 0) break;
            if (in) lines.push_back(text);
            if (text == clip + "\n") in = true;
        }
        return lines;
    };
    const RunResult whole = runInto(clip, f.out + "/whole", [](MetaDataExtractor& e) { e.setDebug(true); });
    ASSERT_TRUE(whole.stops.empty()) << whole.stops.front();
    const std::vector<std::string> all = clipLines(whole);
    uint64_t listing = 0;
    for (const std::string& text : all) {
        if (text.rfind("Preparing range", 0) == 0) break;
        listing += text.size();
    }

    const uint64_t base = listing / 2;
    const RunResult stopped = runInto(clip, f.out + "/stopped", [&](MetaDataExtractor& e) {
        e.setDebug(true);
        e.setClipOutputBound(base, 0);
    });
    ASSERT_EQ(stopped.stops.size(), 1u);
    EXPECT_EQ(stopped.stops.front().rfind("Stopped " + clip + " at frame 0: ", 0), 0u) << stopped.stops.front();
    EXPECT_TRUE(stopped.files.empty()) << stopped.files.front();
    // The clip's bound is what the run's lines before it (up to the one naming it) left of the base.
    std::size_t named = 0;
    while (named < stopped.messages.size() && stopped.messages[named].second != clip + "\n") ++named;
    const uint64_t before = loggedBytes(stopped, named + 1);
    ASSERT_LT(before, base);
    const uint64_t bound = base - before;
    const std::optional<BoundFigures> figures = boundFigures(stopped.stops.front());
    ASSERT_TRUE(figures) << stopped.stops.front();
    EXPECT_EQ(figures->bound, bound) << stopped.stops.front();
    // The clip's lines are shown up to the one that would take it past its bound.
    const std::vector<std::string> shown = clipLines(stopped);
    ASSERT_LT(shown.size(), all.size());
    uint64_t bytes = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i], all[i]) << i;
        bytes += shown[i].size();
    }
    EXPECT_LE(bytes, bound);
    EXPECT_GT(bytes + all[shown.size()].size(), bound);
}

// A folder of copies of one clip under a lowered base: the run spends the base once, by its log
// outside the clips and by what each clip leaves beyond its share (the bytes per clip byte). The
// first clips end within it and keep their files; the later ones are stopped, each with the
// bound it had: what was left of the base when it began, and its share.
TEST(ClipOutputBound, TheClipsOfARunShareOneBase) {
    struct Case {
        const char* what;
        uint64_t perByte;
    };
    for (const Case& c : {Case{"no shares", 0}, Case{"a share of 2 bytes per clip byte", 2}}) {
        SCOPED_TRACE(c.what);
        fixtures::RunFolders f;
        fs::create_directories(f.in);
        const std::vector<std::string> names = {"a.mov", "b.mov", "c.mov", "d.mov"};
        writeStaticTextClip(f.in + "/a.mov", 40, 8000);
        const uint64_t clipBytes = fs::file_size(f.in + "/a.mov");
        const uint64_t share = c.perByte * clipBytes;
        const RunResult alone = runInto(f.in + "/a.mov", f.out + "/alone", [](MetaDataExtractor&) {});
        ASSERT_GT(alone.produced, 2 * share);
        for (std::size_t i = 1; i < names.size(); ++i) fs::copy_file(f.in + "/a.mov", f.in + "/" + names[i]);
        // Room for two clips beyond their shares, not three.
        const uint64_t base = (alone.produced - share) * 5 / 2;
        const std::string out = f.out + "/run";
        fs::create_directories(out);
        ExtractorSpy e;
        e.setOutputDirectory(out);
        e.setClipOutputBound(base, c.perByte);
        // Everything the run showed, in order: its messages and what readers printed.
        std::vector<std::string> shown;
        e.logSignal.connect([&](uint32_t, const std::string& text) { shown.push_back(text); });
        {
            const foundation::ScopedDiagnosticSink printed(
                [&](int32_t, const std::string& text) { shown.push_back(text); });
            e.scanAndRun(f.in);
        }
        const std::vector<std::string> files = fixtures::sortedFileNames(out);

        // The run's own lines, the clips' lines and files, in the order the run took the clips;
        // the bound each stopped clip was given against what the run spent before it.
        uint64_t spent = 0;
        std::string clip;    // the clip under way ("" outside the clips)
        uint64_t lines = 0;  // its lines so far
        std::vector<std::string> order;
        std::vector<std::string> stopped;
        const auto settle = [&](uint64_t stays) { spent += stays > share ? stays - share : 0; };
        const auto filesOf = [&](const std::string& name) {
            uint64_t bytes = 0;
            for (const std::string& file : files)
                if (file.rfind(name + ".", 0) == 0 || file.rfind(name + "_", 0) == 0)
                    bytes += fs::file_size(out + "/" + file);
            return bytes;
        };
        for (const std::string& text : shown) {
            const auto named = std::find_if(names.begin(), names.end(),
                                            [&](const std::string& name) { return text == f.in + "/" + name + "\n"; });
            if (named != names.end()) {
                if (!clip.empty()) settle(lines + filesOf(clip));
                clip = *named;
                order.push_back(clip);
                lines = 0;
                spent += text.size();
            } else if (text.rfind("Stopped ", 0) == 0) {
                ASSERT_FALSE(clip.empty()) << text;
                EXPECT_EQ(text.rfind("Stopped " + f.in + "/" + clip + " at frame ", 0), 0u) << text;
                const std::optional<BoundFigures> figures = boundFigures(text);
                ASSERT_TRUE(figures) << text;
                EXPECT_EQ(figures->left, base > spent ? base - spent : 0) << text;
                EXPECT_EQ(figures->perByte, c.perByte) << text;
                EXPECT_EQ(figures->clipBytes, clipBytes) << text;
                EXPECT_EQ(figures->bound, figures->left + share) << text;
                settle(lines + text.size());
                stopped.push_back(clip);
                clip.clear();
            } else if (clip.empty()) {
                spent += text.size();
            } else {
                lines += text.size();
            }
        }
        ASSERT_EQ(order.size(), names.size());
        EXPECT_EQ(stopped, (std::vector<std::string>{order[2], order[3]}));
        EXPECT_EQ(e.failedInputCount(), 2u);
        std::vector<std::string> kept = {order[0] + ".csv", order[1] + ".csv"};
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(files, kept);
    }
}

// The base is the run's: a second run of the same extractor has it whole again.
TEST(ClipOutputBound, EachRunOfAnExtractorHasTheWholeBase) {
    fixtures::RunFolders f;
    fs::create_directories(f.in);
    const std::string clip = f.in + "/a.mov";
    writeStaticTextClip(clip, 40, 2000);
    const RunResult alone = runInto(clip, f.out + "/alone", [](MetaDataExtractor&) {});
    ExtractorSpy e;
    // Room for one run of the clip, not two.
    e.setClipOutputBound(alone.produced * 3 / 2, 0);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const std::string out = f.out + "/run" + std::to_string(run);
        fs::create_directories(out);
        e.setOutputDirectory(out);
        const std::size_t from = e.messages.size();
        e.scanAndRun(clip);
        for (std::size_t i = from; i < e.messages.size(); ++i)
            EXPECT_NE(e.messages[i].second.rfind("Stopped ", 0), 0u) << e.messages[i].second;
        EXPECT_EQ(e.failedInputCount(), 0u);
        EXPECT_EQ(fixtures::sortedFileNames(out), (std::vector<std::string>{"a.mov.csv"}));
    }
}

// The engine as a run that writes into the same folder sees it: when the stopped clip's sound
// writer says it failed (having removed its unfinished file), the other run takes the sound
// file's free name, and puts a file of its own where the clip's finished table was.
class AnotherRunInTheFolder : public ExtractorSpy {
public:
    explicit AnotherRunInTheFolder(std::string base) : base_(std::move(base)) {}
    void log(int32_t level, const std::string& text) override {
        const std::string failed = "Failed to write audio channel ";
        if (text.rfind(failed, 0) == 0 && sound.empty()) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%02d.wav", std::stoi(text.substr(failed.size())) - 1);
            sound = base_ + suffix;
            soundWasFree = !fs::exists(sound);
            fixtures::writeFile(sound, bytesOf("the other run's sound"));
            tableWasThere = fs::exists(base_ + ".csv");
            fixtures::writeFile(base_ + ".other", bytesOf("the other run's table"));
            fs::rename(base_ + ".other", base_ + ".csv");
        }
        ExtractorSpy::log(level, text);
    }
    std::string sound;  // the sound file's name, once taken
    bool soundWasFree = false;
    bool tableWasThere = false;

private:
    std::string base_;
};

// A stopped clip's files are removed once, each while its name is still the file the clip made:
// the sound file that its writer removed is not removed again (its name is another run's file by
// then), nor is a table whose name came to hold another file.
TEST(ClipOutputBound, AStoppedClipRemovesOnlyTheFilesItMade) {
    fixtures::RunFolders f;
    fs::create_directories(f.in);
    const std::string clip = f.in + "/sound.mxf";
    writeCameraClip(clip, 40, 2);
    const auto sound = [](MetaDataExtractor& e) { e.setAudioExport(true); };
    const RunResult whole = runInto(clip, f.out + "/whole", sound);
    ASSERT_TRUE(whole.stops.empty()) << whole.stops.front();

    const std::string out = f.out + "/stopped";
    fs::create_directories(out);
    AnotherRunInTheFolder e(out + "/sound.mxf");
    e.setOutputDirectory(out);
    sound(e);
    e.setClipOutputBound(whole.produced / 2, 0);
    e.scanAndRun(clip);
    ASSERT_FALSE(e.sound.empty()) << e.joined(4);
    EXPECT_TRUE(e.soundWasFree);
    EXPECT_TRUE(e.tableWasThere);
    EXPECT_EQ(e.texts(4).back().rfind("Stopped " + clip + " at frame ", 0), 0u) << e.texts(4).back();
    EXPECT_EQ(e.failedInputCount(), 1u);
    EXPECT_EQ(fixtures::sortedFileNames(out),
              (std::vector<std::string>{fs::path(e.sound).filename().string(), "sound.mxf.csv"}));
    EXPECT_EQ(readText(e.sound), "the other run's sound");
    EXPECT_EQ(readText(out + "/sound.mxf.csv"), "the other run's table");
}

}  // namespace clip_outputs_test
}  // namespace
