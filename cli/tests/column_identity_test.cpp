// Every pick of the console program writes each cell under its own column: for each input
// kind, every cell of every table row equals the cell of the same column (same name, same
// occurrence) in the "-p internal" table of the same input, with and without debug bytes.
// Picks leave columns out; they never move a value into a neighbour's column.
#include "cli/tests/csv_text.h"
#include "cli/tests/program_runner.h"

#include "rawheader/kelmraw_header.h"
#include "testing/demo_clip.h"
#include "testing/dpx_files.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/quicktime_clip_builder.h"
#include "testing/quicktime_key_builder.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cli_testing::ProgramRun;
using cli_testing::runProgram;

// Every input writer below makes this many frames, so each input's reference run and pick runs
// read the same clip files.
constexpr int kFrames = 3;

// The demo header with a tag list that sets all four labels.
KelmrawHeader taggedHeader(int index) {
    // Starts from the demo header of the same index. Its bytes are copied in at offset 0 before
    // the two text fields are written, so the texts replace whatever the demo header held at those
    // offsets and nothing else changes.
    KelmrawHeader header = fixtures::demoFrameHeader(index);
    fixtures::HeaderBuilder builder(0xFF);
    builder.bytes(0, header.bytes);
    // One 256-byte field gets the four labels as "Name: value" pairs separated by semicolons. A
    // 24-byte field gets an eight-character text.
    builder.text(1432, 256, "Operator: Op A;Location: Stage 9;UserInfo1: First;UserInfo2: Second")
        .text(1688, 24, "A001C007");
    return builder.header();
}

// Pads the index to seven digits: folder "/t", base "X", index 2 and "krf" give
// "/t/X.0000002.krf". snprintf cuts a name longer than the 96-byte buffer.
std::string frameName(const std::string& folder, const char* base, int index, const char* extension) {
    char name[96];
    std::snprintf(name, sizeof name, "%s.%07d.%s", base, index, extension);
    return folder + "/" + name;
}

// Each frame gets the header built for its own index, so the rows of the table can differ from
// frame to frame.
void writeTaggedRawClip(const std::string& folder) {
    for (int i = 0; i < kFrames; ++i)
        fixtures::writeFile(frameName(folder, "B002C007_240316_R2KF", i, "krf"),
                            fixtures::rawFrameFile(taggedHeader(i)));
}

// Both layouts of the camera data in DPX user data: the header after its identifier, and a
// chunk list that holds it.
void writeDpxClips(const std::string& folder) {
    // Each pass writes the same frame index into two clips with different base names, so the
    // folder holds two DPX clips, one for each user-data layout.
    for (int i = 0; i < kFrames; ++i) {
        const KelmrawHeader header = taggedHeader(i);
        fixtures::writeFile(frameName(folder, "C003C001_240317_R2KF", i, "dpx"),
                            fixtures::dpxFile(fixtures::metadataV3UserData(header)));
        // The chunk-list layout takes the raw header bytes as a vector under one chunk name. Both
        // the user data and the file are built big-endian.
        const std::vector<uint8_t> bytes(header.bytes.begin(), header.bytes.end());
        fixtures::writeFile(frameName(folder, "D004C002_240318_R2KF", i, "dpx"),
                            fixtures::dpxFile(fixtures::multiChunkUserData({{"KELM.RAWMETADATAV3", bytes}}, fixtures::DpxByteOrder::Big),
                                              fixtures::DpxByteOrder::Big));
    }
}

// One .mov file holding kFrames frames, with the keys that qtEntryKeys gives for kQtLateModel and
// 3.
void writeQuickTimeClip(const std::string& folder) {
    fixtures::QtClipSpec spec;
    spec.frameCount = kFrames;
    spec.keys = fixtures::qtEntryKeys(fixtures::kQtLateModel, 3);
    const fixtures::QtClip clip = fixtures::buildQuicktimeClip(spec);
    fixtures::writeFile(folder + "/E005C003.mov", clip.bytes);
}

void writeCameraRawMxfClip(const std::string& folder) {
    // Takes the clip options for kFrames frames and replaces the clip items with a single item
    // under key 0, holding frame 0's tagged header bytes. ASSERT_EQ inside a void helper only
    // returns from the helper, but gtest still records the failure against the test.
    fixtures::MxfClipOptions options = fixtures::cameraRawClip(kFrames, 0);
    options.clipItems = {{0, fixtures::HeaderBuilder(0xFF).bytes(0, taggedHeader(0).bytes).toBytes()}};
    ASSERT_EQ(fixtures::writeMxfClip(folder + "/F006C004.mxf", options).code, 0);
}

// A selection file that removes an entry from the middle of the clip tags, a rectangle part
// and a timecode part.
std::string writeSelection(const std::string& folder) {
    // Four entries in three themes, each matched by name. "Operator" and "Reel" come out of the
    // clip tags, so any cell that slid sideways into a removed neighbour's place would show up as
    // a mismatch.
    const std::string text =
        "<FXR><MetaDataStripSet>"
        "<MetaDataTheme name=\"Clip Information\"><MetaDataEntry name=\"Operator\"/>"
        "<MetaDataEntry name=\"Reel\"/></MetaDataTheme>"
        "<MetaDataTheme name=\"Image Data Information\"><MetaDataEntry name=\"Active Image Width\"/>"
        "</MetaDataTheme>"
        "<MetaDataTheme name=\"Camera Device Information\"><MetaDataEntry name=\"Ext LTC Time Base\"/>"
        "</MetaDataTheme>"
        "</MetaDataStripSet></FXR>";
    const std::string path = folder + "/selection.xml";
    // Only the characters are written, since the size excludes the string's terminating NUL.
    fixtures::writeFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return path;
}

// The tables a run writes: file name to (column name and occurrence to its cells).
using Column = std::pair<std::string, int>;
using Table = std::map<Column, std::vector<std::string>>;

// Puts "-i input -o <temporary dir>" in front of the given options and accepts exit code 0 or 1.
// It then reads every .csv file the run wrote and splits its first line on tabs. Each column is
// keyed by name and occurrence, so duplicate headers stay apart: "Index\tReel\tReel" gives
// (Index,0), (Reel,0) and (Reel,1). The output directory is removed when the function returns.
std::map<std::string, Table> runTables(const std::string& input, std::vector<std::string> options) {
    fixtures::TempDir output;
    options.insert(options.begin(), {"-i", input, "-o", output.path()});
    const ProgramRun run = runProgram(options);
    // EXPECT rather than ASSERT, so the tables the run did write are still read and compared.
    EXPECT_LE(run.exitCode, 1) << run.out << run.err;
    std::map<std::string, Table> tables;
    for (const auto& entry : fs::directory_iterator(output.path())) {
        if (entry.path().extension() != ".csv")
            continue;
        const auto lines = cli_testing::crlfLines(entry.path().string());
        // An empty file adds no table entry, so it also drops out of the count of files compared
        // against the reference.
        if (lines.empty())
            continue;
        const auto header = cli_testing::splitAt(lines[0], '\t');
        std::map<std::string, int> seen;
        std::vector<Column> columns;
        for (const std::string& name : header)
            columns.emplace_back(name, seen[name]++);
        Table& table = tables[entry.path().filename().string()];
        for (std::size_t line = 1; line < lines.size(); ++line) {
            const auto cells = cli_testing::splitAt(lines[line], '\t');
            // A row with the wrong cell count is reported. Only the cells that have a column are
            // stored, so later columns end up short, and the vector comparison fails as well.
            EXPECT_EQ(cells.size(), columns.size()) << entry.path() << " line " << line;
            // Cells are appended in row order, so each vector is its column read from top to
            // bottom and can be compared whole.
            for (std::size_t c = 0; c < columns.size() && c < cells.size(); ++c)
                table[columns[c]].push_back(cells[c]);
        }
    }
    return tables;
}

// name labels failure messages and, with spaces made underscores, the test name. write fills an
// empty folder with the clip.
struct InputCase {
    const char* name;
    void (*write)(const std::string& folder);
};

void writeDemoFrames(const std::string& folder) { fixtures::writeDemoClip(folder, kFrames); }

// Five inputs: the demo clip, raw frames with every label tag, the two DPX layouts, QuickTime, and
// camera-raw MXF.
const InputCase kInputs[] = {
    {"demo clip", writeDemoFrames},
    {"every clip tag", writeTaggedRawClip},
    {"dpx layouts", writeDpxClips},
    {"quicktime", writeQuickTimeClip},
    {"camera raw mxf", writeCameraRawMxfClip},
};

class ColumnIdentity : public ::testing::TestWithParam<InputCase> {};

// For each debug setting, runs "-p internal" once as the reference, then runs each pick with the
// same debug flag. Every file a pick writes must exist in the reference, and each of its columns
// must match the reference column with the same name and occurrence, cell for cell.
TEST_P(ColumnIdentity, EveryPickKeepsEachCellUnderItsOwnColumn) {
    const InputCase& input = GetParam();
    fixtures::TempDir settings;
    const std::string selection = writeSelection(settings.path());
    // The picks: no option (the default), all, basic, the selection file, and basic combined with
    // the selection file.
    const std::vector<std::vector<std::string>> picks = {
        {}, {"-p", "all"}, {"-p", "basic"}, {"-x", selection}, {"-p", "basic", "-x", selection}};
    fixtures::TempDir clip;
    input.write(clip.path());
    for (const bool debug : {false, true}) {
        std::vector<std::string> internalOptions = {"-p", "internal"};
        if (debug)
            internalOptions.push_back("-d");
        // The reference is taken again for each debug setting because -d changes the cell texts,
        // so a pick run with -d can only be compared with a reference run with -d.
        const auto reference = runTables(clip.path(), internalOptions);
        ASSERT_FALSE(reference.empty()) << input.name;
        for (const auto& pick : picks) {
            std::vector<std::string> options = pick;
            if (debug)
                options.push_back("-d");
            std::string label = std::string(input.name) + (debug ? " -d" : "");
            for (const std::string& o : pick)
                label += " " + o;
            const auto tables = runTables(clip.path(), options);
            // A pick must write the same number of files as the reference. The contains check
            // below then makes the two sets of names equal.
            ASSERT_EQ(tables.size(), reference.size()) << label;
            for (const auto& [file, table] : tables) {
                ASSERT_TRUE(reference.contains(file)) << label << ": " << file;
                const Table& full = reference.at(file);
                // The pick must have fewer columns than the internal table. This makes sure none
                // of the five picks is "-p internal" under another name.
                EXPECT_LT(table.size(), full.size()) << label << ": the pick left nothing out";
                for (const auto& [column, cells] : table) {
                    // Lookup by name and occurrence. A column the reference lacks stops this pick,
                    // since there is nothing to compare it with.
                    const auto it = full.find(column);
                    ASSERT_NE(it, full.end()) << label << ": " << column.first;
                    EXPECT_EQ(cells, it->second) << label << ": " << file << " column " << column.first;
                }
            }
        }
    }
}

// gtest accepts only letters, digits and underscores in parameter names, so the spaces in the
// input names become underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, ColumnIdentity, ::testing::ValuesIn(kInputs),
                         [](const ::testing::TestParamInfo<InputCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// The demo clip's default table has its slate under the right names.
TEST(ColumnIdentityDemo, DemoClipTagsUnderTheirNames) {
    // Two frames, so each expected value must appear in both rows.
    fixtures::TempDir clip;
    fixtures::writeDemoClip(clip.path(), 2);
    const auto tables = runTables(clip.path(), {});
    // The default run on a demo clip writes exactly one table, which is then read through begin().
    ASSERT_EQ(tables.size(), 1u);
    const Table& table = tables.begin()->second;
    const std::pair<const char*, const char*> expected[] = {
        {"Location", "Demo Stage"}, {"Operator", "Demo Operator"}, {"User Info 1", "--"},
        {"User Info 2", "--"}, {"Camera Clip Name", "A001C003"}};
    for (const auto& [name, value] : expected) {
        // Occurrence 0, the first column that has the name.
        const auto it = table.find({name, 0});
        ASSERT_NE(it, table.end()) << name;
        EXPECT_EQ(it->second, (std::vector<std::string>{value, value})) << name;
    }
}

}  // namespace
