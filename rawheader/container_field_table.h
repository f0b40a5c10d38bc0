// The header fields that map one container field each, unchanged, as one row table that both
// conversions read: kelmrawHeaderToContainer stores a row's value when the header word is set
// (not all ones, not NaN; a text that is set and not empty), containerToKelmrawHeader writes
// it when the container field is present. A row names its container member, its offset, its
// codec (which fixes the member's type and the header form) and the step of the conversions
// that handles it, so that each row is read and written where its neighbours are (each
// conversion's step calls its rows(step), which visits the rows of that step):
//
//     {headerrow::u16(&Kmc::KelmMetadataContainer::product), kCameraProductOffset, 0,
//      HeaderFieldStep::Camera}
//
// reads the u16 at 780 into `product` when it is not 0xFFFF, and writes a present `product`
// there.
//
// Fields that need a conversion, a lookup, a group test or a message of their own stay in the
// conversions' steps.
#pragma once

#include "foundation/metadata_container.h"
#include "rawheader/camera_device.h"
#include "rawheader/clip_section.h"
#include "rawheader/container_header_fields.h"
#include "rawheader/frame_line.h"
#include "rawheader/image_content.h"
#include "rawheader/kelmraw_header.h"
#include "rawheader/sound.h"

#include <cstddef>
#include <cstdint>
#include <variant>

namespace containerfields {

// The codecs. Each names its container field type.
namespace headercodec {
struct U16 {    // little-endian u16, unset 0xFFFF
    using FieldType = Kmc::Field<uint16_t>;
};
struct U32 {    // little-endian u32 into a signed field, unset 0xFFFFFFFF
    using FieldType = Kmc::Field<int32_t>;
};
struct F32 {    // little-endian IEEE float, unset NaN
    using FieldType = Kmc::Field<float>;
};
struct Vec3 {   // three F32 one after the other, unset when any is NaN
    using FieldType = Kmc::Field<Kmc::Vec3>;
};
struct Text {   // fixed-width text, NUL-padded (readFixedText / copyTextField)
    using FieldType = Kmc::Text;
};
}  // namespace headercodec

template <class Codec>
struct HeaderColumn {
    typename Codec::FieldType Kmc::KelmMetadataContainer::*member;
};

using HeaderMember = std::variant<HeaderColumn<headercodec::U16>, HeaderColumn<headercodec::U32>,
                                  HeaderColumn<headercodec::F32>, HeaderColumn<headercodec::Vec3>,
                                  HeaderColumn<headercodec::Text>>;

// The conversion steps that handle rows (HeaderReader and HeaderWriter have one function each).
enum class HeaderFieldStep { Color, Lens, Recorder, Camera, Texts, NoiseReduction };

struct HeaderFieldRow {
    HeaderMember member;
    std::size_t offset;
    std::size_t width;  // bytes of a text; 0 for the other codecs
    HeaderFieldStep step;
};

namespace headerrow {
using Container = Kmc::KelmMetadataContainer;
constexpr HeaderMember u16(Kmc::Field<uint16_t> Container::*m) { return HeaderColumn<headercodec::U16>{m}; }
constexpr HeaderMember u32(Kmc::Field<int32_t> Container::*m) { return HeaderColumn<headercodec::U32>{m}; }
constexpr HeaderMember f32(Kmc::Field<float> Container::*m) { return HeaderColumn<headercodec::F32>{m}; }
constexpr HeaderMember vec3(Kmc::Field<Kmc::Vec3> Container::*m) { return HeaderColumn<headercodec::Vec3>{m}; }
constexpr HeaderMember text(Kmc::Text Container::*m) { return HeaderColumn<headercodec::Text>{m}; }
}  // namespace headerrow

inline const HeaderFieldRow kHeaderFieldRows[] = {
    // clang-format off
    {headerrow::u32(&Kmc::KelmMetadataContainer::colorVersion),            kColorProcessingVersionOffset, 0, HeaderFieldStep::Color},
    {headerrow::u32(&Kmc::KelmMetadataContainer::wbKelvin),                kWhiteBalanceOffset,           0, HeaderFieldStep::Color},
    {headerrow::vec3(&Kmc::KelmMetadataContainer::wbFactor),               kWbFactorROffset,              0, HeaderFieldStep::Color},
    {headerrow::f32(&Kmc::KelmMetadataContainer::videoPixelAspectRatio),   kLensSqueezeOffset,            0, HeaderFieldStep::Lens},
    {headerrow::text(&Kmc::KelmMetadataContainer::reelName),               kClipReelOffset,   kClipReelWidth, HeaderFieldStep::Recorder},
    {headerrow::u32(&Kmc::KelmMetadataContainer::hardwareVersion),         kCameraRevisionOffset,         0, HeaderFieldStep::Camera},
    {headerrow::text(&Kmc::KelmMetadataContainer::supVersion),             kSupNameOffset,    kSupNameLength, HeaderFieldStep::Camera},
    {headerrow::u16(&Kmc::KelmMetadataContainer::product),                 kCameraProductOffset,          0, HeaderFieldStep::Camera},
    {headerrow::u16(&Kmc::KelmMetadataContainer::subProduct),              kCameraSubProductOffset,       0, HeaderFieldStep::Camera},
    {headerrow::text(&Kmc::KelmMetadataContainer::sceneName),              kClipSceneOffset, kClipSceneWidth, HeaderFieldStep::Texts},
    {headerrow::text(&Kmc::KelmMetadataContainer::takeName),               kClipTakeOffset,   kClipTakeWidth, HeaderFieldStep::Texts},
    {headerrow::text(&Kmc::KelmMetadataContainer::soundRollName),          kSoundRollOffset,    kTextWidth32, HeaderFieldStep::Texts},
    {headerrow::text(&Kmc::KelmMetadataContainer::framelineFileName1),     kFramelineFile1Offset, kTextWidth32, HeaderFieldStep::Texts},
    {headerrow::text(&Kmc::KelmMetadataContainer::framelineFileName2),     kFramelineFile2Offset, kTextWidth32, HeaderFieldStep::Texts},
    {headerrow::f32(&Kmc::KelmMetadataContainer::noiseReductionStrength),  kNoiseReductionStrengthOffset, 0, HeaderFieldStep::NoiseReduction},
    // clang-format on
};

}  // namespace containerfields
