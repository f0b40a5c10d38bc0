// Names that the frame-sequence runs (raw, DPX, OpenEXR) derive from a found sequence.
#pragma once

#include "clipio/image_browser_output.h"

#include <cstdint>
#include <string>

// The path of a sequence's outputs without their extension: the sequence's base name (or
// "KelmExtractorOutput_<n>" for a sequence without one, counting `unnamed` up) inside the
// output folder when one is set, without a trailing '.'.
std::string sequenceOutputBase(const ImageBrowserOutput& sequence, const std::string& outputDirectory,
                               int32_t& unnamed);

// The frame name of a one-frame sequence: a single file without a number is found as a
// sequence of frame 0 to 0, whose pattern puts "0-0" between the base name and the postfix.
// Only that range is removed: a "0-0" of a folder or of the file's own name (a date such as
// 2020-01-05) stays, and a numbered frame's name holds no range at all.
void removeSingleFrameRange(std::string& name, const ImageBrowserOutput& sequence);
