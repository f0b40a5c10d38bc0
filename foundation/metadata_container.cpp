/*
 * Defines the container library's out-of-line code: the three chromaticity presets, free equality
 * functions that defer to each type's defaulted operator==, and the one text store that every
 * container text setter goes through.
 */
#include "foundation/metadata_container.h"

#include <new>

namespace Kmc {

Chromaticities Chromaticities::aces() {
    return Chromaticities(Vec2(0.7347f, 0.2653f), Vec2(0.0f, 1.0f), Vec2(0.0001f, -0.077f),
                          Vec2(0.32168f, 0.33767f));
}

Chromaticities Chromaticities::kwg() {
    return Chromaticities(Vec2(0.684f, 0.313f), Vec2(0.221f, 0.848f), Vec2(0.0861f, -0.102f),
                          Vec2(0.3127f, 0.329f));
}

Chromaticities Chromaticities::rec709Preset() {
    return Chromaticities(Vec2(0.64f, 0.33f), Vec2(0.30f, 0.60f), Vec2(0.15f, 0.06f), Vec2(0.3127f, 0.329f));
}

bool equalLocation(const Location& a, const Location& b) {
    return a == b;
}

bool equalBox(const Box& a, const Box& b) {
    return a == b;
}

bool equalChromaticities(const Chromaticities& a, const Chromaticities& b) {
    return a == b;
}

const char* KelmMetadataContainer::storeText(Text& field, std::string_view text) {
    try {
        field.value.assign(text);
    } catch (const std::bad_alloc&) {
        // Catching bad_alloc keeps the setters from throwing; clearing leaves an empty text rather
        // than a partly assigned one.
        field.value.clear();
    }
    // Set on both paths, so a failed copy still reads as present.
    field.present = true;
    return field.value.c_str();
}

bool metadataContainersEqual(const KelmMetadataContainer& a, const KelmMetadataContainer& b) {
    return a == b;
}

} // namespace Kmc
