/*
 * Turns a FrameLook into a raw or DPX frame file. lookFrameHeader writes the look fields into a
 * header at fixed offsets, plus the look LUT flag, offset and size when there is a block or an
 * override for either field. lookRawFrame and lookDpxFrame then put the block directly after the
 * header, at the offset each container gives it.
 */
#include "testing/look_frames.h"

#include "testing/dpx_files.h"
#include "testing/frame_files.h"
#include "testing/header_builder.h"
#include "testing/look_atoms.h"

namespace fixtures {

namespace {

// Where the DPX user data puts the bytes after the header.
constexpr uint32_t kDpxAfterHeader = 6176;

// Writes three floats 4 bytes apart; for example, slope goes to 256, 260 and 264.
void setTriple(HeaderBuilder& builder, std::size_t offset, const std::array<float, 3>& values) {
    for (std::size_t i = 0; i < 3; ++i) builder.f32(offset + 4 * i, values[i]);
}

}  // namespace

FrameLook lookWithRampLut(const std::string& name) {
    FrameLook look;
    look.name = name;
    looks::RawLutBlockSpec spec;
    // Three mesh points keep the block small: 81 samples, a 176-byte LUT block and 368 bytes in
    // all.
    spec.meshPoints = 3;
    look.block = looks::rawLutBlock(spec);
    return look;
}

KelmrawHeader lookFrameHeader(const FrameLook& look, uint32_t blockOffset) {
    HeaderBuilder builder(0xFF);
    builder.prefix(3)
        .u32(356, look.productId)
        .u16(782, 0)
        .u32(88, look.colorProcessingVersion)
        .text(204, 32, look.name)
        .f32(252, look.saturation);
    setTriple(builder, 256, look.slope);
    setTriple(builder, 268, look.offset);
    setTriple(builder, 280, look.power);
    setTriple(builder, 292, look.printerLights);
    // Either override alone enables the flag and both fields, so a test can point the header at a
    // block that is not there. An override replaces the real offset or size.
    if (!look.block.empty() || look.blockOffsetField || look.blockSizeField) {
        builder.u32(236, 1);
        builder.u32(240, look.blockOffsetField.value_or(blockOffset));
        builder.u32(244, look.blockSizeField.value_or(static_cast<uint32_t>(look.block.size())));
    }
    return builder.header();
}

std::vector<uint8_t> lookRawFrame(const FrameLook& look) {
    // The offset passed is kKelmrawHeaderSize, because placeBytes puts the block right after the
    // header.
    std::vector<uint8_t> image = rawFrameFile(lookFrameHeader(look, kKelmrawHeaderSize));
    placeBytes(image, kKelmrawHeaderSize, look.block);
    return image;
}

std::vector<uint8_t> lookDpxFrame(const FrameLook& look) {
    return dpxFile(metadataV3UserData(lookFrameHeader(look, kDpxAfterHeader), look.block));
}

}  // namespace fixtures
