// The LUT colour-space table: one process-wide map from colour-space name to the id of the
// same colour space in the colour core, names in byte order.
//
//   "P3-D60" 4, "P3-D65" 3, "P3-DCI" 2, "REC-2020" 1, "REC-2100-HLG" 6, "REC-2100-PQ" 5,
//   "REC-709" 0
//
// The table is built once, on first use, and never changes afterwards, so engines on
// several threads read it without a lock. A lookup of a name that the table lacks never
// adds a row.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

using LutColorSpaceTable = std::map<std::string, int32_t, std::less<>>;

// The id that the LUT export uses for a colour space the table does not name ("REC-709").
inline constexpr int32_t kDefaultLutColorSpaceId = 0;

// Makes sure the table exists; every call after the first changes nothing.
void initLutColorSpaceTable();

const LutColorSpaceTable& lutColorSpaceTable();

// The id of a name (exact, case-sensitive), or nothing when the table lacks it.
std::optional<int32_t> findLutColorSpaceId(std::string_view name);

// The id of a name, or kDefaultLutColorSpaceId when the table lacks it.
int32_t lutColorSpaceIdOrDefault(std::string_view name);
