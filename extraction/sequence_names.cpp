/*
 * Derives output base paths and per-frame file names for a found image sequence. A valid sequence
 * whose digit count is 0 is treated as one literal file with a single frame, and every other
 * sequence defers to the "#" pattern helpers. sequenceFrameNamer wraps sequenceFrameName in a
 * closure that FrameReadAhead calls per position; the closure turns a thrown ErrorValue into an
 * empty name.
 */
#include "extraction/sequence_names.h"

#include "clipio/frame_pattern.h"
#include "foundation/env_utils.h"
#include "foundation/error_value.h"
#include "foundation/path_utils.h"

std::string sequenceOutputBase(const ImageBrowserOutput& sequence, const std::string& outputDirectory,
                               int32_t& unnamed) {
    std::string base = sequence.baseName();
    // The post-increment uses the current counter and then advances it, so successive unnamed
    // sequences get suffixes 0, 1, 2 and so on.
    if (base.empty()) base = "KelmExtractorOutput_" + std::to_string(unnamed++);
    if (!outputDirectory.empty()) base = cygwinToWindowsPath(outputDirectory + "/" + base);
    // Only one trailing dot is removed.
    if (!base.empty() && base.back() == '.') base.pop_back();
    return base;
}

int32_t sequenceFrameCount(const ImageBrowserOutput& sequence, const std::string& pattern) {
    return sequence.isValid() && sequence.digits() == 0 ? 1 : getSequenceFrameCount(pattern);
}

std::string sequenceFrameName(const ImageBrowserOutput& sequence, const std::string& pattern, int32_t index) {
    if (sequence.isValid() && sequence.digits() == 0) return sequence.directory() + "/" + sequence.baseName() + sequence.postfix();
    return getSequenceFrameName(pattern, index, true);
}

FrameReadAhead::Namer sequenceFrameNamer(const ImageBrowserOutput& sequence, const std::string& pattern,
                                         bool convertPaths) {
    return [&sequence, &pattern, convertPaths](int32_t i, FrameReadAhead::Frame& next) {
        try {
            next.name = sequenceFrameName(sequence, pattern, i);
        } catch (const ErrorValue&) {
            next.name.clear();
        }
        // This runs after the try/catch, so openName is set for a cleared name as well.
        next.openName = convertPaths ? utf8ToLocal(next.name) : next.name;
    };
}
