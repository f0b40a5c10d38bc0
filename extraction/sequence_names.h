// Names that the frame-sequence runs (raw, DPX, OpenEXR) derive from a found sequence.
#pragma once

#include "clipio/image_browser_output.h"
#include "extraction/frame_read_ahead.h"

#include <cstdint>
#include <string>

// The path of a sequence's outputs without their extension: the sequence's base name (or
// "KelmExtractorOutput_<n>" for a sequence without one, counting `unnamed` up) inside the
// output folder when one is set, without a trailing '.'.
std::string sequenceOutputBase(const ImageBrowserOutput& sequence, const std::string& outputDirectory,
                               int32_t& unnamed);

// A single file without a frame number is a sequence of one frame whose name is a literal
// name: '#' and '@' in it are no placeholders. The number of frames of a found sequence
// (`pattern` is its "#" pattern): 1 for such a file, otherwise the count of the pattern.
int32_t sequenceFrameCount(const ImageBrowserOutput& sequence, const std::string& pattern);

// The file name of the frame at a 0-based position: the file's own path for a single file
// without a number, otherwise the pattern's frame name (frame numbers wider than the
// placeholders written in full). Throws ErrorValue for a position past the pattern's ranges.
std::string sequenceFrameName(const ImageBrowserOutput& sequence, const std::string& pattern, int32_t index);

// A FrameReadAhead namer over a sequence's frames: sequenceFrameName, empty for a position it
// throws for (the frame then fails to open), and the name to open it by, converted from
// UTF-8 to the local encoding when `convertPaths`. The sequence and pattern must outlive it.
FrameReadAhead::Namer sequenceFrameNamer(const ImageBrowserOutput& sequence, const std::string& pattern,
                                         bool convertPaths);
