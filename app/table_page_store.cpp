/*
 * Stores each written page as one byte buffer of length-prefixed cells, with per-row start offsets
 * and cell counts. set() appends when the text continues the row whose cells end the buffer or
 * starts a new row; otherwise rewrite() decodes every row into owned strings and re-encodes the
 * page in row order. text() and rowTexts() walk a row's cells from its start with nextCell(). All
 * state lives in pages_, which clear() releases and memoryBytes() measures by capacity.
 */
#include "app/table_page_store.h"

#include <algorithm>
#include <limits>

namespace FXR {

namespace {

// A cell's length: 7 bits a byte, low bits first, the top bit set on every byte but the last.
std::size_t lengthBytes(std::size_t length) {
    // Counts the bytes appendLength() will write, so set() can check the page's 32-bit room before
    // appending: 300 needs 2 bytes (300 >= 128, then 300 >> 7 = 2 < 128).
    std::size_t bytes = 1;
    while (length >= 0x80) {
        length >>= 7;
        ++bytes;
    }
    return bytes;
}

// For 300, writes 0xAC (300 & 0x7F = 44, plus the 0x80 flag), then 0x02.
void appendLength(std::string& out, std::size_t length) {
    while (length >= 0x80) {
        out += static_cast<char>((length & 0x7F) | 0x80);
        length >>= 7;
    }
    out += static_cast<char>(length);
}

// The cell that starts at `at`; `at` moves past it. The bytes are the store's own.
std::string_view nextCell(const std::string& bytes, std::size_t& at) {
    std::size_t length = 0;
    // Stops at the first byte without the top bit, or at the end of the bytes when that byte never
    // comes.
    for (unsigned shift = 0; at < bytes.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) break;
    }
    // A length reaching past the end is cut to the bytes left, so the view stays inside the
    // buffer.
    length = std::min(length, bytes.size() - at);
    const std::string_view cell(bytes.data() + at, length);
    at += length;
    return cell;
}

}  // namespace

// Clamping to 1 keeps the divisions and remainders in accepts() and set() off zero.
TablePageStore::TablePageStore(int rowsPerPage, int columnsPerPage, int pageCount)
        : rowsPerPage_(std::max(rowsPerPage, 1)), columnsPerPage_(std::max(columnsPerPage, 1)),
          pageCount_(std::max(pageCount, 1)) {}

bool TablePageStore::accepts(unsigned row, unsigned column) const {
    // The row bound is per page: with 50 rows a page and 2 pages, row 99 (page 1) is accepted and
    // row 100 (page 2) is not.
    return column < static_cast<unsigned>(columnsPerPage_) &&
           row / static_cast<unsigned>(rowsPerPage_) < static_cast<unsigned>(pageCount_);
}

bool TablePageStore::set(unsigned row, unsigned column, std::string_view text) {
    // Lengths must fit 32 bits, like the page offsets.
    if (!accepts(row, column) || text.size() > std::numeric_limits<uint32_t>::max()) return false;
    const unsigned pageIndex = row / static_cast<unsigned>(rowsPerPage_);
    const unsigned r = row % static_cast<unsigned>(rowsPerPage_);
    // Pages between the old last page and this one are created empty, with no row tables, and stay
    // so until written.
    if (pageIndex >= pages_.size()) {
        std::size_t bytes = 0;
        if (!pages_.empty()) {
            // The page being left behind is trimmed, and its size becomes the new page's reserve.
            pages_.back().bytes.shrink_to_fit();
            bytes = pages_.back().bytes.size();
        }
        pages_.resize(pageIndex + 1);
        // The rows of a table look alike: a new page starts with room for what the one before
        // holds, so that filling it does not regrow its bytes.
        pages_.back().bytes.reserve(bytes);
    }
    Page& page = pages_[pageIndex];
    // A page's row tables are built on its first text, every row marked unwritten.
    if (page.rowStart.empty()) {
        page.rowStart.assign(static_cast<std::size_t>(rowsPerPage_), kNoRow);
        page.rowCells.assign(static_cast<std::size_t>(rowsPerPage_), 0);
    }
    const bool newRow = page.rowStart[r] == kNoRow;
    // Only a new row, or the last row with a column past its written cells, can append: if row 3
    // ends the bytes with 4 cells, column 5 appends and column 2 rewrites.
    if (!newRow && (page.lastRow != r || column < page.rowCells[r])) return rewrite(page, r, column, text);
    const uint32_t cells = newRow ? 0 : page.rowCells[r];
    // Offsets are 32-bit: a page's bytes stay below 4 GiB.
    const std::size_t added = (column - cells) + lengthBytes(text.size()) + text.size();
    // Written as a subtraction so the sum cannot overflow.
    if (added > std::numeric_limits<uint32_t>::max() - page.bytes.size()) return false;
    if (newRow) {
        page.rowStart[r] = static_cast<uint32_t>(page.bytes.size());
        page.lastRow = r;
    }
    // The columns skipped hold empty texts: a length of 0 each.
    page.bytes.append(column - cells, '\0');
    appendLength(page.bytes, text.size());
    page.bytes.append(text);
    // The skipped columns now count as cells of the row.
    page.rowCells[r] = column + 1;
    return true;
}

// Builds the new bytes apart and returns false before touching the page, so a refused rewrite
// leaves it unchanged; rows are laid out by index, so lastRow becomes the highest written row.
bool TablePageStore::rewrite(Page& page, unsigned r, unsigned column, std::string_view text) const {
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(rowsPerPage_));
    std::vector<std::string_view> cells;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (page.rowStart[i] == kNoRow) continue;
        std::size_t at = page.rowStart[i];
        // Copies, since these views point into the buffer about to be replaced.
        for (uint32_t c = 0; c < page.rowCells[i]; ++c) rows[i].emplace_back(nextCell(page.bytes, at));
    }
    // A column past the row's end pads it with empty texts; a column inside it keeps the count.
    if (rows[r].size() <= column) rows[r].resize(static_cast<std::size_t>(column) + 1);
    rows[r][column] = text;
    std::string bytes;
    std::vector<uint32_t> starts(rows.size(), kNoRow);
    uint32_t lastRow = kNoRow;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (page.rowStart[i] == kNoRow && i != r) continue;
        if (bytes.size() > std::numeric_limits<uint32_t>::max()) return false;
        starts[i] = static_cast<uint32_t>(bytes.size());
        lastRow = static_cast<uint32_t>(i);
        for (const std::string& cell : rows[i]) {
            appendLength(bytes, cell.size());
            bytes += cell;
        }
    }
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) return false;
    page.bytes = std::move(bytes);
    page.rowStart = std::move(starts);
    // Only row r's cell count can change; the other rows keep theirs.
    page.rowCells[r] = static_cast<uint32_t>(rows[r].size());
    page.lastRow = lastRow;
    return true;
}

std::string_view TablePageStore::text(unsigned pageIndex, unsigned r, unsigned column) const {
    if (pageIndex >= pages_.size() || r >= static_cast<unsigned>(rowsPerPage_)) return {};
    const Page& page = pages_[pageIndex];
    if (page.rowStart.empty() || page.rowStart[r] == kNoRow || column >= page.rowCells[r]) return {};
    std::size_t at = page.rowStart[r];
    // Skipping cells one by one, the cost of a lookup grows with the column.
    for (unsigned c = 0; c < column; ++c) nextCell(page.bytes, at);
    return nextCell(page.bytes, at);
}

void TablePageStore::rowTexts(unsigned pageIndex, unsigned r, std::vector<std::string_view>& out) const {
    out.clear();
    if (pageIndex >= pages_.size() || r >= static_cast<unsigned>(rowsPerPage_)) return;
    const Page& page = pages_[pageIndex];
    if (page.rowStart.empty() || page.rowStart[r] == kNoRow) return;
    std::size_t at = page.rowStart[r];
    for (uint32_t c = 0; c < page.rowCells[r]; ++c) out.push_back(nextCell(page.bytes, at));
}

bool TablePageStore::isWritten(unsigned pageIndex) const {
    return pageIndex < pages_.size() && !pages_[pageIndex].rowStart.empty();
}

// Swapping with an empty vector releases the capacity too, so memoryBytes() drops to 0.
void TablePageStore::clear() { std::vector<Page>().swap(pages_); }

std::size_t TablePageStore::memoryBytes() const {
    // Capacities, not sizes, are counted, so reserved room and pages never written (one Page each)
    // count.
    std::size_t bytes = pages_.capacity() * sizeof(Page);
    for (const Page& page : pages_)
        bytes += page.bytes.capacity() + (page.rowStart.capacity() + page.rowCells.capacity()) * sizeof(uint32_t);
    return bytes;
}

}  // namespace FXR
