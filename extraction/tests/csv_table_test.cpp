#include "extraction/csv_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

}  // namespace
