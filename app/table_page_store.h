// FXR::TablePageStore: the texts of a paged table, kept in pages of a fixed number of rows.
//
// A page takes no memory until its first text comes in. A written page keeps its rows' cells
// one after another in one byte buffer of its own, each cell as its length (one byte below
// 128, a byte more per 7 bits above) followed by its bytes, and per row where its cells start
// and how many it has. A cell therefore costs its text and one byte, about what the same
// table costs as CSV (the cell's separator), whatever its width: a table of 100,000 rows is
// held in about its CSV's size. A text for a column at or beyond the columns per page, or for
// a page at or beyond the page count, has no place and is refused.
//
// Tables are filled row after row, cell after cell: such a text is appended. A row's first
// text is appended wherever the row lies in its page, and so is a later text of the row whose
// cells end the page's bytes, for a column beyond its last written one. Any other text, for a
// column at or before the row's last written one (a cell written again, or one of the empty
// cells skipped) or for a row whose cells no longer end the bytes, rewrites its page with the
// rows in order (slower, and the one way a page's bytes move). A page is trimmed to what it
// uses when the first text of a later page comes in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace FXR {

class TablePageStore {
public:
    // Counts below 1 are taken as 1.
    TablePageStore(int rowsPerPage, int columnsPerPage, int pageCount);

    int rowsPerPage() const { return rowsPerPage_; }
    int columnsPerPage() const { return columnsPerPage_; }
    int pageCount() const { return pageCount_; }

    // Whether the text of a table row and column has a place.
    bool accepts(unsigned row, unsigned column) const;
    // Stores the text of a table row and column; false (nothing stored) when it has no place.
    bool set(unsigned row, unsigned column, std::string_view text);
    // The text at [r][column] of a page; empty for a page, row or column never written. The
    // view lasts until the next set or clear.
    std::string_view text(unsigned page, unsigned r, unsigned column) const;
    // The texts of row r of a page, from column 0 to its last written column (none for a row
    // never written), into out (emptied first). The views last as text's.
    void rowTexts(unsigned page, unsigned r, std::vector<std::string_view>& out) const;
    // Whether the page holds texts.
    bool isWritten(unsigned page) const;
    // Blanks every written page (also those after a page never written) and frees them.
    void clear();
    // The bytes the store holds for its pages, for the memory budget.
    std::size_t memoryBytes() const;

private:
    static constexpr uint32_t kNoRow = UINT32_MAX;
    struct Page {
        std::string bytes;               // the rows' cells, each its length, then its text
        std::vector<uint32_t> rowStart;  // [rowsPerPage]: where the row starts (kNoRow: none)
        std::vector<uint32_t> rowCells;  // [rowsPerPage]: the cells the row holds
        uint32_t lastRow = kNoRow;       // the row whose cells end the bytes
    };
    // Rewrites the page with the text at [r][column], the rows in order.
    bool rewrite(Page& page, unsigned r, unsigned column, std::string_view text) const;

    int rowsPerPage_;
    int columnsPerPage_;
    int pageCount_;
    std::vector<Page> pages_;  // up to the highest page written
};

}  // namespace FXR
