/*
 * Tests for building and writing CSV tables through an ExtractorSpy. appendCsvRow and
 * appendCsvRowCells add one row per frame to a CsvTable, which merges column names and QuickTime
 * keys across rows. writeCsv turns the table into a file or a console table: it trims rows outside
 * the asked range, can shift lens columns by a WQN lag, and reports success or failure through the
 * spy. The line-splitting helpers (splitCsvLine, findNthSeparator, forEachCsvSeparator) are
 * checked against a byte-by-byte reading of quoted stretches. pruneTimecodeTheme is tested on its
 * own, with and without precomputed "Master TC" positions.
 */
#include "extraction/csv_output.h"
#include "extraction/tests/extractor_spy.h"

#include "extraction/metadata_extractor.h"

#include "testing/file_size_limit.h"
#include "testing/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Extractor = ExtractorSpy;

// Builds a theme whose entries keep the given order, with empty third and fourth fields and no
// attributes. Duplicate names are kept as they are, which the timecode cases rely on.
MetaDataTheme themeWithValues(std::string name, std::vector<std::pair<std::string, std::string>> entries) {
    MetaDataTheme t;
    t.name = std::move(name);
    for (auto& [entryName, value] : entries) t.entries.emplace_back(entryName, value, "", "", MetaDataAttributes{});
    return t;
}

// Returns the file's bytes unchanged, so CR LF line ends can be compared exactly against the
// expected text.
std::string readText(const std::string& path) {
    std::vector<uint8_t> bytes = fixtures::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Each case builds one row for frame 7 and checks three things: the row text, the row's frame
// index, and a header rebuilt from table.names with the same cell quoting.
TEST(CsvOutputTest, RowsAndHeader) {
    struct Case {
        const char* what;
        bool debug;
        std::string separator;
        std::vector<MetaDataTheme> themes;
        std::string header;
        std::string row;
    };
    // Only entry A gets a "Hex" attribute, so in debug mode A shows its value followed by the
    // bracketed attribute, while B shows empty brackets.
    MetaDataTheme hexTheme = themeWithValues("T", {{"A", "1"}, {"B", "--"}});
    hexTheme.entries[0].attributes["Hex"] = "01.00";
    // The index cell is padded to eight characters. Cells that hold the separator, a quote, CR or
    // LF are wrapped in quotes, and inner quotes are doubled. A semicolon stays bare under a comma
    // separator.
    const Case cases[] = {
        {"plain", false, ",", {themeWithValues("T", {{"A", "1"}, {"B", "2"}}), themeWithValues("U", {{"C", "3"}})},
         "Index,A,B,C", "       7,1,2,3"},
        {"tab", false, "tab", {themeWithValues("T", {{"A", "1"}, {"B", "2"}})}, "Index\tA\tB", "       7\t1\t2"},
        {"debug shows the hex, empty when absent", true, ",", {hexTheme},
         "Index,A,B", "       7,1 [01.00],-- []"},
        {"a theme without entries adds no field", false, ",",
         {themeWithValues("T", {{"A", "1"}}), themeWithValues("Empty", {}), themeWithValues("U", {{"C", "3"}})}, "Index,A,C", "       7,1,3"},
        {"cells with the separator, quotes or line ends are quoted", false, ",",
         {themeWithValues("T", {{"A,B", "x,y"}, {"Q", "say \"hi\""}, {"L", "a\r\nb"}, {"P", "semi;colon"}})},
         "Index,\"A,B\",Q,L,P", "       7,\"x,y\",\"say \"\"hi\"\"\",\"a\r\nb\",semi;colon"},
        {"a tab is quoted only under a tab separator", false, "tab", {themeWithValues("T", {{"A", "a\tb"}, {"B", "c,d"}})},
         "Index\tA\tB", "       7\t\"a\tb\"\tc,d"},
        {"under a blank separator the padded index is quoted too", false, " ",
         {themeWithValues("T", {{"A", "1"}, {"B c", "2"}})}, "Index A \"B c\"", "\"       7\" 1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new extractor per case keeps header state from carrying over between cases.
        Extractor e;
        e.setDebug(c.debug);
        e.setSeparator(c.separator);
        CsvTable table;
        e.appendCsvRow(7, c.themes, table);
        // ASSERT stops the case before row(0) would be read from an empty table.
        ASSERT_EQ(table.rowCount(), 1u);
        EXPECT_EQ(table.row(0), c.row);
        EXPECT_EQ(table.rowFrameIndex(0), 7);
        // "tab" stands for '\t'. Any other separator string contributes its first character, and
        // every case gives a non-empty one.
        const char separator = c.separator == "tab" ? '\t' : c.separator[0];
        std::string header;
        for (const std::string& name : table.names) {
            // The separator goes only between names, never before the first.
            if (!header.empty()) header += separator;
            // Names are quoted like cells, so the name "A,B" appears as "A,B" inside quotes in the
            // expected header.
            appendCsvCell(header, name, separator);
        }
        EXPECT_EQ(header, c.header);
    }
}

TEST(CsvOutputTest, TheIndexIsRightAlignedInEightCharacters) {
    // The index is formatted as with "%8d": right-aligned, never truncated. For example, -1 gives
    // six spaces then "-1", and 123456789 takes nine characters with no padding.
    for (int32_t index : {0, 7, 1234567, 12345678, 123456789, INT32_MAX, -1, -1234567, -12345678, INT32_MIN}) {
        Extractor e;
        CsvTable table;
        e.appendCsvRow(index, {themeWithValues("T", {{"A", "1"}})}, table);
        // 32 bytes hold the longest result: eleven characters for INT32_MIN plus ",1" and the
        // terminator.
        char expected[32];
        std::snprintf(expected, sizeof expected, "%8d,1", index);
        EXPECT_EQ(table.row(0), expected);
    }
}

// Rows whose frames gave other entries (the first frame unreadable, a partner camera, a
// look) keep every value under its own name: the header holds every entry of any row, and
// a row shows "--" where its frame had no such entry.
TEST(CsvOutputTest, EveryRowHasTheHeadersColumns) {
    fixtures::TempDir dir;
    Extractor e;
    int32_t first = 0, end = 0;
    e.prepareRange(&first, &end, 10);  // the clip's first frame is 0, which never arrives
    // With QuickTime keys shown, table.keys gains a line, and the written file gets a second line
    // after the header.
    e.setShowQuickTimeKeys(true);
    MetaDataTheme keyed = themeWithValues("T", {{"A", "1"}, {"B", "2"}});
    // Only entry A of this theme carries a key. Every other column's key shows "None", and the
    // Index column's key is "---".
    keyed.entries[0].attributes["QTKEY"] = "com.kelm.a";
    MetaDataTheme wider = themeWithValues("T", {{"A", "5"}, {"C", "c"}, {"B", "6"}});
    CsvTable table;
    e.appendCsvRow(3, {keyed}, table);
    // Frame 4 brings a new column X and an A from theme U. The expected names keep U's A as a
    // separate column from T's A.
    e.appendCsvRow(4, {themeWithValues("T", {{"X", "9"}}), themeWithValues("U", {{"A", "u"}})}, table);
    e.appendCsvRow(5, {wider}, table);
    e.appendCsvRow(6, {keyed}, table);
    // Rows 3, 5 and 6 show "--" in the second A column, and row 4 shows "--" in the first one, as
    // the file below confirms.
    EXPECT_THAT(table.names, ElementsAre("Index", "X", "A", "C", "B", "A"));
    EXPECT_THAT(table.keys, ElementsAre("---", "None", "com.kelm.a", "None", "None", "None"));
    // The file holds the header, the keys line and one line per row, each ending in CR LF.
    e.writeCsv(dir.file("clip.csv"), table);
    EXPECT_EQ(readText(dir.file("clip.csv")),
              "Index,X,A,C,B,A\r\n"
              "---,None,com.kelm.a,None,None,None\r\n"
              "       3,--,1,--,2,--\r\n"
              "       4,9,--,--,--,u\r\n"
              "       5,--,5,c,6,--\r\n"
              "       6,--,1,--,2,--\r\n");
}

TEST(CsvOutputTest, PruneTimecodeTheme) {
    struct Case {
        const char* what;
        std::vector<MetaDataTheme> themes;
        std::vector<std::vector<std::string>> expected;  // per theme: name, then entry names
    };
    // Builds a "Time Code" theme whose only entry is "Master TC".
    const auto tc = [](const char* value) { return themeWithValues("Time Code", {{"Master TC", value}}); };
    // The cases check four behaviours. Two non-adjacent "Master TC" entries both stay. Of two
    // adjacent ones in a theme, one goes. A lone valid timecode removes the whole Time Code theme,
    // while a lone "--" keeps it.
    const Case cases[] = {
        {"two apart stay", {tc("01:00:00:00"), themeWithValues("Cam", {{"X", "1"}, {"Master TC", "01:00:00:00"}})},
         {{"Time Code", "Master TC"}, {"Cam", "X", "Master TC"}}},
        {"the adjacent second goes, with nothing else of its theme examined",
         {tc("01:00:00:00"), themeWithValues("Cam", {{"Master TC", "01:00:00:00"}, {"Master TC", "--"}})},
         {{"Time Code", "Master TC"}, {"Cam", "Master TC"}}},
        {"a single valid timecode drops the Time Code theme",
         {tc("01:00:00:00"), themeWithValues("Cam", {{"X", "1"}})}, {{"Cam", "X"}}},
        {"a single missing timecode keeps it", {tc("--"), themeWithValues("Cam", {{"X", "1"}})},
         {{"Time Code", "Master TC"}, {"Cam", "X"}}},
        {"no timecode keeps everything", {themeWithValues("Cam", {{"X", "1"}})}, {{"Cam", "X"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reduces themes to their names and entry names, so the comparison ignores values.
        auto shapeOf = [](const std::vector<MetaDataTheme>& themes) {
            std::vector<std::vector<std::string>> shape;
            for (const MetaDataTheme& t : themes) {
                shape.push_back({t.name});
                for (const MetaDataEntry& entry : t.entries) shape.back().push_back(entry.name);
            }
            return shape;
        };
        // The cases are const, so pruning works on a copy.
        std::vector<MetaDataTheme> themes = c.themes;
        pruneTimecodeTheme(themes);
        EXPECT_EQ(shapeOf(themes), c.expected);

        // Given where the entries named "Master TC" are, the pruning does the same.
        std::vector<MetaDataTheme> listed = c.themes;
        // Sized before any pointer is taken, so the addresses stored in lists stay valid while
        // lists is filled.
        std::vector<std::vector<uint32_t>> positions(listed.size());
        std::vector<const std::vector<uint32_t>*> lists;
        for (std::size_t t = 0; t < listed.size(); ++t) {
            // Positions are entry indices in order. For the second case they are {0} for Time Code
            // and {0, 1} for Cam.
            for (std::size_t j = 0; j < listed[t].entries.size(); ++j)
                if (listed[t].entries[j].name == "Master TC") positions[t].push_back(static_cast<uint32_t>(j));
            lists.push_back(&positions[t]);
        }
        pruneTimecodeTheme(listed, lists);
        EXPECT_EQ(shapeOf(listed), c.expected);
    }
}

// Rows written from kept cells, rewriting only the cells of changed values, are the rows
// written afresh: values that grow, shrink, become quoted or empty, and a theme that gains
// an entry; with the changed entries named and without.
TEST(CsvOutputTest, RowsFromKeptCellsEqualRowsWrittenAfresh) {
    using Values = std::vector<std::string>;
    // Each frame gives the values of the "Changing" theme and of the "Still" theme. Frame 8 adds a
    // fifth Changing entry, which changes the row's shape.
    const std::vector<std::pair<Values, Values>> frames = {
        {{"1", "abc", "x", "01:00:00:00"}, {"k", "l"}},
        {{"2", "abc", "x", "01:00:00:01"}, {"k", "l"}},
        {{"10", "ab", "x", "01:00:00:02"}, {"k", "l"}},
        {{"10", "a,b", "", "01:00:00:03"}, {"k", "l"}},
        {{"10", "\"a,b\"", "", "01:00:00:03"}, {"k", "l"}},  // the quoted cell's bytes as a value
        {{"9", "a\"b", "", "01:00:00:04"}, {"k", "l"}},
        {{"9", "ab", "y", "01:00:00:04"}, {"k", "l"}},
        {{"\"9\"", "ab", "y", "--"}, {"k", "l"}},
        {{"\"9\"", "ab", "y", "--", "new"}, {"k", "l"}},
        {{"9", "ab", "z", "--", "new"}, {"k", "l"}},
    };
    // Values get the names A to E by position, so at most five values per theme fit.
    auto themesOf = [](const std::pair<Values, Values>& frame) {
        std::vector<MetaDataTheme> themes(2);
        themes[0].name = "Changing";
        themes[1].name = "Still";
        const std::string names[] = {"A", "B", "C", "D", "E"};
        for (std::size_t j = 0; j < frame.first.size(); ++j)
            themes[0].entries.emplace_back(names[j], frame.first[j], "", "", MetaDataAttributes{});
        for (std::size_t j = 0; j < frame.second.size(); ++j)
            themes[1].entries.emplace_back(names[j], frame.second[j], "", "", MetaDataAttributes{});
        return themes;
    };
    for (const bool debug : {false, true}) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(debug ? "debug" : "plain") + (named ? ", changed entries named" : ""));
            // fresh writes every row from scratch, while kept reuses cells across frames. Their
            // rows must match byte for byte.
            Extractor fresh, kept;
            fresh.setDebug(debug);
            kept.setDebug(debug);
            CsvTable freshTable, keptTable;
            // Per-theme cell stores that persist across frames, one for each theme.
            MetaDataExtractor::KeptCells changingCells, stillCells;
            std::vector<uint32_t> changed;
            for (std::size_t n = 0; n < frames.size(); ++n) {
                const std::vector<MetaDataTheme> themes = themesOf(frames[n]);
                fresh.appendCsvRow(static_cast<int32_t>(n), themes, freshTable);
                changed.clear();
                // False for frame 0, which has no predecessor, and for frame 8, where the entry
                // count grows from 4 to 5.
                const bool sameShape = n > 0 && frames[n - 1].first.size() == frames[n].first.size();
                // Lists the positions whose values differ from the previous frame. For example,
                // frame 1 against frame 0 gives {0, 3}.
                for (std::size_t j = 0; sameShape && j < frames[n].first.size(); ++j)
                    if (frames[n].first[j] != frames[n - 1].first[j]) changed.push_back(static_cast<uint32_t>(j));
                // Changing always passes false as its second field. Still passes true from frame 1
                // on. The changed list is given only when named and the shape is the same,
                // otherwise nullptr.
                const MetaDataExtractor::ThemeCells cells[] = {
                    {&changingCells, false, named && sameShape ? &changed : nullptr},
                    {&stillCells, n > 0, nullptr},
                };
                kept.appendCsvRowCells(static_cast<int32_t>(n), themes, cells, sameShape, keptTable);
                ASSERT_EQ(keptTable.rowCount(), n + 1);
                EXPECT_EQ(keptTable.row(n), freshTable.row(n)) << "frame " << n;
            }
        }
    }
}

// A table of `rows` frames from `first` whose lens columns carry the frame number.
void fillLensTable(Extractor& e, CsvTable& table, int32_t first, int32_t rows, const std::string& lag) {
    for (int32_t i = first; i < first + rows; ++i) {
        const std::string n = std::to_string(i);
        e.appendCsvRow(i,
                       {themeWithValues("Cam", {{"A", "a" + n}}),
                        themeWithValues("Lens Information", {{"Lens Focus Distance", "f" + n},
                                                   {"Wqn Lag Type", "1"},
                                                   {"Wqn Lag Value", lag},
                                                   {"Lens Linear Iris", "l" + n}}),
                        themeWithValues("Root", {{"B", "b" + n}})},
                       table);
    }
}

TEST(CsvOutputTest, WritesTheFileWithCrLfAndAnnouncesIt) {
    fixtures::TempDir dir;
    Extractor e;
    // mSingleClip is set directly on the spy before writing.
    e.mSingleClip = true;
    e.setShowQuickTimeKeys(true);
    CsvTable table;
    MetaDataTheme keyed = themeWithValues("T", {{"A", "1"}});
    keyed.entries[0].attributes["QTKEY"] = "k";
    e.appendCsvRow(0, {keyed}, table);
    e.appendCsvRow(1, {keyed}, table);
    e.writeCsv(dir.file("clip.csv"), table);
    // The header, the keys line and both rows each end in CR LF.
    EXPECT_EQ(readText(dir.file("clip.csv")), "Index,A\r\n---,k\r\n       0,1\r\n       1,1\r\n");
    // The spy records the frame indexes 0 and 1 for this write.
    EXPECT_THAT(e.indexes, ElementsAre(0, 1));
    // Level-2 text announces the finished file. Level 1 carries the QuickTime keys notice.
    EXPECT_THAT(e.texts(2), ElementsAre("Finished output (csv): " + dir.file("clip.csv") + "\n"));
    EXPECT_THAT(e.texts(1), ElementsAre("Displaying QuickTime keys ...\n"));
    ASSERT_EQ(e.written.size(), 1u);
    // Exactly one write record is kept, with the path and the ',' separator.
    EXPECT_EQ(e.written[0], std::make_tuple(dir.file("clip.csv"), 3, 2, ','));
}

TEST(CsvOutputTest, AnUnwritableFileIsReportedAndNotAnnounced) {
    fixtures::TempDir dir;
    Extractor e;
    e.mSingleClip = true;
    CsvTable table;
    e.appendCsvRow(0, {themeWithValues("T", {{"A", "1"}})}, table);
    // The parent directory does not exist, so opening the file fails.
    const std::string name = dir.file("missing/clip.csv");
    e.writeCsv(name, table);
    // The level-4 message names the path and the system error text.
    EXPECT_THAT(e.texts(4), ElementsAre("Could not write " + name + ": No such file or directory\n"));
    // The failure is counted once, and nothing is announced or recorded as written.
    EXPECT_EQ(e.outputFailureCount(), 1u);
    EXPECT_TRUE(e.texts(2).empty());
    EXPECT_TRUE(e.written.empty());
}

TEST(CsvOutputTest, AFailedWriteLeavesNoFile) {
    fixtures::TempDir dir;
    Extractor e;
    e.mSingleClip = true;
    CsvTable table;
    // A 100000-byte cell makes the row far longer than the 4096-byte limit.
    e.appendCsvRow(0, {themeWithValues("T", {{"A", std::string(100000, 'x')}})}, table);
    {
        // Writes past 4 KiB fail as on a full disk.
        fixtures::FileSizeLimit limit(4096);
        e.writeCsv(dir.file("clip.csv"), table);
    }

    EXPECT_THAT(e.texts(4), ElementsAre("Could not write " + dir.file("clip.csv") + ": File too large\n"));
    EXPECT_EQ(e.outputFailureCount(), 1u);
    EXPECT_TRUE(e.texts(2).empty());
    EXPECT_TRUE(e.written.empty());
    struct stat status;
    // stat fails because no partial file is left at the path.
    EXPECT_NE(::stat(dir.file("clip.csv").c_str(), &status), 0);
}

TEST(CsvOutputTest, OverplusRowsAreDroppedByFrameIndex) {
    fixtures::TempDir dir;
    Extractor e;
    e.setRangeLast(2);
    e.setWqnLagRealignment(true);
    e.setWqnSectionBorders("Lens Focus Distance", "Lens Linear Iris");
    int32_t first = 0, end = 0;
    // The range of frames 0 to 2 is widened to end at 8, as the assert checks.
    e.prepareRange(&first, &end, 10);  // frames 0-2 asked, 3-7 added
    ASSERT_EQ(end, 8);
    CsvTable table;
    // Frame 3 is missing: the rows left are 0, 1, 2, 4, 5, 6, 7.
    for (int32_t i : {0, 1, 2, 4, 5, 6, 7}) e.appendCsvRow(i, {themeWithValues("T", {{"A", std::to_string(i)}})}, table);
    e.writeCsv(dir.file("clip.csv"), table);
    EXPECT_EQ(readText(dir.file("clip.csv")), "Index,A\r\n       0,0\r\n       1,1\r\n       2,2\r\n");
}

TEST(CsvOutputTest, WqnRealignment) {
    struct Case {
        const char* what;
        int32_t rows;
        std::string lag;
        std::pair<std::string, std::string> borders;
        std::vector<std::string> logs;
        // These are the cells from Focus Distance to Linear Iris of each written row, joined by
        // commas.
        std::vector<std::string> lensColumns;  // per written row: the Focus Distance..Linear Iris cells
    };
    // With lag 2 and four rows, rows 0 and 1 take Focus Distance and Linear Iris from rows 2 and
    // 3, and their lag value becomes 0. The last two rows keep their own cells. Lag 255 causes no
    // move, a lag larger than the row count is skipped, and a non-numeric lag is reported as not
    // set.
    const Case cases[] = {
        {"lag 2 moves the lens columns up two rows", 4, "2", {"Lens Focus Distance", "Lens Linear Iris"},
         {"WQN section range is: Lens Focus Distance ... Lens Linear Iris\n", "Lag Type: 1\n",
          "Lag Value: 2\n", "Realigning WQN data ... \n"},
         {"f2,1,0,l2", "f3,1,0,l3", "f2,1,2,l2", "f3,1,2,l3"}},
        {"lag 255 counts as none", 2, "255", {"Lens Focus Distance", "Lens Linear Iris"},
         {"WQN section range is: Lens Focus Distance ... Lens Linear Iris\n", "Lag Type: 1\n",
          "Lag Value: 255\nLag Value is 255(0xFF). Setting 0 lag.\n"},
         {"f0,1,255,l0", "f1,1,255,l1"}},
        {"too few rows", 2, "3", {"Lens Focus Distance", "Lens Linear Iris"},
         {"WQN section range is: Lens Focus Distance ... Lens Linear Iris\n", "Lag Type: 1\n",
          "Lag Value: 3\n", "Realigning WQN data ... \n",
          "Not enough frames in sequence to apply lag 3 (skipped).\n"},
         {"f0,1,3,l0", "f1,1,3,l1"}},
        {"a huge lag never wraps", 2, "4294967295", {"Lens Focus Distance", "Lens Linear Iris"},
         {"WQN section range is: Lens Focus Distance ... Lens Linear Iris\n", "Lag Type: 1\n",
          "Lag Value: 4294967295\n", "Realigning WQN data ... \n",
          "Not enough frames in sequence to apply lag 4294967295 (skipped).\n"},
         {"f0,1,4294967295,l0", "f1,1,4294967295,l1"}},
        {"a lag that is no number", 2, "--", {"Lens Focus Distance", "Lens Linear Iris"},
         {"WQN section range is: Lens Focus Distance ... Lens Linear Iris\n", "Lag Type: 1\n",
          "Lag Value is not set.\n"},
         {"f0,1,--,l0", "f1,1,--,l1"}},
        {"a lag column after the moved span; moved cells change the row's length", 12, "2",
         {"Lens Focus Distance", "Wqn Lag Type"},
         {"WQN section range is: Lens Focus Distance ... Wqn Lag Type\n", "Lag Type: 1\n", "Lag Value: 2\n",
          "Realigning WQN data ... \n"},
         {"f2,1,0,l0", "f3,1,0,l1", "f4,1,0,l2", "f5,1,0,l3", "f6,1,0,l4", "f7,1,0,l5", "f8,1,0,l6", "f9,1,0,l7",
          "f10,1,0,l8", "f11,1,0,l9", "f10,1,2,l10", "f11,1,2,l11"}},
        {"a lag column before the moved span", 3, "1", {"Lens Linear Iris", "Lens Linear Iris"},
         {"WQN section range is: Lens Linear Iris ... Lens Linear Iris\n", "Lag Type: 1\n", "Lag Value: 1\n",
          "Realigning WQN data ... \n"},
         {"f0,1,0,l1", "f1,1,0,l2", "f2,1,1,l2"}},
        {"missing border", 2, "1", {"Lens Focus Distance", "Lens Iris"},
         {"Missing WQN section borders [Lens Focus Distance],[Lens Iris].\n"}, {"f0,1,1,l0", "f1,1,1,l1"}},
        {"no borders", 2, "1", {"", "Lens Linear Iris"}, {"No WQN section given.\n"}, {"f0,1,1,l0", "f1,1,1,l1"}},
    };
    for (const Case& c : cases) {
        // The borders given must match column names exactly. A missing name is reported with both
        // borders, and an empty first border means no section.
        SCOPED_TRACE(c.what);
        fixtures::TempDir dir;
        Extractor e;
        e.setWqnLagRealignment(true);
        e.setWqnSectionBorders(c.borders.first, c.borders.second);
        CsvTable table;
        fillLensTable(e, table, 0, c.rows, c.lag);
        e.writeCsv(dir.file("clip.csv"), table);
        EXPECT_EQ(e.texts(1), c.logs);
        std::string expected = "Index,A,Lens Focus Distance,Wqn Lag Type,Wqn Lag Value,Lens Linear Iris,B\r\n";
        for (std::size_t i = 0; i < c.lensColumns.size(); ++i) {
            const std::string n = std::to_string(i);
            // Pads the index to eight characters. For example, n = "10" gets six spaces.
            expected += std::string(8 - n.size(), ' ') + n + ",a" + n + "," + c.lensColumns[i] + ",b" + n + "\r\n";
        }
        EXPECT_EQ(readText(dir.file("clip.csv")), expected);
    }
}

// With lag 1 over two rows, row 0 takes row 1's quoted Focus Distance and Linear Iris cells whole,
// quotes included, and its lag value becomes 0. Columns A and B stay in place.
TEST(CsvOutputTest, RealignmentMovesQuotedCellsWhole) {
    fixtures::TempDir dir;
    Extractor e;
    e.setWqnLagRealignment(true);
    e.setWqnSectionBorders("Lens Focus Distance", "Lens Linear Iris");
    CsvTable table;
    for (int32_t i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        e.appendCsvRow(i,
                       {themeWithValues("Cam", {{"A", "a," + n}}),
                        themeWithValues("Lens Information", {{"Lens Focus Distance", "f\"" + n},
                                                   {"Wqn Lag Type", "1"},
                                                   {"Wqn Lag Value", "1"},
                                                   {"Lens Linear Iris", "l," + n}}),
                        themeWithValues("Root", {{"B", "b," + n}})},
                       table);
    }
    e.writeCsv(dir.file("clip.csv"), table);
    EXPECT_EQ(readText(dir.file("clip.csv")),
              "Index,A,Lens Focus Distance,Wqn Lag Type,Wqn Lag Value,Lens Linear Iris,B\r\n"
              "       0,\"a,0\",\"f\"\"1\",1,0,\"l,1\",\"b,0\"\r\n"
              "       1,\"a,1\",\"f\"\"1\",1,1,\"l,1\",\"b,1\"\r\n");
}

TEST(CsvOutputTest, SplitsLinesOutsideQuotedCells) {
    struct Case {
        std::string line;
        char separator;
        std::vector<std::string_view> cells;
    };
    // The cases cover several edge inputs. An empty line gives one empty cell. Quoted stretches
    // hide separators, and an unclosed quote runs to the end of the line. A quote used as the
    // separator leaves the whole line one cell. The existing comment marks lines long enough to be
    // read in eight-byte steps.
    const Case cases[] = {
        {"a,b,c", ',', {"a", "b", "c"}},
        {"", ',', {""}},
        {",,", ',', {"", "", ""}},
        {"x,", ',', {"x", ""}},
        {"\"x,y\",b", ',', {"\"x,y\"", "b"}},
        {"\"say \"\"hi,\"\"\",z,\"\"", ',', {"\"say \"\"hi,\"\"\"", "z", "\"\""}},
        {"a,\"open,rest", ',', {"a", "\"open,rest"}},
        {"a\tb,c\t\"d\te\"", '\t', {"a", "b,c", "\"d\te\""}},
        {"a\"b\"c", '"', {"a\"b\"c"}},
        // Long lines, read eight bytes at a time up to the first quote.
        {"1234567,12345678,,1234567890123456,x", ',', {"1234567", "12345678", "", "1234567890123456", "x"}},
        {",,,,,,,,,,,,,,,,,", ',', std::vector<std::string_view>(18, "")},
        {"caf\xC3\xA9 \xFF\xAC,\x2C\xACz;;\xAC", ',', {"caf\xC3\xA9 \xFF\xAC", "", "\xACz;;\xAC"}},
        {"caf\xC3\xA9 \xFF\xAC,\x2C\xACz;;\xAC", ';', {"caf\xC3\xA9 \xFF\xAC,\x2C\xACz", "", "\xAC"}},
        {"cell one,cell two,\"q,uoted\",after,the,quote", ',',
         {"cell one", "cell two", "\"q,uoted\"", "after", "the", "quote"}},
        {"abcdefgh\"ijklmnop,qrs\"tu,vwxyz,0123456789", ',', {"abcdefgh\"ijklmnop,qrs\"tu", "vwxyz", "0123456789"}},
        {"abcdefg,\"open, to the end of a line", ',', {"abcdefg", "\"open, to the end of a line"}},
        {"\t\t\ta\t\t\tb\t\t\tc\t\t\td", '\t', {"", "", "", "a", "", "", "b", "", "", "c", "", "", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(splitCsvLine(c.line, c.separator), c.cells);
        // findNthSeparator counts from 1. Asking for separator 0, or for as many separators as
        // there are cells, gives npos.
        EXPECT_EQ(findNthSeparator(c.line, c.separator, 0), std::string_view::npos);
        EXPECT_EQ(findNthSeparator(c.line, c.separator, c.cells.size()), std::string_view::npos);
        // The nth separator lies after the first n cells and the n - 1 separators between them.
        // For "a,b,c", n = 1 gives 1 and n = 2 gives 3.
        std::size_t cellStart = 0;
        for (std::size_t n = 1; n < c.cells.size(); ++n) {
            cellStart += c.cells[n - 1].size();
            EXPECT_EQ(findNthSeparator(c.line, c.separator, n), cellStart) << n;
            ++cellStart;
        }
    }
}

// The separators of a line read byte by byte: every quote opens or closes a quoted stretch,
// and only the separators outside one count.
std::vector<std::size_t> separatorsByteByByte(std::string_view line, char separator) {
    std::vector<std::size_t> found;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == separator && !quoted) {
            found.push_back(i);
        }
    }
    return found;
}

// Cells of many quotes, with separators and line breaks among them, at a row's start, middle
// and end: the walk reports the same separators as a byte-by-byte reading, also when it is
// stopped after any of them.
TEST(CsvOutputTest, CellsOfQuotesAreWalkedToTheSameSeparators) {
    const auto quotes = [](std::size_t n) { return std::string(n, '"'); };
    // A cell of n quote characters as the writer quotes it: 2n + 2 quotes.
    const auto quoteCell = [&](std::size_t n) { return quotes(2 * n + 2); };
    // An opening quote, then 3000 repeats of two quotes and a comma, then a closing quote. Each
    // pair of quotes toggles twice, so every comma stays inside one quoted stretch.
    std::string separatorsInside = "\"";
    std::string breaksInside = "\"";
    for (int i = 0; i < 3000; ++i) {
        separatorsInside += "\"\",";
        // Alternates CR LF and LF followed by a comma, so line breaks and separators both appear
        // inside the quoted stretch.
        breaksInside += i % 2 == 0 ? "\"\"\r\n" : "\"\"\n,";
    }
    separatorsInside += '"';
    breaksInside += '"';
    const std::string lines[] = {
        quoteCell(0),
        quoteCell(1) + ",a",
        "a," + quoteCell(1),
        quoteCell(5000) + ",a,b",
        "       0,a,b," + quoteCell(5000),
        "       0," + quoteCell(5000) + ",b,c,d,e,f,g,h,i," + quoteCell(3) + ",j",
        "1234567," + quoteCell(4999) + ",12345678,",
        separatorsInside + ",x,y",
        "x," + separatorsInside,
        "a,b," + breaksInside + ",c," + breaksInside,
        breaksInside + ",\r\n",
        quoteCell(1000) + "," + separatorsInside + "," + quoteCell(1000) + "," + breaksInside,
        // An odd quote leaves the rest of the line quoted.
        "a,b," + quotes(10001) + ",c,d",
        quotes(9999) + ",c",
        "a,\"" + quotes(4000) + ",b," + quotes(4001),
        // Quotes inside an unquoted cell, paired across the separators between them.
        "ab\"" + quotes(3000) + "cd,ef\"gh,ij",
        std::string(100, ',') + quoteCell(2000) + std::string(100, ','),
    };
    for (const char separator : {',', '\t', ';'}) {
        for (std::string line : lines) {
            // Every comma is replaced, including those inside quoted stretches, so the expected
            // positions are computed after the replacement.
            std::replace(line.begin(), line.end(), ',', separator);
            SCOPED_TRACE(line.substr(0, 40) + " (" + std::to_string(line.size()) + " bytes), separator " +
                         std::to_string(separator));
            const std::vector<std::size_t> expected = separatorsByteByByte(line, separator);
            std::vector<std::size_t> walked;
            // Returning true from the callback continues the walk to the next separator.
            forEachCsvSeparator(line, separator, [&](std::size_t position) {
                walked.push_back(position);
                return true;
            });
            ASSERT_EQ(walked, expected);
            // Stopped after k separators: the first k of them, no more.
            for (std::size_t k = 1; k <= expected.size(); k += 1 + expected.size() / 50) {
                std::vector<std::size_t> first;
                forEachCsvSeparator(line, separator, [&](std::size_t position) {
                    first.push_back(position);
                    // Returns false once k positions are collected, which should stop the walk
                    // after the kth separator.
                    return first.size() < k;
                });
                ASSERT_EQ(first, std::vector<std::size_t>(expected.begin(), expected.begin() + k)) << k;
                EXPECT_EQ(findNthSeparator(line, separator, k), expected[k - 1]) << k;
            }
            EXPECT_EQ(findNthSeparator(line, separator, expected.size() + 1), std::string_view::npos);
            // A line always splits into one more cell than it has separators outside quotes.
            EXPECT_EQ(splitCsvLine(line, separator).size(), expected.size() + 1);
        }
    }
}

TEST(CsvOutputTest, RealignmentWithoutLagColumns) {
    fixtures::TempDir dir;
    Extractor e;
    e.setWqnLagRealignment(true);
    // The borders name existing columns, but there are no Wqn lag columns. The result is a log
    // message and an unchanged file.
    e.setWqnSectionBorders("A", "B");
    CsvTable table;
    e.appendCsvRow(0, {themeWithValues("T", {{"A", "1"}, {"B", "2"}})}, table);
    e.writeCsv(dir.file("clip.csv"), table);
    EXPECT_THAT(e.texts(1), ElementsAre("WQN section range is: A ... B\n", "Could not retrieve Lag Value\n"));
    EXPECT_EQ(readText(dir.file("clip.csv")), "Index,A,B\r\n       0,1,2\r\n");
}

TEST(CsvOutputTest, ConsoleTable) {
    struct Case {
        const char* what;
        std::string separator;
        std::string expected;
    };
    const Case cases[] = {
        {"tab separated cells are aligned", "tab",
         "\nIndex     Name  Value  \n          \n       0  x     10     \n       1  yyy   2      \n"},
        {"a comma separated row is one cell", ",",
         "\nIndex,Name,Value  \n                  \n       0,x,10     \n       1,yyy,2    \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Extractor e;
        e.setConsoleOutput(true);
        e.setSeparator(c.separator);
        CsvTable table;
        e.appendCsvRow(0, {themeWithValues("T", {{"Name", "x"}, {"Value", "10"}})}, table);
        e.appendCsvRow(1, {themeWithValues("T", {{"Name", "yyy"}, {"Value", "2"}})}, table);
        ::testing::internal::CaptureStdout();
        // In console mode the table goes to stdout. The unwritable path is never opened, and no
        // message is recorded.
        e.writeCsv("/nonexistent/never-written.csv", table);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected);
        EXPECT_TRUE(e.messages.empty());
    }
}

}  // namespace
