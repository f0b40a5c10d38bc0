// The selection-set cases of the tests that compare a road's rows, written from what it kept
// of earlier frames, with rows built afresh frame by frame: each case configures the engine
// that runs the road and the one that builds the reference rows alike.
#pragma once

#include "extraction/builtin_selection_sets.h"
#include "extraction/metadata_extractor.h"

#include <string>
#include <vector>

namespace kept_rows_cases {

struct Case {
    const char* what;
    std::string primary, custom;
    bool debug;
    std::string separator = ",";
};

inline void configure(MetaDataExtractor& e, const Case& c) {
    e.setDebug(c.debug);
    e.setSeparator(c.separator);
    if (!c.primary.empty()) e.addSelectionSet("Primary", e.readSelectionSetXml(c.primary, false));
    if (!c.custom.empty()) e.addSelectionSet("Custom", e.readSelectionSetXml(c.custom, false));
}

// Without the device's master timecode, the pruning takes the timecode theme out.
inline const std::string kWithoutMasterTc =
    "<a><MetaDataStripSet><MetaDataTheme name='Camera Device Information'><MetaDataEntry name='Master TC'/>"
    "</MetaDataTheme></MetaDataStripSet></a>";
// Whole themes, and an entry that changes from frame to frame.
inline const std::string kThemesAway =
    "<a><MetaDataStripSet><MetaDataTheme name='Clip Information'/><MetaDataTheme name='Time Code'/>"
    "<MetaDataTheme name='Lens Information'><MetaDataEntry name='Lens Focus Distance'/></MetaDataTheme>"
    "</MetaDataStripSet></a>";

// The cases both roads share; a road adds its own.
inline std::vector<Case> sharedCases() {
    return {
        {"no sets", "", "", false, ","},
        {"no sets, debug cells", "", "", true, ";"},
        {"the full selection", allMetadataStripSetXml, "", false, "\t"},
        {"the basic selection, debug cells", basicMetadataStripSetXml, "", true, ","},
        {"master timecode stripped: the timecode theme is pruned", kWithoutMasterTc, "", false, ","},
        {"whole themes and a changing entry stripped", allMetadataStripSetXml, kThemesAway, true, ","},
    };
}

}  // namespace kept_rows_cases
