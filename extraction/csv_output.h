// CSV output of the engine: a clip driver tidies each frame's timecode items with
// pruneTimecodeTheme and appends the frame's row with MetaDataExtractor::appendCsvRow; after
// the last frame MetaDataExtractor::writeCsv writes the table (see metadata_extractor.h).
// The table and its cell helpers are in csv_table.h.
#pragma once

#include "extraction/csv_table.h"
#include "foundation/metadata_theme.h"

#include <cstdint>
#include <span>
#include <vector>

// Tidies a frame's timecode items in place. Walking every entry of every theme: the
// entries named "Master TC" are counted; a second one that directly follows the first
// (counting positions across themes) is removed, and the rest of its theme is not
// examined; any other with the value "--" marks the timecode as missing. When exactly one
// "Master TC" was counted and the timecode is not missing, the first theme named
// "Time Code" is removed.
void pruneTimecodeTheme(std::vector<MetaDataTheme>& themes);

// pruneTimecodeTheme where the entries named "Master TC" are known: `masterTc[t]` lists their
// positions in themes[t], ascending (one list per theme). Does what pruneTimecodeTheme does,
// without a walk over every entry; the lists of a theme it takes an entry out of (and of
// later themes) then no longer fit.
void pruneTimecodeTheme(std::vector<MetaDataTheme>& themes, std::span<const std::vector<uint32_t>* const> masterTc);
