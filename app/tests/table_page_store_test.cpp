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

TEST(TablePageStore, PagesWiderOrNarrowerThanTheOneBeforeKeepTheirTexts) {
    // Page 0 uses 3 columns, page 1 grows to 5, page 2 uses 1 and page 3 only row 1.
    FXR::TablePageStore store(2, 8, 4);
    const unsigned widths[] = {3, 5, 1};
    for (unsigned page = 0; page < 3; ++page)
        for (unsigned r = 0; r < 2; ++r)
            for (unsigned c = 0; c < widths[page] + r; ++c)
                store.set(page * 2 + r, c, std::to_string(page) + ":" + std::to_string(r) + ":" + std::to_string(c));
    store.set(7, 6, "3:1:6");
    for (unsigned page = 0; page < 4; ++page)
        for (unsigned r = 0; r < 2; ++r)
            for (unsigned c = 0; c < 8; ++c) {
                SCOPED_TRACE(std::to_string(page) + ":" + std::to_string(r) + ":" + std::to_string(c));
                const bool written = page < 3 ? c < widths[page] + r : r == 1 && c == 6;
                const std::string expected =
                    written ? std::to_string(page) + ":" + std::to_string(r) + ":" + std::to_string(c) : "";
                EXPECT_EQ(store.text(page, r, c), expected);
            }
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
