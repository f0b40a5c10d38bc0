// The CSV table reader against the table's writer: whatever cells the writer quotes (the
// separator, quotes, CR, LF), the reader gives them back; files read in blocks give what
// memory gives, also where a quote pair or a CR LF straddles two blocks; the bytes the writer
// never writes are read leniently; the limits end a reading with a clear error.
#include "extraction/csv_reader.h"
#include "extraction/csv_table.h"
#include "extraction/limits.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {
namespace csv_reader_test {

using Table = std::vector<std::vector<std::string>>;

Table readAll(CsvReader& reader) {
    Table records;
    CsvRecord record;
    while (reader.next(record)) {
        std::vector<std::string>& cells = records.emplace_back();
        for (std::size_t i = 0; i < record.size(); ++i) cells.emplace_back(record[i]);
    }
    return records;
}

Table readText(const std::string& text, char separator) {
    CsvReader reader = CsvReader::fromText(text, separator);
    Table table = readAll(reader);
    EXPECT_FALSE(reader.failed()) << reader.error();
    return table;
}

Table readFile(const std::string& path, char separator) {
    CsvReader reader(path, separator);
    Table table = readAll(reader);
    EXPECT_FALSE(reader.failed()) << reader.error();
    return table;
}

// The table as the engine writes it: each cell by the writer's rule, CR LF after every row.
std::string written(const Table& table, char separator) {
    std::string text;
    for (const auto& cells : table) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) text += separator;
            appendCsvCell(text, cells[i], separator);
        }
        text += "\r\n";
    }
    return text;
}

TEST(CsvReader, GivesBackTheCellsTheWriterQuoted) {
    const Table table = {
        {"Index", "Reel", "Scene", "Note"},
        {"0", "Reel \"7\"\tB", "12", "plain"},
        {"1", "two\r\nlines", "", "ends with CR\r"},
        {"2", "\"", "\"\"", "a,b"},
        {"3", "\n", "\r", " spaced "},
        {"4", "caf\xC3\xA9", "tab\tand\nline", "\"quoted\" start"},
        {""},
        {"6", "", "", ""},
    };
    for (const char separator : {'\t', ','}) {
        const std::string text = written(table, separator);
        EXPECT_EQ(readText(text, separator), table) << text;
        fixtures::TempDir dir;
        fixtures::writeFile(dir.file("t.csv"), {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        EXPECT_EQ(readFile(dir.file("t.csv"), separator), table);
    }
}

// Random cells over the bytes that matter, many seeds: what the writer writes reads back.
TEST(CsvReader, RandomTablesReadBackAsWritten) {
    const std::string alphabet = "ab \t,\"\r\n\xC3\xA9";
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const char separator = seed % 2 == 0 ? '\t' : ',';
        Table table(1 + random() % 6);
        for (auto& cells : table) {
            cells.resize(1 + random() % 5);
            for (std::string& cell : cells) {
                const std::size_t length = random() % 7;
                for (std::size_t i = 0; i < length; ++i) cell += alphabet[random() % alphabet.size()];
            }
        }
        ASSERT_EQ(readText(written(table, separator), separator), table) << "seed " << seed;
    }
}

// A quote pair, a closing quote and a CR LF each split over two blocks of the file: the
// reading equals the one from memory, offset by offset.
TEST(CsvReader, BlocksOfTheFileJoinWhereverTheySplitARecord) {
    fixtures::TempDir dir;
    const std::string tail = "\"a\"\"b\"\tc\r\n\"x\ny\"\r\nend\r\n";
    for (std::size_t before = CsvReader::kBlockBytes - 12; before <= CsvReader::kBlockBytes + 2; ++before) {
        const std::string text = std::string(before, 'f') + "\t" + tail;
        fixtures::writeFile(dir.file("t.csv"), {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        const Table expected = {{std::string(before, 'f'), "a\"b", "c"}, {"x\ny"}, {"end"}};
        ASSERT_EQ(readFile(dir.file("t.csv"), '\t'), expected) << before;
    }
}

// Cells of runs of quotes, between other bytes and alone, read from files in blocks of 1 to 9
// bytes, so that every run is cut at every point of it: each reads back as written.
TEST(CsvReader, RunsOfQuotesReadBackWhateverBlocksCutThem) {
    Table table;
    for (std::size_t run = 0; run <= 9; ++run) {
        const std::string quotes(run, '"');
        table.push_back({quotes, "a" + quotes + "b", quotes + "\t" + quotes, "x"});
    }
    table.push_back({std::string(3000, '"'), "after"});
    fixtures::TempDir dir;
    for (const char separator : {'\t', ','}) {
        const std::string text = written(table, separator);
        fixtures::writeFile(dir.file("t.csv"), {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        for (std::size_t block = 1; block <= 9; ++block) {
            CsvReader reader(dir.file("t.csv"), separator, block);
            ASSERT_EQ(readAll(reader), table) << "blocks of " << block << " bytes";
            EXPECT_FALSE(reader.failed()) << reader.error();
        }
    }
}

// What the writer never writes: read leniently, never refused.
TEST(CsvReader, ReadsWhatTheWriterNeverWritesLeniently) {
    struct Case {
        const char* name;
        std::string text;
        Table expected;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"one line end", "\r\n", {{""}}},
        {"last line without line end", "a\tb\r\nc", {{"a", "b"}, {"c"}}},
        {"LF line ends", "a\nb\n", {{"a"}, {"b"}}},
        {"quote inside an unquoted cell", "a\"b\tc\r\n", {{"a\"b", "c"}}},
        {"text after the closing quote", "\"ab\"cd\te\r\n", {{"abcd", "e"}}},
        {"a CR inside an unquoted cell", "a\rb\r\n", {{"a\rb"}}},
        {"a quoted cell cut by the end", "a\t\"open\ncell", {{"a", "open\ncell"}}},
        {"a quote just before the end", "\"x\"", {{"x"}}},
        {"a quoted CR before the line end", "\"a\r\"\r\n", {{"a\r"}}},
        {"empty cells around", "\t\t\r\n", {{"", "", ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(readText(c.text, '\t'), c.expected) << c.name;
}

TEST(CsvReader, LimitsEndTheReadingWithAClearError) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const std::string first = "kept\r\n";
    const Case cases[] = {
        {"a row too long", first + std::string(extraction_limits::kMaxCsvRecordBytes + 1, 'x') + "\r\n",
         "A table row is longer than 67108864 bytes"},
        {"a quote that never closes", first + "\"" + std::string(extraction_limits::kMaxCsvRecordBytes + 1, 'x'),
         "A table row is longer than 67108864 bytes"},
        {"too many cells", first + std::string(extraction_limits::kMaxCsvRecordCells, '\t') + "\r\n",
         "A table row has more than 65536 cells"},
    };
    for (const Case& c : cases) {
        CsvReader reader = CsvReader::fromText(c.text, '\t');
        const Table read = readAll(reader);
        ASSERT_EQ(read.size(), 1u) << c.name;
        EXPECT_EQ(read[0], std::vector<std::string>{"kept"}) << c.name;
        EXPECT_EQ(reader.error(), c.error) << c.name;
        CsvRecord record;
        EXPECT_FALSE(reader.next(record)) << c.name;
    }
    // As many cells as allowed read.
    CsvReader most = CsvReader::fromText(std::string(extraction_limits::kMaxCsvRecordCells - 1, '\t'), '\t');
    CsvRecord record;
    ASSERT_TRUE(most.next(record));
    EXPECT_EQ(record.size(), extraction_limits::kMaxCsvRecordCells);
}

TEST(CsvReader, AFileThatCannotBeOpenedFailsAtOnce) {
    fixtures::TempDir dir;
    CsvReader reader(dir.file("missing.csv"), '\t');
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.error(), "Could not open " + dir.file("missing.csv") + ": No such file or directory");
    CsvRecord record;
    EXPECT_FALSE(reader.next(record));
}

}  // namespace csv_reader_test
}  // namespace
