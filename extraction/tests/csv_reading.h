// Reading back what the engine wrote, for the run tests: a file's text, its CR LF lines, a
// CSV line's cells and one cell found by its header column.
#pragma once

#include "extraction/csv_table.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline std::string readText(const std::string& path) {
    const std::vector<uint8_t> bytes = fixtures::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The lines of a text that ends every line with CR LF (a failure where it does not).
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the text does not end with CR LF";
    return out;
}

inline std::vector<std::string> cells(const std::string& line, char separator = ',') {
    std::vector<std::string> out;
    for (std::string_view cell : splitCsvLine(line, separator)) out.emplace_back(cell);
    return out;
}

// The cell of a row under the named header column.
inline std::string column(const std::vector<std::string>& table, std::size_t row, const std::string& name) {
    const std::vector<std::string> header = cells(table.at(0));
    for (std::size_t j = 0; j < header.size(); ++j)
        if (header[j] == name) return cells(table.at(row + 1)).at(j);
    return "<no column " + name + ">";
}
