#include "extraction/csv_table.h"

#include <algorithm>

void CsvTable::appendRow(int32_t frameIndex, std::string_view text) {
    if (text.empty()) {
        rows_.push_back({frameIndex, {}});
        return;
    }
    if (text.size() > blockCapacity_ - blockUsed_) {
        const std::size_t capacity = std::max(kBlockSize, text.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity));
        blockUsed_ = 0;
        blockCapacity_ = capacity;
    }
    char* place = blocks_.back().get() + blockUsed_;
    std::memcpy(place, text.data(), text.size());
    blockUsed_ += text.size();
    rows_.push_back({frameIndex, std::string_view(place, text.size())});
}

void appendCsvCell(std::string& line, std::string_view cell, char separator) {
    const bool special = std::any_of(cell.begin(), cell.end(), [separator](char c) {
        return c == separator || c == '"' || c == '\r' || c == '\n';
    });
    if (!special) {
        line.append(cell);
        return;
    }
    line += '"';
    for (char c : cell) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

std::size_t findNthSeparator(std::string_view line, char separator, std::size_t n) {
    std::size_t found = std::string_view::npos;
    if (n == 0) return found;
    forEachCsvSeparator(line, separator, [&](std::size_t position) {
        if (--n > 0) return true;
        found = position;
        return false;
    });
    return found;
}

std::vector<std::string_view> splitCsvLine(std::string_view line, char separator) {
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = findNthSeparator(line.substr(start), separator, 1);
        if (stop == std::string_view::npos) {
            cells.push_back(line.substr(start));
            return cells;
        }
        cells.push_back(line.substr(start, stop));
        start += stop + 1;
    }
}
