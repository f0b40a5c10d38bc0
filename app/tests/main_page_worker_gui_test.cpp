// The extraction page's Start against the console program: the same inputs and matching
// options give the same files, every one byte for byte. Over every road at once (a folder of
// camera raw frames with and without looks, DPX of both user-data layouts, OpenEXR, a
// QuickTime clip, a camera raw MXF clip with sound and a ProRes MXF clip from ffmpeg) and a
// single QuickTime file, with each option set the page offers: the defaults; Xmp, Audio and
// CRC on; verbose; Basic; Custom with each demonstration selection file beside the program
// and with a file that lists entries outside the editor's catalogue. Then the paths a user
// meets: a folder named "café" under an ISO-8859-1 locale, a bare frame name as --input, and
// a WAV file that cannot be created, named in the log history. Needs a display.
#include "app/common_radio_button.h"
#include "app/log_history.h"
#include "app/main_page.h"
#include "app/tests/main_window_fixture.h"
#include "cli/console_main.h"
#include "foundation/tests/scoped_env.h"
#include "gui/components/file_system_item.h"
#include "gui/widgets/button.h"
#include "gui/widgets/file_locator.h"
#include "gui/widgets/radio_button.h"
#include "platform/byte_order.h"
#include "testing/demo_clip.h"
#include "testing/dpx_files.h"
#include "testing/exr_files.h"
#include "testing/ffmpeg_clips/ffmpeg_clips.h"
#include "testing/header_builder.h"
#include "testing/locale_guard.h"
#include "testing/look_frames.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/quicktime_clip_builder.h"
#include "testing/quicktime_key_builder.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace main_page_worker_gui_test {

namespace fs = std::filesystem;
using app_test::MainWindowHarness;

// Relative path to contents of every file below a folder.
std::map<std::string, std::string> contentsBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = harness_test::readText(entry.path().string());
    return files;
}

// The files two maps do not share, and those they hold with other bytes, a line each.
std::string differences(const std::map<std::string, std::string>& gui, const std::map<std::string, std::string>& cmd) {
    std::string out;
    for (const auto& [name, bytes] : gui) {
        const auto other = cmd.find(name);
        if (other == cmd.end())
            out += "  only the GUI wrote " + name + "\n";
        else if (other->second != bytes)
            out += "  " + name + " differs\n";
    }
    for (const auto& [name, bytes] : cmd)
        if (!gui.contains(name)) out += "  only the console wrote " + name + "\n";
    return out;
}

// ferrule_cmd's run in this process; what it printed goes to `printed`, out of the test's
// output.
int runConsole(std::vector<std::string> args, std::string& printed) {
    args.insert(args.begin(), "ferrule_cmd");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    testing::internal::CaptureStdout();
    const int rc = consoleMain(static_cast<int>(argv.size()), argv.data());
    std::cout.flush();
    printed = testing::internal::GetCapturedStdout();
    return rc;
}

// The log history's entries since `from`, oldest first, as "level|text".
std::vector<std::string> logSince(size_t from) {
    std::vector<LogEntryRef> all;
    LogHistory::instance().store().copyAll(all);
    std::reverse(all.begin(), all.end());
    std::vector<std::string> lines;
    for (size_t i = from; i < all.size(); ++i) lines.push_back(std::to_string(all[i]->level) + "|" + all[i]->text);
    return lines;
}

bool logged(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

size_t logSize() {
    std::vector<LogEntryRef> all;
    LogHistory::instance().store().copyAll(all);
    return all.size();
}

// Runs frames until the page is idle again (Start enabled, no worker).
bool waitUntilIdle(MainWindowHarness& h) {
    FXR::MainPage& page = *h.window.mainPage();
    return h.runUntil([&] { return page.startButton->isEnabled() && !page.isExtracting(); }, std::chrono::seconds(120));
}

// Start on the page with the input and a new output folder; true when the run ended.
bool startOnThePage(MainWindowHarness& h, const std::string& input, const std::string& output) {
    FXR::MainPage& page = *h.window.mainPage();
    fs::create_directories(output);
    page.inputLocator->setPath(input);
    page.outputLocator->setPath(output);
    page.startExtraction();
    return waitUntilIdle(h);
}

// ---- the inputs ------------------------------------------------------------------------

fixtures::QtClipSpec quickTimeClip(uint32_t frames) {
    fixtures::QtClipSpec spec;
    spec.frameCount = frames;
    spec.keys = fixtures::qtEntryKeys(fixtures::kQtMeldaModel, 3);
    spec.keys.push_back(fixtures::qtLutWithCdlKey(true, "rec1886"));
    spec.keys.push_back(fixtures::qtVideoParamKey(4, 1, 1));
    spec.editKvmd = [](uint32_t i, fixtures::KvmdAtomBuilder& k) {
        k.word(12, i + 1);
        k.word(208, 1000 + i);
        k.word(232, 10 + i);
    };
    return spec;
}

void writeCameraMxf(const std::string& path, uint32_t frames, uint32_t channels) {
    // A camera's header, a dynamic block per frame (its exposure time at block byte 80),
    // checksums to verify and sound.
    fixtures::MxfClipOptions o = fixtures::cameraRawClip(frames, channels);
    o.checksums = true;
    o.clipItems = {{0, fixtures::HeaderBuilder(0xFF).prefix(3).u32(188, 0).toBytes()}};
    o.frameItems = {{17, [](uint32_t f) {
                         std::vector<uint8_t> block(256, 0xFF);
                         platform::storeBE32(block.data() + 80, 1000 + f);
                         return block;
                     }}};
    ASSERT_EQ(fixtures::writeMxfClip(path, o).code, 0);
}

// Every road below one folder, each input small.
void writeEveryRoad(const std::string& root) {
    for (const char* folder : {"raw", "looks", "dpx3", "dpxchunk", "exr", "qt", "mxf", "prores"})
        fs::create_directories(root + "/" + folder);
    fixtures::writeDemoClip(root + "/raw", 3);
    const char* looks[] = {"Warm", "Warm", "Cool"};
    for (int i = 0; i < 3; ++i)
        fixtures::writeFile(root + "/looks/B001C002_000" + std::to_string(i) + ".krf",
                            fixtures::lookRawFrame(fixtures::lookWithRampLut(looks[i])));
    for (int i = 0; i < 2; ++i) {
        fixtures::writeFile(root + "/dpx3/C001C003_000000" + std::to_string(i) + ".dpx",
                            fixtures::lookDpxFrame(fixtures::lookWithRampLut("Day")));
        fixtures::writeFile(
            root + "/dpxchunk/D001C004_000000" + std::to_string(i) + ".dpx",
            fixtures::rendererDpxFrame(fixtures::demoFrameHeader(i), "exposure=0.0\ntint=0\n", "test converter"));
        fixtures::everyMappedExrAttribute().write(root + "/exr/E001C005_000000" + std::to_string(i + 1) + ".exr");
    }
    fixtures::writeFile(root + "/qt/F001C006.mov", fixtures::buildQuicktimeClip(quickTimeClip(3)).bytes);
    writeCameraMxf(root + "/mxf/G001C007.mxf", 3, 2);
    const std::string prores = fixtures::ffmpegClip(fixtures::FfmpegClip::ProRes25);
    std::error_code linked;
    fs::create_hard_link(prores, root + "/prores/H001C008.mxf", linked);
    if (linked) fs::copy_file(prores, root + "/prores/H001C008.mxf");
}

// A browser row of the selection library (a file), as the scanner makes it.
std::unique_ptr<GuiComponents::FileSystemItem> selectionFileRow(FXR::MainWindow& window, const std::string& file) {
    auto row = std::make_unique<GuiComponents::FileSystemItem>(window.fileBrowser());
    row->setType(7);
    row->setPath(fs::path(file).parent_path().string());
    row->setText(fs::path(file).filename().string());
    return row;
}

// An option set of the page and the console's options that match it.
struct OptionSet {
    std::string name;
    std::vector<std::string> console;
    std::function<void(FXR::MainWindow&)> choose;
};

void chooseDefaults(FXR::MainWindow& window) {
    FXR::MainPage& page = *window.mainPage();
    page.allRadio->setChecked(true, true);
    page.customRadio->setChecked(false, true);
    page.basicRadio->setChecked(false, true);
    for (FXR::CommonRadioButton* toggle : {page.xmpToggle.get(), page.audioToggle.get(), page.crcToggle.get()})
        toggle->setChecked(false, false);
    if (page.verbose()) page.toggleVerbose();
}

OptionSet customWith(const std::string& name, const std::string& file) {
    return {name, {"-x", file}, [file](FXR::MainWindow& window) {
                chooseDefaults(window);
                // Dropped from the selection library, as a user chooses it.
                const auto row = selectionFileRow(window, file);
                window.mainPage()->onCustomXmlDropped(row.get());
                window.mainPage()->selectCustomSelection();
            }};
}

class MainPageWorkerGuiTest : public testing::Test {
protected:
    void SetUp() override { env.set("HOME", home.path().c_str()); }

    fixtures::TempDir home;
    fixtures::TempDir work;
    ScopedEnv env;
};

TEST_F(MainPageWorkerGuiTest, StartWritesWhatTheConsoleWritesOnEveryRoadWithEveryOptionSet) {
    FERRULE_REQUIRE_TOOL("ffmpeg");
    const std::string roads = work.file("roads");
    writeEveryRoad(roads);
    const std::string samples = (fs::path(FERRULE_PATH).parent_path() / "CustomXmlSamples").string();
    // Entries and a theme the editor does not list, beside ones it lists.
    const std::string outside = work.file("outside.xml");
    std::ofstream(outside) << "<Selection><MetaDataStripSet>\n"
                              "<MetaDataTheme name=\"Image Content Information\">"
                              "<MetaDataEntry name=\"Look Live Grading Flags\"/><MetaDataEntry name=\"White Balance\"/>"
                              "</MetaDataTheme>\n"
                              "<MetaDataTheme name=\"Clip Information\"><MetaDataEntry name=\"Reel Name\"/>"
                              "</MetaDataTheme>\n"
                              "<MetaDataTheme name=\"Time Code\"/>\n"
                              "<MetaDataTheme name=\"Lens Information\"/>\n"
                              "</MetaDataStripSet></Selection>\n";

    const std::vector<OptionSet> sets = {
        {"defaults", {}, chooseDefaults},
        {"xmp-audio-crc",
         {"-e", "-a", "-c"},
         [](FXR::MainWindow& window) {
             chooseDefaults(window);
             FXR::MainPage& page = *window.mainPage();
             for (FXR::CommonRadioButton* toggle : {page.xmpToggle.get(), page.audioToggle.get(), page.crcToggle.get()})
                 toggle->setChecked(true, false);
         }},
        {"verbose",
         {"-d"},
         [](FXR::MainWindow& window) {
             chooseDefaults(window);
             window.mainPage()->toggleVerbose();
         }},
        // "Basic" is hidden on the page: only the settings file checks it.
        {"basic",
         {"-p", "basic"},
         [](FXR::MainWindow& window) {
             chooseDefaults(window);
             window.mainPage()->allRadio->setChecked(false, true);
             window.mainPage()->basicRadio->setChecked(true, true);
         }},
        customWith("all-metadata", samples + "/AllMetadata.xml"),
        customWith("basic-metadata", samples + "/BasicMetadata.xml"),
        customWith("unwanted-for-melda", samples + "/UnwantedForMelda.xml"),
        customWith("unwanted-for-tarvo-duvo", samples + "/UnwantedForTarvoDuvo.xml"),
        customWith("outside-the-catalogue", outside),
    };
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"roads", roads},
        {"mov", roads + "/qt/F001C006.mov"},
    };

    MainWindowHarness h;
    std::map<std::string, std::map<std::string, std::string>> written;
    for (const OptionSet& set : sets) {
        set.choose(h.window);
        for (const auto& [inputName, input] : inputs) {
            const std::string run = set.name + "-" + inputName;
            const std::string gui = work.file("gui-" + run);
            const std::string cmd = work.file("cmd-" + run);
            ASSERT_TRUE(startOnThePage(h, input, gui)) << run;
            std::vector<std::string> args = {"-i", input, "-o", cmd, "-l"};
            args.insert(args.end(), set.console.begin(), set.console.end());
            fs::create_directories(cmd);
            std::string printed;
            ASSERT_EQ(runConsole(args, printed), 0) << run << ":\n" << printed;
            const auto files = contentsBelow(gui);
            EXPECT_TRUE(files == contentsBelow(cmd)) << run << ":\n" << differences(files, contentsBelow(cmd));
            written[run] = files;
        }
    }

    // Every road wrote its table, the looks their files, and the options changed what was
    // written.
    const auto& roadsDefault = written["defaults-roads"];
    for (const char* file :
         {"A001C003_240315_R2KF.csv", "B001C002_.csv", "C001C003_.csv", "D001C004_.csv", "E001C005_.csv",
          "F001C006.mov.csv", "G001C007.mxf.csv", "H001C008.mxf.csv", "B001C002__Cool.klk",
          "B001C002__Warm_iridas_cube-33-REC-709-false.cube", "C001C003__Day.asc.cdl", "D001C004__RenderSettings.txt"})
        EXPECT_TRUE(roadsDefault.contains(file)) << file;
    EXPECT_TRUE(written["defaults-mov"].contains("F001C006.mov.csv"));
    for (const char* file : {"A001C003_240315_R2KF_2.xmp", "G001C007.mxf.01.wav", "H001C008.mxf.00.wav"})
        EXPECT_TRUE(written["xmp-audio-crc-roads"].contains(file)) << file;
    for (const OptionSet& set : sets) {
        if (set.name == "defaults" || set.name == "all-metadata") continue;
        EXPECT_NE(written[set.name + "-roads"], roadsDefault) << set.name;
    }
}

}  // namespace main_page_worker_gui_test
}  // namespace

namespace {
namespace main_page_worker_gui_test {

constexpr const char* kLatin1Locale = "de_DE.ISO-8859-1";

// A raw and an OpenEXR sequence in a folder whose name is not ASCII, as UTF-8 bytes.
std::string writeCafeFolder(const fixtures::TempDir& work) {
    const std::string folder = work.file("caf\xc3\xa9");
    fs::create_directories(folder);
    fixtures::writeDemoClip(folder, 3);
    for (int i = 1; i <= 2; ++i)
        fixtures::everyMappedExrAttribute().write(folder + "/E001C005_000000" + std::to_string(i) + ".exr");
    return folder;
}

// Started by the test below in a process of its own, whose locale (and with it the code page
// the program converts paths with) is ISO-8859-1 from the start: the program's own start-up
// locale, then Start on the folder named by FERRULE_TEST_CAFE_INPUT into FERRULE_TEST_CAFE_OUTPUT.
TEST_F(MainPageWorkerGuiTest, DISABLED_StartInAProcessOfTheEnvironmentsLocale) {
    const char* input = std::getenv("FERRULE_TEST_CAFE_INPUT");
    const char* output = std::getenv("FERRULE_TEST_CAFE_OUTPUT");
    ASSERT_TRUE(input != nullptr && output != nullptr);
    EXPECT_EQ(FXR::applyUserLocale(), "");
    MainWindowHarness h;
    ASSERT_TRUE(startOnThePage(h, input, output));
    EXPECT_EQ(h.window.mainPage()->progress()->text(), "Extraction finished");
}

TEST_F(MainPageWorkerGuiTest, AFolderNamedCafeUnderAnIso88591LocaleGivesWhatTheConsoleGives) {
    if (!fixtures::localeExists(kLatin1Locale))
        FERRULE_SKIP_MISSING("the locale " << kLatin1Locale << " is missing (scripts/install-deps makes it)");
    const std::string input = writeCafeFolder(work);
    const std::string gui = work.file("gui");
    const std::string cmd = work.file("cmd");
    fs::create_directories(cmd);
    ScopedEnv locale;
    locale.set("LC_ALL", kLatin1Locale);
    locale.set("FERRULE_TEST_CAFE_INPUT", input.c_str());
    locale.set("FERRULE_TEST_CAFE_OUTPUT", gui.c_str());
    // The child runs its one case, whatever shard of this program is running.
    locale.set("GTEST_TOTAL_SHARDS", nullptr);
    locale.set("GTEST_SHARD_INDEX", nullptr);
    std::string out;
    EXPECT_EQ(
        fixtures::runTool({fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
                           "--gtest_filter=MainPageWorkerGuiTest.DISABLED_StartInAProcessOfTheEnvironmentsLocale"},
                          out),
        0)
        << out;
    ASSERT_EQ(fixtures::runTool({FERRULE_CMD_PATH, "-i", input, "-o", cmd, "-l"}, out), 0) << out;
    const auto files = contentsBelow(gui);
    EXPECT_TRUE(files == contentsBelow(cmd)) << differences(files, contentsBelow(cmd));
    // Every frame was read: a table of three rows, and the sidecars.
    const std::string table = files.contains("A001C003_240315_R2KF.csv") ? files.at("A001C003_240315_R2KF.csv") : "";
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4) << table;
    EXPECT_TRUE(files.contains("A001C003_240315_R2KF_0.xmp"));
    EXPECT_TRUE(files.contains("E001C005_.csv"));
}

// ferrule --input with a frame's bare name, started in the clip's folder: the page takes the
// current folder (by its absolute path), and Start writes what the console writes for that
// folder.
TEST_F(MainPageWorkerGuiTest, ABareFrameNameAsInputStandsForTheCurrentFolder) {
    const std::string clip = work.file("clip");
    fs::create_directories(clip);
    fixtures::writeDemoClip(clip, 3);
    const app_test::ScopedCurrentFolder here(clip);
    const std::string frame = std::string(fixtures::kDemoClipBaseName) + ".0000000.krf";

    MainWindowHarness h;
    FXR::MainPage& page = *h.window.mainPage();
    h.window.setInputPath(frame);
    EXPECT_EQ(page.inputLocator->path(), fs::current_path().string());
    const std::string gui = work.file("gui");
    fs::create_directories(gui);
    page.outputLocator->setPath(gui);
    page.startExtraction();
    ASSERT_TRUE(waitUntilIdle(h));
    EXPECT_EQ(page.progress()->text(), "Extraction finished");
    const std::string cmd = work.file("cmd");
    fs::create_directories(cmd);
    // The console takes folders and clips: the folder the page chose.
    std::string printed;
    ASSERT_EQ(runConsole({"-i", ".", "-o", cmd, "-l"}, printed), 0) << printed;
    const auto files = contentsBelow(gui);
    EXPECT_TRUE(files.contains("A001C003_240315_R2KF.csv"));
    EXPECT_TRUE(files == contentsBelow(cmd)) << differences(files, contentsBelow(cmd));
}

// What the readers print for a console user reaches the log history of a GUI run: a camera
// raw MXF clip whose name leaves room for its table but not for its WAV files, with its
// failure at level 4 and, in a verbose run, the MXF library's own lines at level 1; then a
// QuickTime clip of a camera model the reader does not know, at level 3.
TEST_F(MainPageWorkerGuiTest, AWavFileThatCannotBeCreatedIsNamedInTheLogHistory) {
    // 246 + ".mxf.csv" fits a file name of 255 bytes; 246 + ".mxf.00.wav" does not.
    const std::string base(246, 'W');
    const std::string clip = work.file(base + ".mxf");
    writeCameraMxf(clip, 2, 1);
    MainWindowHarness h;
    FXR::MainPage& page = *h.window.mainPage();
    chooseDefaults(h.window);
    page.audioToggle->setChecked(true, false);
    page.toggleVerbose();
    const size_t from = logSize();
    testing::internal::CaptureStdout();
    const bool ended = startOnThePage(h, clip, work.file("out"));
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_EQ(page.progress()->text(), "Extraction finished with errors");
    EXPECT_TRUE(fs::is_regular_file(work.file("out/" + base + ".mxf.csv")));
    const std::vector<std::string> log = logSince(from);
    const std::string wav = work.file("out/" + base + ".mxf.00.wav");
    EXPECT_TRUE(logged(log, "4|could not open .wav file " + wav + " for writing (36/File name too long)"));
    EXPECT_TRUE(logged(log, "4|Failed to write audio channel 1"));
    // Each line the library printed is in the history at the information level.
    size_t libraryLines = 0;
    for (size_t start = 0, end; (end = printed.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = printed.substr(start, end - start);
        if (line.empty()) continue;
        ++libraryLines;
        EXPECT_TRUE(logged(log, "1|" + line)) << line;
    }
    EXPECT_GT(libraryLines, 0u);

    page.toggleVerbose();
    fixtures::QtClipSpec unknown;
    unknown.frameCount = 2;
    unknown.keys = fixtures::qtEntryKeys("KELM NOBODY", 3);
    fixtures::writeFile(work.file("unknown.mov"), fixtures::buildQuicktimeClip(unknown).bytes);
    const size_t before = logSize();
    ASSERT_TRUE(startOnThePage(h, work.file("unknown.mov"), work.file("out")));
    EXPECT_TRUE(logged(logSince(before), "3|unhandled camera type KELM NOBODY"));
}

}  // namespace main_page_worker_gui_test
}  // namespace
