// Limits of the LUT library on outside input, each with its reason.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lut_limits {

// Text LUT lines are short (an index and four numbers); a longer line is damaged data and is
// refused with its line number instead of being cut into pieces that parse as values.
inline constexpr std::size_t kMaxTextLineLength = 2047;

// LUT files are read whole into memory and their size is a signed 32-bit count.
inline constexpr int64_t kMaxLutFileBytes = INT32_MAX;

// channels x entries is a 32-bit product.
inline constexpr uint64_t kMaxLutValues = UINT32_MAX;

// LUTs kept per element type by the LUT cache (16 x 3 x 65536 unsigned short = 6 MiB).
inline constexpr std::size_t kLutCacheCapacity = 16;

// A look file's tone map has at most 65535 rows and 1 to 3 columns.
inline constexpr int kMaxToneMapRows = 65535;
inline constexpr int kMaxToneMapCols = 3;

}  // namespace lut_limits

namespace lut_limits {

// Exported cubes: the published formats take at most 65 points per axis; 256 (16.7 million
// lines of canonical text) keeps N^3 and the baker's 32-bit cube size far from overflow.
inline constexpr uint64_t kMaxExportMeshPoints = 256;

}  // namespace lut_limits
