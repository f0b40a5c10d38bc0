/*
 * Builds each lens key by appending its suffix to the shared prefix, slot by slot.
 */
#include "foundation/startup_tables.h"

LensKeyNames composeLensKeys(const std::array<std::string_view, kLensKeyCount>& suffixes) {
    constexpr std::string_view prefix = "com.kelm.camera";
    LensKeyNames keys;
    for (std::size_t i = 0; i < kLensKeyCount; ++i) {
        // Reserving the exact length makes each key a single allocation.
        keys[i].reserve(prefix.size() + suffixes[i].size());
        keys[i].append(prefix).append(suffixes[i]);
    }
    return keys;
}
