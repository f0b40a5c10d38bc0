// Ready builders for the clip writer's tests: every setting made, callbacks that accept
// every write, and a deterministic UUID source.
#pragma once

#include "mxf/lib/kelmmxf_builder.h"

#include <cstdint>
#include <memory>

namespace fixtures {

struct MxfBuilderPreset {
    uint32_t picture_type = KELMMXF_PICTURE_KELMRAW;
    bool uncompressed_bayer = false;
    uint32_t channels = 0;  // 0, 1 or 4 (48 kHz, 24 bits)
    kelmmxf_edit_rate rate{25, 1};
    uint32_t kag = 512;
    uint32_t edit_unit_alignment = 512;
    uint32_t width = 64;
    uint32_t height = 32;
    uint32_t bit_depth = 16;
    uint32_t user_flags = 0;  // added to the uncompressed Bayer flag
};

struct BuilderDeleter {
    void operator()(kelmmxf_builder* builder) const { kelmmxf_builder_destroy(builder); }
};
using BuilderPtr = std::unique_ptr<kelmmxf_builder, BuilderDeleter>;

// The UUID callback: counts up from 1 in the last four bytes of an otherwise fixed UUID.
void mxfDeterministicUuid(uint8_t* uuid16);
void mxfResetUuidCounter();
// The callback record the presets use (write accepts everything, resize grants the request).
kelmmxf_io_callbacks mxfWriteCallbacks();
// A basic UMID with the SMPTE header and a fixed material number.
const uint8_t* mxfTestUmid();

// A builder with every setting of the preset made; null when a setting is refused.
BuilderPtr mxfBuilderPreset(const MxfBuilderPreset& preset);
// KELMRAW at 25 fps with `channels` sound channels.
BuilderPtr mxfKelmrawBuilder(uint32_t channels, bool uncompressed_bayer = false,
                             kelmmxf_edit_rate rate = kelmmxf_edit_rate{25, 1});
// ProRes 422 HQ and MPEG long GOP with their labels and average rate.
BuilderPtr mxfProResBuilder(uint32_t channels, kelmmxf_edit_rate rate = kelmmxf_edit_rate{25, 1});
BuilderPtr mxfMpegBuilder(uint32_t channels, kelmmxf_edit_rate rate = kelmmxf_edit_rate{25, 1});

}  // namespace fixtures
