// Section themes kept up to date in place from frame to frame. A clip's frames differ in a few
// fields of a section (a focus pull moves the lens's focus, iris and encoders; a camera on a
// rig moves its VFX position): rather than building the theme again and stripping it again
// for every frame, a run keeps the theme as it was built and stripped, and rewrites only the
// values whose fields changed. What comes out is what building the theme from the new header
// gives, stripped of the same entries, as long as the entries are removed by name (a selection
// set removes by name) and debug mode is off (no "Hex" attributes).
#pragma once

#include "foundation/metadata_theme.h"
#include "rawheader/kelmraw_header.h"
#include "rawheader/section_common.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The bytes a row's section formatter reads besides its own field: rows are found by their
// field's offset (two rows of one field read the same).
struct FieldAlsoReads {
    uint16_t rowOffset;
    uint16_t offset;
    uint16_t width;
};

// Where the entries of a theme built by appendFieldEntries lie among the rows of its table.
// The plan finds each entry's row by name once; it holds while the entries keep their names
// and order (entries removed by name are simply not planned).
class FieldEntryRefresh {
public:
    // Finds the row of every entry of `entries` among `rows` (a table of static storage);
    // `alsoReads` names what the rows' section formatters read besides their fields (a
    // section formatter not named there is taken to read anything). False, and nothing
    // planned, when an entry has no row of that name.
    bool plan(std::span<const FieldRow> rows, std::span<const FieldAlsoReads> alsoReads,
              const std::vector<MetaDataEntry>& entries);
    bool planned() const { return planned_; }
    // Drops the plan: for entries built anew, or whose names changed.
    void forget() {
        planned_ = false;
        entries_.clear();
    }
    // Rewrites the value of each planned entry whose row reads a byte that differs between
    // the two sections (views of the same section of two headers), as appendFieldEntries
    // makes it from `after` without debug; rewritten() then lists their positions in `entries`,
    // ascending.
    void apply(const KelmrawFields& before, const KelmrawFields& after, std::vector<MetaDataEntry>& entries);
    const std::vector<uint32_t>& rewritten() const { return rewritten_; }
    // The planned entry of the row, or null when the row has none.
    MetaDataEntry* entryOf(const FieldRow& row, std::vector<MetaDataEntry>& entries) const;

private:
    struct Planned {
        std::size_t entry;
        const FieldRow* row;
        // Bytes read besides the field; width 0 with `always`: anything of the section.
        uint16_t alsoOffset;
        uint16_t alsoWidth;
        bool always;
    };
    std::vector<Planned> entries_;
    std::vector<uint32_t> rewritten_;
    bool planned_ = false;
};

// Bring the entries that addLensDataInformationEntries (addVfxInformationEntries) made from
// `before` (debug off, some perhaps removed by name since) to what it makes from `after`, in
// place: only values whose fields differ are made again. `refresh` keeps where the entries'
// rows are between calls: forget() it whenever the entries were built anew or their names
// changed. False, with nothing changed, when an entry is not one of the section's, or (VFX)
// when the partner entry would come or go.
bool refreshLensDataInformationEntries(const LensDataInformation& before, const LensDataInformation& after,
                                       std::vector<MetaDataEntry>& entries, FieldEntryRefresh& refresh);
bool refreshVfxInformationEntries(const VfxInformation& before, const VfxInformation& after,
                                  std::vector<MetaDataEntry>& entries, FieldEntryRefresh& refresh);
