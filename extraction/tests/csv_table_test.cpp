#include "extraction/csv_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {
namespace csv_table_test {

// Rows keep their text when they fill a block, cross into the next one, or are larger than
// a block on their own.
TEST(CsvTableTest, RowsKeepTheirTextAcrossBlocks) {
    CsvTable table;
    auto rowText = [](std::size_t i) { return std::to_string(i) + std::string(900 + i % 61, static_cast<char>('a' + i % 26)); };
    constexpr std::size_t kRows = 5000;  // about 4.5 MiB of rows: several blocks
    for (std::size_t i = 0; i < kRows; ++i) table.appendRow(static_cast<int32_t>(i), rowText(i));
    const std::string huge(5u << 20, 'h');
    table.appendRow(-1, huge);
    table.appendRow(-2, "after");
    table.appendRow(-3, "");

    ASSERT_EQ(table.rowCount(), kRows + 3);
    for (std::size_t i = 0; i < kRows; ++i) {
        ASSERT_EQ(table.row(i), rowText(i)) << "row " << i;
        ASSERT_EQ(table.rowFrameIndex(i), static_cast<int32_t>(i));
    }
    EXPECT_EQ(table.row(kRows), huge);
    EXPECT_EQ(table.row(kRows + 1), "after");
    EXPECT_EQ(table.row(kRows + 2), "");
}

// A table writes into the blocks a dropped table left, and its rows are its own: the next
// clip of a run reuses the memory of the one before instead of mapping fresh pages. What is
// kept is bounded: a table larger than the bound leaves only that much behind.
TEST(CsvTableTest, NextTableReusesTheBlocksOfADroppedOne) {
    const std::string row(4000, 'r');
    // The blocks earlier tables of this process left are taken first.
    CsvTable drain;
    while (CsvTable::spareBlockCount() > 0) drain.appendRow(0, row);
    {
        CsvTable first;
        for (int32_t i = 0; i < 1500; ++i) first.appendRow(i, row);  // about 6 MiB: several blocks
    }
    const std::size_t left = CsvTable::spareBlockCount();
    ASSERT_GE(left, 3u);
    {
        CsvTable next;
        for (int32_t i = 0; i < 1000; ++i) next.appendRow(i, std::to_string(i) + row);
        for (std::size_t i = 0; i < next.rowCount(); ++i) ASSERT_EQ(next.row(i), std::to_string(i) + row) << "row " << i;
        EXPECT_LE(CsvTable::spareBlockCount(), left - 2);
    }
    EXPECT_EQ(CsvTable::spareBlockCount(), left);
    {
        CsvTable huge;
        for (int32_t i = 0; i < 30000; ++i) huge.appendRow(i, row);  // about 120 MiB
    }
    EXPECT_EQ(CsvTable::spareBlockCount(), 32u);  // 64 MiB of 2 MiB blocks
}

TEST(CsvTableTest, ColumnsOfOneThemeShareItsNumber) {
    CsvTable table;
    const uint32_t first = table.addLayout({{"A", "x", 0, ""}, {"A", "y", 0, ""}, {"B", "x", 0, ""}});
    const uint32_t second = table.addLayout({{"B", "z", 0, ""}, {"C", "x", 0, ""}, {"A", "w", 0, ""}});
    std::vector<uint32_t> ids = table.layout(first);
    const std::vector<uint32_t>& more = table.layout(second);
    ids.insert(ids.end(), more.begin(), more.end());
    for (uint32_t a : ids) {
        for (uint32_t b : ids) {
            SCOPED_TRACE(table.column(a).theme + "/" + table.column(a).name + " and " + table.column(b).theme + "/" +
                         table.column(b).name);
            EXPECT_EQ(table.columnTheme(a) == table.columnTheme(b), table.column(a).theme == table.column(b).theme);
        }
    }
}

// The separators a row writer keeps for the marked columns are those a walk of the finished
// row finds: over quoted cells (the separator itself, quotes), cells copied from an earlier
// row, long rows that move to a fresh block, marks past the row's last cell and two marks on
// one cell. Rows that finishRows rewrites, rows stored whole and rows written without their
// layout keep none.
TEST(CsvTableTest, KeptSeparatorsOfMarkedColumnsAreThoseAWalkFinds) {
    for (const char separator : {'\t', ','}) {
        SCOPED_TRACE(separator);
        CsvTable table;
        table.markColumns({{"c", 0}, {"f", 1}, {"e", 0}, {"e", 1}, {"missing", 0}});
        std::vector<CsvTable::Column> columns;
        for (const char* name : {"a", "b", "c", "d", "e", "f"}) columns.push_back({"T", name, 0, ""});
        const uint32_t layout = table.addLayout(columns);
        const std::vector<std::size_t> cells{3, 7, 5, 6, std::string_view::npos};
        EXPECT_EQ(table.markedCells(layout), cells);

        const std::vector<std::string> values{"plain", std::string("se") + separator + "p", "\"q\"", "", std::string(3000, 'w'),
                                              "x"};
        std::string copied;  // cells 2 to 4 of the row before, as its writer wrote them
        std::vector<uint32_t> copiedEnds;  // where they end in `copied`, plus kBase
        constexpr uint32_t kBase = 100;
        constexpr int kRows = 3000;
        for (int i = 0; i < kRows; ++i) {
            CsvRowWriter row(table, separator, layout);
            row.firstCell(std::to_string(i));
            row.nextCell(values[static_cast<std::size_t>(i) % values.size()]);
            if (i % 3 == 1) {
                // Every other copy tells where the separators are.
                if (i % 2 == 0) {
                    row.appendWritten(copied, 3, copiedEnds.data(), kBase);
                } else {
                    row.appendWritten(copied, 3);
                }
            } else {
                const std::size_t from = row.size();
                copiedEnds.clear();
                for (int c = 0; c < 3; ++c) {
                    row.nextCell(values[static_cast<std::size_t>(i + c + 1) % values.size()]);
                    copiedEnds.push_back(static_cast<uint32_t>(row.size() - from) + kBase);
                }
                copied.assign(row.written(from));
            }
            row.nextCell(values[static_cast<std::size_t>(i + 4) % values.size()]);
            row.nextCell(std::to_string(i % 5));
            row.finish(i, layout);
        }
        table.appendRow(kRows, "stored\twhole", layout);
        {
            CsvRowWriter row(table, separator);
            row.firstCell("no layout given");
            for (int c = 0; c < 6; ++c) row.nextCell("v");
            row.finish(kRows + 1, layout);
        }
        table.finishRows(separator);

        std::size_t positions[5];
        for (int i = 0; i < kRows; ++i) {
            ASSERT_TRUE(table.markedSeparators(static_cast<std::size_t>(i), cells, positions)) << i;
            const std::string_view text = table.row(static_cast<std::size_t>(i));
            for (std::size_t m = 0; m < cells.size(); ++m) {
                const std::size_t walked = cells[m] == std::string_view::npos ? std::string_view::npos
                                                                               : findNthSeparator(text, separator, cells[m]);
                ASSERT_EQ(positions[m], walked) << "row " << i << ", mark " << m;
            }
        }
        EXPECT_FALSE(table.markedSeparators(kRows, cells, positions));
        EXPECT_FALSE(table.markedSeparators(kRows + 1, cells, positions));
        const std::vector<std::size_t> others{3, 7, 5, 6, 1};
        EXPECT_FALSE(table.markedSeparators(0, others, positions));
    }
    // A row of a layout that is not the table's columns is rewritten: its kept separators go.
    CsvTable table;
    table.markColumns({{"b", 0}});
    const uint32_t first = table.addLayout({{"T", "a", 0, ""}, {"T", "b", 0, ""}});
    CsvRowWriter row(table, ',', first);
    row.firstCell("0");
    row.nextCell("1");
    row.nextCell("2");
    row.finish(0, first);
    table.addLayout({{"T", "a", 0, ""}, {"T", "n", 0, ""}, {"T", "b", 0, ""}});
    std::size_t position = 0;
    const std::size_t cell[] = {2};
    ASSERT_TRUE(table.markedSeparators(0, cell, {&position, 1}));
    table.finishRows(',');
    EXPECT_EQ(table.row(0), "0,1,--,2");
    EXPECT_FALSE(table.markedSeparators(0, cell, {&position, 1}));
}

// A row written in place holds what appendCsvCell makes of the same cells: every byte value
// at the start, in the middle and at the end of cells of several lengths, under each separator.
TEST(CsvTableTest, RowsWrittenInPlaceQuoteAsAppendCsvCell) {
    for (char separator : {'\t', ',', ';', ' '}) {
        CsvTable table;
        std::vector<std::string> expected;
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            const std::vector<std::string> cells = {
                std::string(1, c), "ab" + std::string(1, c) + "cd", std::string(7, 'x') + c,
                c + std::string(15, 'y'), "", "\"\"" + std::string(1, c) + "\"", std::string(40, c)};
            CsvRowWriter row(table, separator);
            std::string line;
            row.firstCell(std::to_string(byte));
            appendCsvCell(line, std::to_string(byte), separator);
            for (const std::string& cell : cells) {
                row.nextCell(cell);
                line += separator;
                appendCsvCell(line, cell, separator);
            }
            row.finish(byte, CsvTable::kNoLayout);
            expected.push_back(line);
        }
        ASSERT_EQ(table.rowCount(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(table.row(i), expected[i]) << "separator " << int{separator} << ", byte " << i;
    }
}

// Rows written in place keep their text when one has to move to a fresh block half-written,
// when one is larger than a block, and next to rows stored whole.
TEST(CsvTableTest, RowsWrittenInPlaceKeepTheirTextAcrossBlocks) {
    CsvTable table;
    std::vector<std::string> expected;
    auto write = [&](int32_t index, const std::vector<std::string>& cells) {
        CsvRowWriter row(table, ',');
        std::string line;
        for (std::size_t j = 0; j < cells.size(); ++j) {
            if (j == 0) {
                row.firstCell(cells[j]);
            } else {
                row.nextCell(cells[j]);
                line += ',';
            }
            appendCsvCell(line, cells[j], ',');
        }
        row.finish(index, CsvTable::kNoLayout);
        expected.push_back(line);
    };
    for (int32_t i = 0; i < 5000; ++i) {
        std::vector<std::string> cells{std::to_string(i)};
        for (int j = 0; j < 30; ++j) cells.push_back(std::string(static_cast<std::size_t>(1 + (i + j) % 57), 'a' + j % 26));
        if (i % 7 == 0) cells.push_back("quo\"ted, " + std::to_string(i));
        write(i, cells);
        if (i == 2500) {
            write(-1, {"big", std::string((2u << 20) + 100, 'b'), std::string(1000, ','), "after"});
            table.appendRow(-2, "stored whole");
            expected.push_back("stored whole");
        }
    }
    write(-3, {});
    write(-4, {""});
    ASSERT_EQ(table.rowCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(table.row(i), expected[i]) << "row " << i;
    EXPECT_EQ(table.rowFrameIndex(2501), -1);
    EXPECT_EQ(table.rowFrameIndex(2502), -2);
}

// How a row of the storage cases is made.
enum class RowKind {
    Whole,       // stored whole by appendRow
    SmallCells,  // written in place, cells of up to 10,000 bytes
    OneCell,     // written in place, the index and one cell of the rest
    QuotesCell,  // written in place, the index and one cell of quotes only (each doubled)
};

// The cells of row `i` of about `bytes` bytes, as `kind` writes them.
std::vector<std::string> rowCells(std::size_t i, std::size_t bytes, RowKind kind) {
    std::vector<std::string> cells{std::to_string(i)};
    std::size_t left = bytes > cells[0].size() + 1 ? bytes - cells[0].size() - 1 : 0;
    const char letter = static_cast<char>('a' + i % 26);
    switch (kind) {
    case RowKind::Whole:
    case RowKind::OneCell:
        cells.push_back(std::string(left, letter));
        break;
    case RowKind::SmallCells:
        while (left > 0) {
            const std::size_t size = std::min<std::size_t>(left - 1, 10000);
            cells.push_back(std::string(size, letter));
            left -= std::min(left, size + 1);
        }
        break;
    case RowKind::QuotesCell:
        cells.push_back(std::string(left > 2 ? (left - 2) / 2 : 0, '"'));
        break;
    }
    return cells;
}

// The row of these cells as appendCsvCell makes it.
std::string csvLine(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c > 0) line += ',';
        appendCsvCell(line, cells[c], ',');
    }
    return line;
}

// Appends row `i` of these cells to the table as `kind` does.
void addRow(CsvTable& table, std::size_t i, const std::vector<std::string>& cells, RowKind kind) {
    if (kind == RowKind::Whole) {
        table.appendRow(static_cast<int32_t>(i), csvLine(cells));
        return;
    }
    CsvRowWriter row(table, ',');
    row.firstCell(cells[0]);
    for (std::size_t c = 1; c < cells.size(); ++c) row.nextCell(cells[c]);
    row.finish(static_cast<int32_t>(i), CsvTable::kNoLayout);
}

// The bound the table's header states for the memory that holds its rows.
void expectHeldWithinBound(const CsvTable& table, std::size_t rowBytes) {
    EXPECT_GE(table.heldBytes(), rowBytes);
    EXPECT_LE(table.heldBytes(), rowBytes + rowBytes / 15 + 3 * CsvTable::kBlockSize)
        << "rows of " << rowBytes << " bytes";
}

// Rows of any size read back as written, and the memory that holds them stays below their
// bytes plus a fifteenth, plus three blocks: tiny rows, rows around the largest row that
// moves on to a fresh block, just over a third and just over half a block (which a block's
// rest cannot take a second or third time), larger than a block, of several megabytes, and
// rows of these sizes one after the other. Rows of a third and of a half of a block are
// written until they would strand far more than that slack if each moved on to a fresh
// block: a third of a block per two rows, or half a block per row.
TEST(CsvTableTest, MemoryThatHoldsRowsOfAnySizeStaysNearTheirBytes) {
    constexpr std::size_t kBlock = CsvTable::kBlockSize;
    const std::vector<std::size_t> sizes{
        1000,
        CsvTable::kLargeRow - 1,
        CsvTable::kLargeRow + 1,
        kBlock / 3 + 1000,  // just over a third
        kBlock / 2 + 1000,  // just over half
        kBlock + 1000,
        (3u << 20) + 3,
    };
    // The row sizes of a case, repeated, and the bytes of rows it writes at least.
    struct Case {
        std::vector<std::size_t> cycle;
        std::size_t bytes = 6u << 20;
    };
    std::vector<Case> cases;
    for (std::size_t size : sizes) cases.push_back({{size}});
    cases.push_back({sizes});
    cases.push_back({{kBlock / 3 + 1000, 200, kBlock / 2 + 1000, 5000, CsvTable::kLargeRow + 1, 70000}});
    // A fresh block for every two rows of a third would hold 24 MiB of them in 36 MiB, past
    // the bound's 31.6 MiB; one for every row of a half, 12 MiB in 24 MiB, past 18.8 MiB.
    cases.push_back({{kBlock / 3 + 1000}, 24u << 20});
    cases.push_back({{kBlock / 2 + 1000}, 12u << 20});
    for (const RowKind kind : {RowKind::Whole, RowKind::SmallCells, RowKind::OneCell, RowKind::QuotesCell}) {
        for (const auto& [cycle, target] : cases) {
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", first size " +
                         std::to_string(cycle.front()) + ", sizes " + std::to_string(cycle.size()));
            CsvTable table;
            std::vector<std::string> expected;
            std::size_t bytes = 0;
            // The case's bytes of rows, at least two, and each size at least once.
            const std::size_t rows = std::max<std::size_t>(2, cycle.size());
            for (std::size_t i = 0; bytes < target || i < rows; ++i) {
                const std::vector<std::string> cells = rowCells(i, cycle[i % cycle.size()], kind);
                addRow(table, i, cells, kind);
                expected.push_back(csvLine(cells));
                bytes += expected.back().size();
            }
            ASSERT_EQ(table.rowCount(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(table.row(i), expected[i]) << "row " << i;
            expectHeldWithinBound(table, bytes);
        }
    }
}

// A cell of quotes only is twice its size written: rows of such cells around the edges of a
// block and of the largest row that moves on to a fresh block, after a row that leaves the
// block empty or nearly full, read back as written, within the bound.
TEST(CsvTableTest, CellsOfQuotesAroundTheBlockEdges) {
    constexpr std::size_t kBlock = CsvTable::kBlockSize;
    constexpr std::size_t kLarge = CsvTable::kLargeRow;
    std::vector<std::size_t> quotes;
    for (const std::size_t edge : {kLarge / 2, kLarge, kBlock / 2, kBlock}) {
        // The cell quoted (2 n + 3 bytes with its separator) just within and past the edge,
        // and the cell as it is just within, at and past the edge.
        for (const std::size_t size : {edge / 2 - 2, edge / 2 - 1, edge / 2, edge - 1, edge, edge + 1})
            quotes.push_back(size);
    }
    for (const std::size_t before : {std::size_t{0}, kBlock - 1000}) {
        for (const std::size_t size : quotes) {
            SCOPED_TRACE("after " + std::to_string(before) + " bytes, " + std::to_string(size) + " quotes");
            CsvTable table;
            std::vector<std::string> expected;
            std::size_t bytes = 0;
            if (before > 0) {
                const std::vector<std::string> cells = rowCells(0, before, RowKind::SmallCells);
                addRow(table, 0, cells, RowKind::SmallCells);
                expected.push_back(csvLine(cells));
                bytes += expected.back().size();
            }
            const std::string cell(size, '"');
            for (std::size_t i = 1; i <= 2; ++i) {
                addRow(table, i, {std::to_string(i), cell, "after"}, RowKind::OneCell);
                // The cell quoted: each of its quotes doubled, between quotes.
                expected.push_back(std::to_string(i) + ",\"" + cell + cell + "\",after");
                bytes += expected.back().size();
            }
            ASSERT_EQ(table.rowCount(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(table.row(i), expected[i]) << "row " << i;
            expectHeldWithinBound(table, bytes);
        }
    }
}

// Large rows fill an area and move on to a fresh one: rows stored whole until the area is
// nearly full, a row written in place that grows from the block past the area's rest into a
// fresh area and past that one too, a row stored whole in the rest of the last area, a row
// written in place that grows from the block into it, and small rows in the block after them.
TEST(CsvTableTest, LargeRowsMoveOnToFreshAreas) {
    CsvTable table;
    std::vector<std::string> expected;
    std::size_t bytes = 0;
    auto add = [&](std::size_t i, std::size_t megabytes, RowKind kind) {
        std::vector<std::string> cells{std::to_string(i)};
        for (std::size_t c = 0; c < megabytes; ++c) cells.emplace_back((1u << 20) - 1, static_cast<char>('a' + c % 26));
        addRow(table, i, cells, kind);
        expected.push_back(csvLine(cells));
        bytes += expected.back().size();
    };
    std::size_t i = 0;
    // Areas are 16 MiB.
    while (bytes < (15u << 20)) add(i++, 3, RowKind::Whole);
    add(i++, 20, RowKind::SmallCells);
    add(i++, 3, RowKind::Whole);
    add(i++, 3, RowKind::SmallCells);
    for (int small = 0; small < 100; ++small) add(i++, 0, RowKind::SmallCells);

    ASSERT_EQ(table.rowCount(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) ASSERT_EQ(table.row(r), expected[r]) << "row " << r;
    expectHeldWithinBound(table, bytes);
}

}  // namespace csv_table_test
}  // namespace
