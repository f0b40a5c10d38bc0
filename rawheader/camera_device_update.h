// The per-frame update of a clip's "Camera Device Information" theme, kept for the whole clip.
//
// Within a clip the camera device section changes from frame to frame in its eight timecode
// records and, outside the MELDA family, in the exposure time, shutter angle and system image
// creation date and time. The clip readers build the theme once and let this update rewrite
// those entries for each later frame: only records whose bytes changed since the last frame
// are formatted again, and the merge goes through target positions found once per set of
// target entry names.
#pragma once

#include "foundation/metadata_theme.h"
#include "rawheader/camera_device.h"
#include "rawheader/kelmraw_header.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CameraDeviceUpdate {
public:
    // Rewrites the target's entries of the names the update makes (the first entry of each
    // name; names the target lacks are skipped, nothing is added): the eight timecodes (no
    // "Hex" on "Ext VITC") and, outside the MELDA family, the four timing entries, each a
    // fresh entry formatted from the section.
    // With `targetKept` the target is as the last apply to it left it (its entries neither
    // built again nor changed since): only the entries whose update entries changed since
    // then are compared and copied.
    void apply(MetaDataTheme& cameraDeviceTheme, const CameraDeviceInformation& cameraDeviceSection,
               bool meldaFamily, bool debug, bool targetKept = false);
    // The positions of the target's entries that the last apply rewrote, ascending.
    const std::vector<uint32_t>& rewritten() const { return rewritten_; }

    // The update's entry of that name as the last apply made it; null before the first apply
    // or for a name the update does not make.
    const MetaDataEntry* updatedEntry(std::string_view name) const;

    // True when the two headers' camera device sections differ at most in the fields a
    // non-MELDA update rewrites. A theme built in full from `before`, stripped by names and
    // updated from `after` (debug off) is then that built in full from `after` and stripped.
    static bool onlyUpdatedFieldsDiffer(const KelmrawHeader& before, const KelmrawHeader& after);

private:
    static constexpr std::size_t kRecords = std::size(kCameraDeviceTimecodeNames);
    // The four fields read outside the MELDA family, as their raw words.
    using TimingWords = std::array<uint32_t, 4>;

    void build(const CameraDeviceInformation& section);
    // Formats again the values whose words changed; false when a record's block is not its five
    // entries.
    bool refresh(const CameraDeviceInformation& section);
    bool planFits(const MetaDataTheme& target) const;
    void plan(const MetaDataTheme& target);

    bool built_ = false;
    bool planned_ = false;
    bool melda_ = false;
    bool debug_ = false;
    TimingWords timing_{};
    std::array<HeaderTimecode, kRecords> records_{};
    // The update's entries: the timing block (outside the MELDA family), then each record's.
    std::vector<MetaDataEntry> entries_;
    std::array<std::size_t, kRecords + 1> recordStart_{};
    // The target's names when the plan was made, and the plan: {target, source} positions.
    std::vector<std::string> targetNames_;
    std::vector<std::pair<std::size_t, std::size_t>> plan_;
    // Per update entry: made again since the last apply.
    std::vector<uint8_t> changed_;
    std::vector<uint32_t> rewritten_;
};
