// Reading back the console program's CSV tables: CR LF lines, a line's fields and the field
// under a named header column.
#pragma once

#include "cli/tests/program_runner.h"
#include "extraction/csv_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace cli_testing {

inline std::vector<std::string> splitAt(const std::string& line, char separator) {
    std::vector<std::string> fields;
    for (std::string_view cell : splitCsvLine(line, separator)) fields.emplace_back(cell);
    return fields;
}

// The lines of a text file whose every line ends with CR LF (a failure where one does not).
inline std::vector<std::string> crlfLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(readText(path));
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(line.ends_with("\r")) << line;
        if (line.ends_with("\r")) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The tab-separated field of `lines[line]` under the header column `name`.
inline std::string cellUnder(const std::vector<std::string>& lines, std::size_t line, const std::string& name) {
    const auto header = splitAt(lines.at(0), '\t');
    const auto it = std::find(header.begin(), header.end(), name);
    if (it == header.end()) return "<no column " + name + ">";
    return splitAt(lines.at(line), '\t').at(static_cast<std::size_t>(it - header.begin()));
}

}  // namespace cli_testing
