// The CSV table of one clip: one column per metadata item, one row per frame.
//
// A clip driver tidies each frame's timecode items with pruneTimecodeTheme and appends the
// frame's row with MetaDataExtractor::appendCsvRow; after the last frame
// MetaDataExtractor::writeCsv writes the table (see metadata_extractor.h).
//
// Cells are written as they are, except that a cell holding the separator, a double quote,
// CR or LF is quoted: put between double quotes, each double quote inside doubled. The
// helpers below that find separators in a line skip quoted cells.
#pragma once

#include "foundation/metadata_theme.h"

#include <cstddef>
#include <cstdint>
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

// Tidies a frame's timecode items in place. Walking every entry of every theme: the
// entries named "Master TC" are counted; a second one that directly follows the first
// (counting positions across themes) is removed, and the rest of its theme is not
// examined; any other with the value "--" marks the timecode as missing. When exactly one
// "Master TC" was counted and the timecode is not missing, the first theme named
// "Time Code" is removed.
void pruneTimecodeTheme(std::vector<MetaDataTheme>& themes);

// The name itself when nothing exists under it (or its status cannot be read); otherwise
// the first "<directory>/<stem> copy (N)<extension>", N = 1, 2, ..., under which nothing
// exists. A relative directory gets "/." appended; an empty one becomes ".".
std::string uniqueFileName(const std::string& name);
