#include "app/table_page_store.h"

#include <algorithm>
#include <limits>

namespace FXR {

TablePageStore::TablePageStore(int rowsPerPage, int columnsPerPage, int pageCount)
        : rowsPerPage_(std::max(rowsPerPage, 1)), columnsPerPage_(std::max(columnsPerPage, 1)),
          pageCount_(std::max(pageCount, 1)) {}

bool TablePageStore::accepts(unsigned row, unsigned column) const {
    return column < static_cast<unsigned>(columnsPerPage_) &&
           row / static_cast<unsigned>(rowsPerPage_) < static_cast<unsigned>(pageCount_);
}

void TablePageStore::relayout(Page& page, unsigned width) const {
    const unsigned kept = std::min(page.width, width);
    std::vector<Cell> cells(static_cast<std::size_t>(rowsPerPage_) * width);
    for (std::size_t r = 0; r < static_cast<std::size_t>(rowsPerPage_) && kept > 0; ++r)
        std::copy_n(page.cells.begin() + static_cast<std::ptrdiff_t>(r * page.width), kept,
                    cells.begin() + static_cast<std::ptrdiff_t>(r * width));
    page.cells = std::move(cells);
    page.width = width;
}

void TablePageStore::compact(Page& page) const {
    if (page.used < page.width) relayout(page, page.used);
    page.characters.shrink_to_fit();
}

bool TablePageStore::set(unsigned row, unsigned column, std::string_view text) {
    if (!accepts(row, column) || text.size() > std::numeric_limits<uint32_t>::max()) return false;
    const unsigned pageIndex = row / static_cast<unsigned>(rowsPerPage_);
    const unsigned r = row % static_cast<unsigned>(rowsPerPage_);
    if (pageIndex >= pages_.size()) {
        unsigned width = 0;
        std::size_t characters = 0;
        if (!pages_.empty()) {
            compact(pages_.back());
            width = pages_.back().used;
            characters = pages_.back().characters.size();
        }
        pages_.resize(pageIndex + 1);
        // The rows of a table look alike: a new page starts in the shape of the one before,
        // so that filling it neither regrows its cells nor its characters.
        if (width > 0) {
            relayout(pages_.back(), width);
            pages_.back().characters.reserve(characters);
        }
    }
    Page& page = pages_[pageIndex];
    // Offsets are 32-bit: a page's characters stay below 4 GiB.
    if (text.size() > std::numeric_limits<uint32_t>::max() - page.characters.size()) return false;
    // Doubling keeps the copies few while the first rows of a page grow the column count.
    if (column >= page.width)
        relayout(page, std::min(std::max(column + 1, page.width * 2), static_cast<unsigned>(columnsPerPage_)));
    page.used = std::max(page.used, column + 1);
    Cell& cell = page.cells[static_cast<std::size_t>(r) * page.width + column];
    cell.offset = static_cast<uint32_t>(page.characters.size());
    cell.length = static_cast<uint32_t>(text.size());
    page.characters.append(text);
    return true;
}

std::string_view TablePageStore::text(unsigned pageIndex, unsigned r, unsigned column) const {
    if (pageIndex >= pages_.size() || r >= static_cast<unsigned>(rowsPerPage_)) return {};
    const Page& page = pages_[pageIndex];
    if (column >= page.width) return {};
    const Cell& cell = page.cells[static_cast<std::size_t>(r) * page.width + column];
    return std::string_view(page.characters).substr(cell.offset, cell.length);
}

bool TablePageStore::isWritten(unsigned pageIndex) const {
    return pageIndex < pages_.size() && pages_[pageIndex].width > 0;
}

void TablePageStore::clear() { std::vector<Page>().swap(pages_); }

std::size_t TablePageStore::memoryBytes() const {
    std::size_t bytes = pages_.capacity() * sizeof(Page);
    for (const Page& page : pages_) bytes += page.cells.capacity() * sizeof(Cell) + page.characters.capacity();
    return bytes;
}

}  // namespace FXR
