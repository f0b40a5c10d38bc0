// End-to-end tests: they run the built console program and read what it prints and writes
// (one, which must run as an ordinary user, calls the console's main in a child process).
#include "cli/tests/csv_text.h"
#include "cli/tests/program_runner.h"

#include "testing/demo_clip.h"
#include "testing/other_user.h"
#include "testing/temp_dir.h"

#include "cli/console_main.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using cli_testing::ProgramRun;
using cli_testing::runProgram;

// If the text is shorter than the prefix, compare() sees a shorter string and returns nonzero, so
// the result is false. An empty prefix always matches.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

using cli_testing::contains;

const std::string kColorSpaceListing =
    "--- COLORSPACE options ---\n"
    "\tP3-D60 P3-D65 P3-DCI REC-2020 REC-2100-HLG REC-2100-PQ REC-709 \n";
const std::string kLutFormatHeading = "--- LUT format NAME, EXTENSION and MESHPOINTS options --- \n";

const std::string kBadSeparator = "Error: Invalid separator: a double quote, CR or LF cannot separate CSV cells.\n";

// Holds the arguments, the expected exit code, the expected start of standard output and the whole
// of standard error.
struct OptionErrorCase {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // what standard output starts with
    std::string err;  // the whole of standard error
};

// Option errors and the texts printed instead of a run; none of these needs an input.
TEST(ConsoleMain, ChecksOptionsInOrderWithTheirTextsAndExitCodes) {
    const std::string parseError = "Error: Command line processing error: ";
    // Order matters within a case. A malformed --lutformat fails even with --help in front of it.
    // A valid --lutformat followed by -v still prints the version and exits 0. Only the metadata
    // version error goes to standard error. The separator cases stop before the input "." is ever
    // read.
    const OptionErrorCase cases[] = {
        {{"-v"}, 0, "Version 4.4.0.0 \n", ""},
        {{"--vers"}, 0, "Version 4.4.0.0 \n", ""},
        {{"--bogus"}, 1, parseError + "unrecognised option '--bogus'\n", ""},
        {{"-i", "a", "--input=b"}, 1, parseError + "option '--input' cannot be specified more than once\n", ""},
        {{"-m", "x"}, 1, parseError + "the argument ('x') for option '--mdvers' is invalid\n", ""},
        {{"--l"}, 1, parseError + "option '--l' is ambiguous and matches '--look', and '--lutformat'\n", ""},
        {{"--lutformat"}, 1, parseError + "the required argument for option '--lutformat' is missing\n", ""},
        {{"--help", "--lutformat", "Iridas", "33"}, 1, "Error: Wrong Lut Export File Format Pattern .\n", ""},
        {{"--lutformat", "AutoDesk Lustre", "33", "REC-709", "false"}, 1,
         "error: unknown LUT format `AutoDesk Lustre' requested\n" + kLutFormatHeading, ""},
        {{"--lutformat", "Iridas", "33", "rec-709", "true", "-h"}, 1,
         "error: unknown LUT color space `rec-709' requested\n" + kColorSpaceListing, ""},
        {{"--lutformat", "Iridas", "many", "REC-709", "true"}, 1, "Error: Wrong Lut Export File Format Pattern .\n", ""},
        {{"--lutformat", "Iridas", "33", "REC-709", "yes"}, 1, "Error: Wrong Lut Export File Format Pattern .\n", ""},
        {{"--lutformat", "Iridas", "33", "REC-709", "true", "-v"}, 0, "Version 4.4.0.0 \n", ""},
        {{"--audiotrack", "4", "33", "0"}, 1,
         "Error: Audio track number 33 is bigger than the maximum allowed number of audio tracks (32)\n", ""},
        {{"--audiotrack=0", "--audiotrack=-2"}, 1,
         "Error: Audio track number 0 is invalid (audio track numberering starts with 1).\n", ""},
        {{"-m", "0", "--audiotrack", "3"}, 1, "", "Error: Invalid dynamic metadata version 0 [-1,1,2,3]\n"},
        {{"-m4"}, 1, "", "Error: Invalid dynamic metadata version 4 [-1,1,2,3]\n"},
        {{"-m", "2"}, 1, "Error: Missing input directory.\n", ""},
        {{"-p", "basic", "-akl"}, 1, "Error: Missing input directory.\n", ""},
        {{"-q", " list"}, 1, "Error: Missing input directory.\n", ""},
        // Separators that would make a table nobody can read back, refused before any work.
        {{"-s", "\"", "-i", "."}, 1, kBadSeparator, ""},
        {{"-s", "\r", "-i", "."}, 1, kBadSeparator, ""},
        {{"-s", "\n;", "-i", "."}, 1, kBadSeparator, ""},
    };
    for (const OptionErrorCase& c : cases) {
        const ProgramRun run = runProgram(c.args);
        // The label shows at most the first two arguments.
        const std::string shown = c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.out << run.err;
        EXPECT_TRUE(startsWith(run.out, c.out)) << shown << "\n" << run.out;
        // startsWith passes for any output when the prefix is empty, so the empty case needs full
        // equality. The separator error must also be the whole output.
        if (c.out.empty() || c.out == kBadSeparator) {
            EXPECT_EQ(run.out, c.out) << shown;
        }
        EXPECT_EQ(run.err, c.err) << shown;
    }
}

TEST(ConsoleMain, HelpComesBeforeVersionAndEndsWithAnEmptyLine) {
    // Help wins over version whether the two come as separate options or combined as "-vh". "--he"
    // is taken as a unique prefix of --help, whereas "--l" above is ambiguous.
    for (const auto& args : {std::vector<std::string>{"-h", "-v"}, {"-vh"}, {"--he"}}) {
        const ProgramRun run = runProgram(args);
        EXPECT_EQ(run.exitCode, 0);
        // The first help line begins with the path the program ran as, FERRULE_CMD_PATH, followed
        // by ": Exporting ...".
        EXPECT_TRUE(startsWith(run.out, std::string(FERRULE_CMD_PATH) +
                                            ": Exporting metadata from KELMRAW, DPX, Quicktime, "
                                            "OpenEXR, and MXF\nOptions:\n"))
            << run.out;
        EXPECT_TRUE(contains(run.out, "\n\n" + kColorSpaceListing + "\n--- WITHCDL options ---\n"));
        EXPECT_TRUE(contains(run.out, "\n\n" + kLutFormatHeading));
        EXPECT_TRUE(contains(run.out, "                   Iridas  (.cube)  16 17 32 33 64 65\n"));
        EXPECT_TRUE(run.out.ends_with("\ttrue false\n\n"));
    }
}

// The item list needs no input, and no later check (audio tracks, metadata version) applies.
TEST(ConsoleMain, QueryListPrintsTheItemList) {
    // "LiSt" is matched without regard to case. The invalid "-m 0" and audio track 40 go
    // unreported: exit 0 and nothing on standard error. The public list shows no internal themes
    // or entries.
    const ProgramRun publicList = runProgram({"-q", "LiSt", "-m", "0", "--audiotrack", "40"});
    EXPECT_EQ(publicList.exitCode, 0);
    EXPECT_EQ(publicList.err, "");
    EXPECT_TRUE(startsWith(publicList.out, "\n Clip Information:\n")) << publicList.out;
    EXPECT_TRUE(contains(publicList.out, "\n    Reel\n"));
    EXPECT_FALSE(contains(publicList.out, "Valid ClipInformation"));
    EXPECT_FALSE(contains(publicList.out, " Root Information:"));
    EXPECT_TRUE(publicList.out.ends_with("\n\n"));

    // The "--query=list" form combined with "-p INTERNAL" adds the internal entries and the Root
    // Information and Time Code themes.
    const ProgramRun internalList = runProgram({"--query=list", "-p", "INTERNAL"});
    EXPECT_EQ(internalList.exitCode, 0);
    EXPECT_TRUE(contains(internalList.out, "\n    Valid ClipInformation\n"));
    EXPECT_TRUE(contains(internalList.out, "\n Root Information:\n"));
    EXPECT_TRUE(contains(internalList.out, "\n Time Code:\n    Generated TC\n    Recording Flags\n\n"));
}

// True when the parts occur in the text in this order.
bool containsInOrder(const std::string& text, const std::vector<std::string>& parts) {
    // Each search starts just past the end of the previous match, so parts cannot overlap: "ab"
    // does not contain {"a", "a"} in order. An empty list of parts is true.
    std::size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return false;
        at += part.size();
    }
    return true;
}

// Messages logged before the scan: the primary set chosen by -p and the frame range. A
// range error is the last thing printed.
TEST(ConsoleMain, LogsThePickAndTheRangeBeforeTheScan) {
    // The input is an empty temporary folder, so what is checked is what the program logs before
    // and instead of the scan.
    fixtures::TempDir input;
    const std::string ascending = "Error: Frame index range must be given in ascending order.\n";
    const std::string syntax = "Error: Frame index range syntax error\n";
    // Range errors exit with 255, not 1. "-p foo" logs no Displaying line yet exits 0. " 5 - 17 "
    // is accepted with its spaces and logged as "5-17". An upper bound one past the largest 32-bit
    // signed int is reported as a syntax error.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> inOrder;
        std::vector<std::string> absent;
    } cases[] = {
        {{}, 0, {"Displaying all metadata\n", "Preparing metadata group ... "}, {}},
        {{"-p", "BASIC"}, 0, {"Displaying basic metadata\n"}, {}},
        {{"-p", "internal"}, 0, {"Displaying all including internal/unused metadata\n"}, {}},
        {{"-p", "foo"}, 0, {}, {"Displaying"}},
        {{"-r", " 5 - 17 "}, 0, {"Displaying all metadata\n", "\nApplying index range: 5-17\n"}, {}},
        {{"-r", "first"}, 0, {"Displaying all metadata\n"}, {"Applying"}},
        {{"-r", "17-5"}, 255, {"Displaying all metadata\n", ascending}, {}},
        {{"-r", "5"}, 255, {syntax}, {}},
        {{"-r", "5-"}, 255, {syntax}, {}},
        {{"-r", "0-2147483648"}, 255, {syntax}, {}},
        // Query mode is quiet except for errors.
        {{"-q", "Reel", "-r", "5-17"}, 0, {}, {"Displaying", "Preparing", "Applying"}},
        {{"-q", "Reel", "-r", "17-5"}, 255, {ascending}, {"Displaying"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"-i", input.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = runProgram(args);
        // The label shows the first and the last argument, or "(no option)".
        const std::string shown = c.args.empty() ? "(no option)" : c.args.front() + " " + c.args.back();
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.out;
        EXPECT_TRUE(containsInOrder(run.out, c.inOrder)) << shown << "\n" << run.out;
        for (const std::string& text : c.absent) EXPECT_FALSE(contains(run.out, text)) << shown << "\n" << run.out;
        // In a failing case the expected error is the last entry of inOrder, and it must end the
        // output.
        if (c.exitCode == 255) {
            EXPECT_TRUE(run.out.ends_with(c.inOrder.back())) << shown << "\n" << run.out;
        }
    }
}

// A clip of five demo frames and an output directory, both removed afterwards.
class ConsoleRun : public ::testing::Test {
protected:
    // Five demo frames, so a full table has a header and five rows. Both folders are TempDir
    // members and are removed with the fixture after each test.
    void SetUp() override { fixtures::writeDemoClip(clip.path(), 5); }

    ProgramRun extract(std::vector<std::string> options) {
        options.insert(options.begin(), {"-i", clip.path(), "-o", output.path()});
        return runProgram(options);
    }
    // The table is named after the demo clip's base name.
    std::string csvPath() const { return output.file(std::string(fixtures::kDemoClipBaseName) + ".csv"); }
    // The lines of the CSV table (CR LF line ends).
    std::vector<std::string> csvLines() const {
        return cli_testing::crlfLines(csvPath());
    }
    std::vector<std::string> outputFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(output.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fixtures::TempDir clip;
    fixtures::TempDir output;
};

// A selection file that removes "Reel" from "Clip Information"; returns its path.
std::string writeReelRemovingSelection(const fixtures::TempDir& dir) {
    const std::string text =
        "<FXR><MetaDataStripSet><MetaDataTheme name=\"Clip Information\">"
        "<MetaDataEntry name=\"Reel\"/></MetaDataTheme></MetaDataStripSet></FXR>";
    const std::string path = dir.file("selection.xml");
    fixtures::writeFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return path;
}

// getline drops a trailing empty field: "a\tb\t" gives {"a", "b"}. The header and row size checks
// hold only while the last cell is not empty.
std::vector<std::string> splitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

TEST_F(ConsoleRun, WritesATabSeparatedTableAndSaysWhere) {
    const ProgramRun run = extract({});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(contains(run.out, "Finished output (csv): " + csvPath() + "\n")) << run.out;
    const auto lines = csvLines();
    // A header line and five rows. The Index cell is right-aligned to eight characters, and the
    // last row is frame 4 with timecode 10:00:00:04.
    ASSERT_EQ(lines.size(), 6u);
    const auto header = splitFields(lines[0], '\t');
    const auto row = splitFields(lines[1], '\t');
    ASSERT_EQ(header.size(), row.size());
    EXPECT_EQ(header[0], "Index");
    EXPECT_EQ(row[0], "       0");
    const auto reel = std::find(header.begin(), header.end(), "Reel");
    ASSERT_NE(reel, header.end());
    EXPECT_EQ(row[reel - header.begin()], "A001");
    EXPECT_TRUE(lines[5].starts_with("       4\t10:00:00:04\t"));
}

TEST_F(ConsoleRun, WritesOneSidecarOrOnePerFrameWithExtensible) {
    ASSERT_EQ(extract({}).exitCode, 0);
    // The default run writes the table and one .xmp sidecar, named with suffix _0.
    EXPECT_EQ(outputFiles().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(output.file(std::string(fixtures::kDemoClipBaseName) + "_0.xmp")));

    // The folder is emptied and recreated so the next count sees only the second run's files.
    std::filesystem::remove_all(output.path());
    std::filesystem::create_directory(output.path());
    // With -e and range 1-3 there is one sidecar per frame in the range, named by frame index,
    // next to the table.
    ASSERT_EQ(extract({"-e", "-r", "1-3"}).exitCode, 0);
    auto files = outputFiles();
    std::sort(files.begin(), files.end());
    const std::string base = fixtures::kDemoClipBaseName;
    EXPECT_EQ(files, (std::vector<std::string>{base + "." + "csv", base + "_1.xmp", base + "_2.xmp", base + "_3.xmp"}));
}

TEST_F(ConsoleRun, SeparatorOption) {
    // "tab" is accepted in either case, and so is the two-character "\t" written with a backslash.
    // From "|x" only the '|' is used.
    const std::pair<std::string, char> cases[] = {{";", ';'}, {"tab", '\t'}, {"TAB", '\t'}, {"\\t", '\t'}, {"|x", '|'}};
    for (const auto& [text, separator] : cases) {
        // The previous table is removed so each check reads the table its own run wrote.
        std::filesystem::remove(csvPath());
        ASSERT_EQ(extract({"-s", text}).exitCode, 0);
        const auto lines = csvLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines[0].starts_with(std::string("Index") + separator + "Master TC" + separator)) << text;
    }
}

// "3-100" stops at the last frame, 4. "first" and "last" each select a single row. The first eight
// characters of a row are its right-aligned index.
TEST_F(ConsoleRun, RangeOptionSelectsRows) {
    const struct {
        std::string range;
        std::vector<std::string> indexes;
    } cases[] = {
        {"1-2", {"       1", "       2"}},
        {"3-100", {"       3", "       4"}},
        {"2-2", {"       2"}},
        {"first", {"       0"}},
        {"last", {"       4"}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(csvPath());
        ASSERT_EQ(extract({"-r", c.range}).exitCode, 0) << c.range;
        const auto lines = csvLines();
        std::vector<std::string> indexes;
        for (std::size_t i = 1; i < lines.size(); ++i) indexes.push_back(lines[i].substr(0, 8));
        EXPECT_EQ(indexes, c.indexes) << c.range;
    }
}

// The primary set (-p), a selection file (-x), debug bytes (-d) and the key line (-k).
TEST_F(ConsoleRun, SelectionAndColumnOptions) {
    fixtures::TempDir settings;
    const std::string selection = writeReelRemovingSelection(settings);

    const auto headerOf = [&](std::vector<std::string> options) {
        std::filesystem::remove(csvPath());
        EXPECT_EQ(extract(options).exitCode, 0);
        const auto lines = csvLines();
        return lines.empty() ? std::vector<std::string>{} : splitFields(lines[0], '\t');
    };
    const auto has = [](const std::vector<std::string>& header, const std::string& name) {
        return std::find(header.begin(), header.end(), name) != header.end();
    };
    // The column counts must grow strictly: basic, then all, then internal. Only internal shows
    // "Valid ClipInformation".
    const auto all = headerOf({});
    const auto basic = headerOf({"-p", "Basic"});
    const auto internal = headerOf({"-p", "internal"});
    EXPECT_LT(basic.size(), all.size());
    EXPECT_GT(internal.size(), all.size());
    EXPECT_TRUE(has(internal, "Valid ClipInformation"));
    EXPECT_FALSE(has(all, "Valid ClipInformation"));
    EXPECT_TRUE(has(all, "Reel"));
    EXPECT_FALSE(has(headerOf({"-x", selection}), "Reel"));

    std::filesystem::remove(csvPath());
    ASSERT_EQ(extract({"-d", "-k"}).exitCode, 0);
    const auto lines = csvLines();
    // -k adds a key line below the header, so with five rows the file has seven lines. With -d,
    // the Reel cell of the first frame shows its text followed by a bracketed byte list.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(lines[1].starts_with("---\tNone\t")) << lines[1];
    EXPECT_TRUE(contains(lines[2], "\tA001 [41.30.30.31.00.00.00.00]\t")) << lines[2];
}

TEST_F(ConsoleRun, QueryPrintsATableAndWritesNoFile) {
    // The empty item between the commas and the space before "Scene" are tolerated. The table goes
    // to standard output for rows 1 and 2 only, and no file is written.
    const ProgramRun run = extract({"-q", "Reel,, Scene", "-r", "1-2"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(outputFiles().empty());
    EXPECT_FALSE(contains(run.out, "Displaying"));
    EXPECT_TRUE(containsInOrder(run.out, {"Index", "Reel", "Scene", "\n", "1", "A001", "12B", "\n", "2", "A001"}))
        << run.out;
    EXPECT_FALSE(contains(run.out, "Director"));

    // A selection file given with -x stays the "Custom" set; the query does not take effect.
    fixtures::TempDir settings;
    const std::string selection = writeReelRemovingSelection(settings);
    // The selection file wins: the output keeps Director and loses Reel, so the query list had no
    // effect.
    const ProgramRun withXml = extract({"-q", "Reel", "-x", selection});
    EXPECT_EQ(withXml.exitCode, 0);
    EXPECT_TRUE(contains(withXml.out, "Director"));
    EXPECT_FALSE(contains(withXml.out, "Reel"));
}

TEST(ConsoleMain, RunThatFindsNothingExitsZeroAndAnUnwritableOutputExitsOne) {
    fixtures::TempDir empty;
    // The second argument of runProgram is the working directory of the run. An empty folder scans
    // to nothing and still exits 0.
    EXPECT_EQ(runProgram({"-i", empty.path()}, empty.path()).exitCode, 0);

    // An input that is not there is a failed scan, not an empty one.
    const ProgramRun missing = runProgram({"-i", empty.file("missing")}, empty.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(contains(missing.out, "Error: getSequenceList(")) << missing.out;

    fixtures::TempDir clip;
    fixtures::writeDemoClip(clip.path(), 2);
    // The output path lies under folders that do not exist, so writing the table fails and the run
    // exits 1.
    const ProgramRun run = runProgram({"-i", clip.path(), "-o", clip.file("no/such/dir")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.out, "Could not write ")) << run.out;
}

// Without -o the table goes to the current directory.
TEST(ConsoleMain, WritesIntoTheCurrentDirectoryByDefault) {
    fixtures::TempDir clip, workingDirectory;
    fixtures::writeDemoClip(clip.path(), 1);
    // "--inp=" is accepted as a prefix of --input. The table lands in the working directory given
    // to the run.
    ASSERT_EQ(runProgram({"--inp=" + clip.path()}, workingDirectory.path()).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(workingDirectory.file(std::string(fixtures::kDemoClipBaseName) + ".csv")));
}

// Matches the end of each entry's name. The order is whatever the directory listing gives.
std::vector<std::string> filesEndingWith(const std::string& directory, const std::string& extension) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().ends_with(extension)) names.push_back(entry.path().filename().string());
    return names;
}

// A link loop and a folder that cannot be read among 20 clips: both are reported and
// skipped, every other clip gets its table, and the run ends with exit code 1. Folder
// permissions do not stop root: the run is the console's main in a child that, under root,
// is an ordinary user (testing/other_user.h), who owns both folders.
TEST(ConsoleMain, UnreadableEntriesAreSkippedAndFailTheRun) {
    fixtures::OrdinaryUserDir input, output;
    for (int i = 0; i < 20; ++i) {
        std::filesystem::create_directory(input.file("clip" + std::to_string(i)));
        fixtures::writeDemoClip(input.file("clip" + std::to_string(i)), 1);
    }
    // The relative target "loop" names the link itself, so resolving it loops.
    std::filesystem::create_symlink("loop", input.file("loop"));
    fixtures::handToOrdinaryUser(input.path());
    // Permissions are removed after the folder is handed over, so the ordinary user in the child
    // owns clip7 but cannot read it.
    std::filesystem::permissions(input.file("clip7"), std::filesystem::perms::none);
    const fixtures::ChildRun run = fixtures::runAsOrdinaryUser([&] {
        const char* const argv[] = {"ferrule_cmd", "-i", input.path().c_str(), "-o", output.path().c_str()};
        // argc 5 matches the five argv entries. consoleMain runs in the child, not in the built
        // program.
        return consoleMain(5, argv);
    });
    // Read and search rights are restored so the folder's contents can be deleted when the TempDir
    // is cleaned up.
    std::filesystem::permissions(input.file("clip7"), std::filesystem::perms::owner_all);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_TRUE(contains(run.out, "Cannot read " + input.file("loop") + ": Too many levels of symbolic links (skipped)\n"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "Cannot read " + input.file("clip7") + ": Permission denied (skipped)\n")) << run.out;
    // Twenty clips minus the unreadable clip7. The link is not a clip folder.
    EXPECT_EQ(filesEndingWith(output.path(), ".csv").size(), 19u);
}

// A FIFO named like a clip or a frame is never opened (an open would wait for a writer for
// ever): beside good clips and as the input, it is logged and skipped, and the run fails.
TEST(ConsoleMain, FifosNamedLikeClipsAreSkipped) {
    fixtures::TempDir input, output;
    fixtures::writeDemoClip(input.path(), 2);
    const std::vector<std::string> fifos = {input.file("clip.mov"), input.file("clip.mxf"),
                                            input.file("clip.0000001.exr"), input.file("B001C001.0000001.dpx")};
    // Four FIFOs with clip and frame names beside the two-frame demo clip. mkfifo returns 0 on
    // success.
    for (const std::string& fifo : fifos) ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << fifo;
    const ProgramRun run = runProgram({"-i", input.path(), "-o", output.path()});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    for (const std::string& fifo : fifos)
        EXPECT_TRUE(contains(run.out, "Cannot read " + fifo + ": not a regular file (skipped)\n")) << fifo << "\n" << run.out;
    // Only the demo clip gets a table. The FIFOs are named in the log but produce no output.
    EXPECT_EQ(filesEndingWith(output.path(), ".csv"),
              std::vector<std::string>{std::string(fixtures::kDemoClipBaseName) + ".csv"});

    // Each FIFO given on its own as the input is also skipped with the same message, fails the
    // run, and leaves the output folder empty.
    for (const std::string& fifo : fifos) {
        fixtures::TempDir alone;
        const ProgramRun single = runProgram({"-i", fifo, "-o", alone.path()});
        EXPECT_EQ(single.exitCode, 1) << single.out;
        EXPECT_TRUE(contains(single.out, "Cannot read " + fifo + ": not a regular file (skipped)\n")) << single.out;
        EXPECT_TRUE(std::filesystem::is_empty(alone.path())) << fifo;
    }
}

// Found frames of which none could be read fail the run; a run where some were read does not.
TEST(ConsoleMain, ARunThatReadsNoFrameFails) {
    fixtures::TempDir input, output;
    // Two empty frame files. Reading each fails, and the message shows "=  0" with two spaces.
    fixtures::writeFile(input.file("A_0001.krf"), std::vector<uint8_t>{});
    fixtures::writeFile(input.file("A_0002.krf"), std::vector<uint8_t>{});
    const ProgramRun none = runProgram({"-i", input.path(), "-o", output.path()});
    EXPECT_EQ(none.exitCode, 1) << none.out;
    EXPECT_TRUE(contains(none.out, "Error in readMetadataFromFile. (result from fread =  0) (" + input.file("A_0001.krf") +
                                       ")\n"))
        << none.out;

    fixtures::TempDir some;
    const std::vector<std::string> frames = fixtures::writeDemoClip(some.path(), 2);
    // writeDemoClip returns the frame paths. Emptying the last one leaves one readable frame,
    // which is enough for exit 0.
    fixtures::writeFile(frames.back(), std::vector<uint8_t>{});
    EXPECT_EQ(runProgram({"-i", some.path(), "-o", output.path()}).exitCode, 0);
}

// Supplies the scanInput and run calls that scanAndRun makes. failure chooses one outcome:
// scanInput throws std::runtime_error, scanInput returns a failing ErrorValue, or run throws an
// ErrorValue. ran is set only when run returns normally.
struct ThrowingEngine {
    enum class Failure { None, StdInScan, ScanResult, ErrorValueInRun } failure;
    bool ran = false;
    ErrorValue scanInput(const std::string&) {
        if (failure == Failure::StdInScan) throw std::runtime_error("bad\nthing");
        if (failure == Failure::ScanResult) return ErrorValue("not\nfound");
        return ErrorValue();
    }
    void run() {
        // An ErrorValue made from "outer" with "inner" appended prints as "inner   - outer".
        if (failure == Failure::ErrorValueInRun) throw ErrorValue("outer").append("inner");
        ran = true;
    }
};

// Each failure ends up on one "Error: " line, with newlines in the message turned into spaces:
// "bad\nthing" prints as "bad thing". Exit code 1 for every failure.
TEST(ScanAndRun, ReportsAFailedScanOrAnEscapingExceptionOnOneLine) {
    const struct {
        ThrowingEngine::Failure failure;
        int exitCode;
        std::string out;
    } cases[] = {
        {ThrowingEngine::Failure::None, 0, ""},
        {ThrowingEngine::Failure::StdInScan, 1, "Error: bad thing\n"},
        {ThrowingEngine::Failure::ScanResult, 1, "Error: not found\n"},
        {ThrowingEngine::Failure::ErrorValueInRun, 1, "Error: inner   - outer\n"},
    };
    for (const auto& c : cases) {
        ThrowingEngine engine{c.failure};
        std::ostringstream out;
        EXPECT_EQ(scanAndRun(engine, "in", out), c.exitCode);
        EXPECT_EQ(out.str(), c.out);
        // A scan that returns a failing ErrorValue is reported, but run is still called. A scan
        // that throws stops before run.
        EXPECT_EQ(engine.ran, c.failure == ThrowingEngine::Failure::None || c.failure == ThrowingEngine::Failure::ScanResult);
    }
}

}  // namespace
