/*
 * Builds the name-to-id map once as a function-local static and answers lookups against it;
 * unknown names give nothing or the default id.
 */
#include "lut/lut_color_space_table.h"

const LutColorSpaceTable& lutColorSpaceTable() {
    static const LutColorSpaceTable table{
        {"REC-709", 0},     {"REC-2020", 1},    {"P3-DCI", 2},       {"P3-D65", 3},
        {"P3-D60", 4},      {"REC-2100-PQ", 5}, {"REC-2100-HLG", 6},
    };
    return table;
}

// Touching the table forces its construction before concurrent readers arrive.
void initLutColorSpaceTable() { (void)lutColorSpaceTable(); }

std::optional<int32_t> findLutColorSpaceId(std::string_view name) {
    const LutColorSpaceTable& table = lutColorSpaceTable();
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

int32_t lutColorSpaceIdOrDefault(std::string_view name) {
    return findLutColorSpaceId(name).value_or(kDefaultLutColorSpaceId);
}
