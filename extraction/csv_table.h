// The CSV table of one clip and the cell helpers that build and read its lines; plain text
// code that knows nothing of the engine.
//
// Cells are written as they are, except that a cell holding the separator, a double quote,
// CR or LF is quoted: put between double quotes, each double quote inside doubled. The
// helpers below that find separators in a line skip quoted cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The table being assembled for one clip: header names, source keys and the row texts.
// Rows live in fixed blocks that never move, so that a long clip's table is held once,
// without the copies a growing buffer makes.
class CsvTable {
public:
    CsvTable() = default;
    CsvTable(const CsvTable&) = delete;
    CsvTable& operator=(const CsvTable&) = delete;

    std::vector<std::string> names{"Index"};  // the header line's cells
    std::vector<std::string> keys{"---"};     // the key line's cells

    // Stores a copy of one row (without line end) of the frame with the given index.
    void appendRow(int32_t frameIndex, std::string_view text);
    // An empty buffer for building the next row in, reused from row to row.
    std::string& rowBuffer() {
        rowBuffer_.clear();
        return rowBuffer_;
    }
    std::size_t rowCount() const { return rows_.size(); }
    std::string_view row(std::size_t i) const { return rows_[i].text; }
    int32_t rowFrameIndex(std::size_t i) const { return rows_[i].frameIndex; }

private:
    static constexpr std::size_t kBlockSize = 1u << 20;

    struct Row {
        int32_t frameIndex;
        std::string_view text;
    };
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t blockCapacity_ = 0;
    std::vector<Row> rows_;
    std::string rowBuffer_;
};

// Appends one cell to a line, quoted when it holds the separator, '"', CR or LF.
void appendCsvCell(std::string& line, std::string_view cell, char separator);

// The position of the n-th separator (n >= 1) outside quoted cells, or npos.
std::size_t findNthSeparator(std::string_view line, char separator, std::size_t n);

// The cells of a line split at separators outside quoted cells (cells stay as written).
std::vector<std::string_view> splitCsvLine(std::string_view line, char separator);

// Calls visit(position) for each separator of a line outside quoted cells, in order, for as
// long as it returns true. A quote only ever stands in a quoted cell, where quotes come in
// pairs: every quote opens or closes one.
template <typename Visit>
void forEachCsvSeparator(std::string_view line, char separator, Visit visit) {
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    const char* quote = next(begin, '"');
    for (const char* at = begin; at < end;) {
        const char* stop = next(at, separator);
        if (quote <= stop && quote < end) {
            const char* close = next(quote + 1, '"');
            if (close == end) return;  // the rest of the line is quoted
            at = close + 1;
            quote = next(at, '"');
            continue;
        }
        if (stop == end || !visit(static_cast<std::size_t>(stop - begin))) return;
        at = stop + 1;
    }
}
