// The preview table filled as the extraction page fills it from a CSV: a header of "Column c"
// and `lines` data lines of "row:column" cells, 50 lines a page; for the table's tests.
#pragma once

#include "app/table.h"

#include <string>
#include <vector>

namespace app_test {

inline void fillPreview(FXR::Table& table, unsigned lines, unsigned columns) {
    table.clear();
    std::vector<std::string> header;
    for (unsigned c = 0; c < columns; ++c) header.push_back("Column " + std::to_string(c));
    table.setHeader(header);
    for (unsigned row = 0; row < lines; ++row)
        for (unsigned c = 0; c < columns; ++c)
            table.setCellText(row, c, std::to_string(row) + ":" + std::to_string(c), 1);
    for (unsigned c = 0; c < columns; ++c) table.setColumnWidth(c, 12);
    table.setPage(0);
    table.refreshVisibility();
}

}  // namespace app_test
