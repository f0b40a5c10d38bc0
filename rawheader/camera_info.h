// The camera information section (header bytes 2036 to 2119): sensor and board
// temperatures, supply voltages, and where the pixel masking and defect correction data lie;
// with its entry builder.
#pragma once

#include "foundation/metadata_theme.h"
#include "rawheader/kelmraw_header.h"

#include <cstdint>
#include <string>
#include <vector>

// The 16 entries of the section. Temperatures (tenths of a degree Celsius) and voltages
// (tenths of a volt) are written through a text stream in the global locale.
void addCameraInformationEntries(const CameraInformation& section,
                                 std::vector<MetaDataEntry>& entries, bool debug);

// "--" for all ones; else the value as a float, divided by 10, in the stream's default
// notation (452 gives "45.2", 1234567 gives "123457").
std::string formatTenths(uint32_t v);
