#include "extraction/csv_table.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
