// The paged table's text store: places, refusals, clearing and its memory.
#include "app/table_page_store.h"

#include <gtest/gtest.h>

#include <string>

namespace {
namespace table_page_store_test {

TEST(TablePageStore, TextsLandOnTheirPageRowAndColumn) {
    FXR::TablePageStore store(50, 4, 3);
    EXPECT_TRUE(store.set(0, 0, "a"));
    EXPECT_TRUE(store.set(120, 3, "last"));  // page 2, row 20; page 1 never written
    EXPECT_TRUE(store.set(0, 0, "again"));
    EXPECT_EQ(store.text(0, 0, 0), "again");
    EXPECT_EQ(store.text(2, 20, 3), "last");
    EXPECT_EQ(store.text(2, 20, 2), "");
    EXPECT_EQ(store.text(1, 0, 0), "");
    EXPECT_EQ(store.text(9, 0, 0), "");
    EXPECT_FALSE(store.isWritten(1));
    EXPECT_TRUE(store.isWritten(2));
    // No place: a column beyond the columns per page, a row beyond the page count.
    EXPECT_FALSE(store.set(0, 4, "x"));
    EXPECT_FALSE(store.set(150, 0, "x"));
    // A later row that uses more columns keeps what the earlier rows hold.
    FXR::TablePageStore wide(3, 10, 1);
    wide.set(0, 0, "r0");
    wide.set(1, 9, "r1c9");
    EXPECT_EQ(wide.text(0, 0, 0), "r0");
    EXPECT_EQ(wide.text(0, 1, 9), "r1c9");
    // clear blanks every page, also those after the gap.
    store.clear();
    EXPECT_FALSE(store.isWritten(0));
    EXPECT_FALSE(store.isWritten(2));
    EXPECT_EQ(store.text(2, 20, 3), "");
}

TEST(TablePageStore, HoldsLittleMoreThanTheTexts) {
    // 2,000 rows of 220 fields of 8 characters, as a CSV: 9 bytes a field with its separator.
    FXR::TablePageStore store(50, 350, 70000);
    const std::string field = "12345678";
    for (unsigned row = 0; row < 2000; ++row)
        for (unsigned column = 0; column < 220; ++column) store.set(row, column, field);
    const std::size_t csvBytes = 2000u * 220u * 9u;
    EXPECT_LE(store.memoryBytes(), 2 * csvBytes);
}

}  // namespace table_page_store_test
}  // namespace
