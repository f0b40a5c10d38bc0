// The paged table's text store: places, refusals, clearing and its memory.
#include "app/table_page_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Cells of every length class (one length byte, two, three), rows written out of order, cells
// written again and skipped columns, over many seeds: the store answers as a plain grid of
// the last texts written.
TEST(TablePageStore, AnswersAsAGridOfTheLastTextsWritten) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        constexpr unsigned kRows = 7, kColumns = 6, kPages = 3;
        FXR::TablePageStore store(static_cast<int>(kRows), static_cast<int>(kColumns), static_cast<int>(kPages));
        std::map<std::pair<unsigned, unsigned>, std::string> grid;
        const std::size_t lengths[] = {0, 1, 5, 127, 128, 300, 16384};
        // Mostly in order, as tables are filled; now and then anywhere.
        unsigned row = 0, column = 0;
        for (int step = 0; step < 60; ++step) {
            if (random() % 5 == 0) {
                row = static_cast<unsigned>(random() % (kRows * kPages));
                column = static_cast<unsigned>(random() % kColumns);
            } else if (++column >= kColumns || random() % 4 == 0) {
                column = static_cast<unsigned>(random() % 2);
                row = std::min<unsigned>(row + 1 + static_cast<unsigned>(random() % 2), kRows * kPages - 1);
            }
            const std::string text(lengths[random() % std::size(lengths)], static_cast<char>('a' + step % 26));
            ASSERT_TRUE(store.set(row, column, text));
            grid[{row, column}] = text;
        }
        std::vector<std::string_view> texts;
        for (unsigned r = 0; r < kRows * kPages; ++r) {
            store.rowTexts(r / kRows, r % kRows, texts);
            for (unsigned c = 0; c < kColumns; ++c) {
                const auto found = grid.find({r, c});
                const std::string_view expected = found == grid.end() ? std::string_view() : found->second;
                ASSERT_TRUE(store.text(r / kRows, r % kRows, c) == expected) << "seed " << seed << " " << r << ":" << c;
                ASSERT_TRUE((c < texts.size() ? texts[c] : std::string_view()) == expected) << "seed " << seed;
            }
        }
    }
}

// 2,000 rows of 220 fields as a CSV holds them (one to seven digits, each with its
// separator): the store holds little more than the CSV's bytes, whatever the fields' length.
TEST(TablePageStore, HoldsAboutTheSizeOfTheTableAsCsv) {
    for (const std::size_t digits : {1u, 3u, 7u}) {
        FXR::TablePageStore store(50, 350, 70000);
        const std::string field(digits, '7');
        for (unsigned row = 0; row < 2000; ++row)
            for (unsigned column = 0; column < 220; ++column) store.set(row, column, field);
        const std::size_t csvBytes = 2000u * (220u * (digits + 1) + 1);
        EXPECT_LE(store.memoryBytes(), csvBytes + csvBytes / 8) << digits;
    }
}

}  // namespace table_page_store_test
}  // namespace
