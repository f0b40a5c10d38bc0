/*
 * Decides from the raw header alone whether a frame's camera is one of the listed families, by
 * formatting a family name and a variant text and testing both for substrings.
 */
#include "extraction/camera_family.h"

#include "rawheader/camera_device.h"
#include "rawheader/section_common.h"

#include <string>

bool isTarvoFamilyCamera(const KelmrawHeader& header) {
    const uint32_t productId = header.u32(kCameraTypeIdOffset);
    const uint16_t variantBits = header.u16(kCameraSubProductOffset);
    if (!isSetU32(productId) || !isSetU16(variantBits)) return false;

    const std::string family = formatCameraFamily(productId);
    const std::string variant =
        formatCameraVariant(variantBits, header.u16(kCameraProductOffset),
                            header.raw(kSupNameOffset, kSupNameLength).data());
    auto has = [](const std::string& text, const char* token) {
        return text.find(token) != std::string::npos;
    };
    // Plain substring tests: a "TARVO DUVO" family passes the last clause with any variant, and
    // "Y" matches any variant text that contains that letter.
    return (has(family, "TARVO") && (has(variant, "PJV") || has(variant, "PJU"))) ||
           (has(family, "QZ") && (has(variant, "Orn") || has(variant, "Y") || has(variant, "PJV"))) ||
           has(family, "MELDA") || has(family, "TARVO DUVO");
}
