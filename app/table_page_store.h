// FXR::TablePageStore: the texts of a paged table, kept in pages of a fixed number of rows.
//
// A page takes no memory until its first text comes in. A written page keeps, per cell, an
// offset and a length into one character buffer of its own, and only as many columns as
// its rows use (grown when a later row uses more), so a table of 100,000 short fields a row
// costs little more than the fields themselves. A text for a column at or beyond the columns
// per page, or for a page at or beyond the page count, has no place and is refused.
// Overwriting a cell keeps the old characters until the next clear. Tables are filled row
// after row: a page is trimmed to what it uses when the first text of a later page comes in.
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
    // Whether the page holds texts.
    bool isWritten(unsigned page) const;
    // Blanks every written page (also those after a page never written) and frees them.
    void clear();
    // The bytes the store holds for its pages, for the memory budget.
    std::size_t memoryBytes() const;

private:
    struct Cell {
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    struct Page {
        std::vector<Cell> cells;  // [rowsPerPage][width]
        std::string characters;
        unsigned width = 0;       // columns allocated per row
        unsigned used = 0;        // columns in use
    };
    void relayout(Page& page, unsigned width) const;
    // Trims a page that is no longer being filled to the columns and characters it uses.
    void compact(Page& page) const;

    int rowsPerPage_;
    int columnsPerPage_;
    int pageCount_;
    std::vector<Page> pages_;  // up to the highest page written
};

}  // namespace FXR
