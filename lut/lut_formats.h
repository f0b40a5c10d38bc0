// The table of 3D LUT export formats: presentation name (what users type and see), the
// colour pipeline baker's format name, the baked file's extension and the mesh-point
// counts that may be chosen. A fixed list of formats is merged with what the installed
// baker can write; every lookup builds the table afresh.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/error_value.h"

struct LutFormatInfo {
    bool available = false;
    std::string formatName;
    std::string extension;  // without the dot; empty until the baker reports one
    std::vector<uint64_t> meshPoints;
};

// Keyed by presentation name, compared byte by byte.
using LutFormatTable = std::map<std::string, LutFormatInfo>;

LutFormatTable buildLutFormatTable();

// Presentation names of the offered formats, in key order.
std::vector<std::string> getLutFormatPresentationNames();
ErrorValue getLutFormatNameFromPresentationName(const std::string& presentationName, std::string& formatName);
ErrorValue getLutPresentationNameFromFormatName(const std::string& formatName, std::string& presentationName);
// Matches presentation names only; replaces the contents of meshPoints on success.
ErrorValue getLutMeshPointsFromFormatName(const std::string& name, std::vector<uint64_t>& meshPoints);
// Matches a presentation name or a format name.
ErrorValue getLutExtensionFromFormatName(const std::string& name, std::string& extension);
