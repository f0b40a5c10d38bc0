/*
 * Table-driven check of isTarvoFamilyCamera. Each case builds a header filled with 0xFF, writes a
 * product id, a camera type, variant bits and a text field at fixed byte offsets, then compares
 * the predicate's result with the expected one. The cases pair products with matching and
 * non-matching variant bits, and include all-ones product and variant values.
 */
#include "extraction/camera_family.h"

#include "testing/header_builder.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct FamilyCase {
    const char* what;
    uint32_t productId;     // header byte 356
    uint16_t cameraType;    // header byte 780
    uint16_t variantBits;   // header byte 782
    const char* supName;    // header byte 736
    bool expected;
};

TEST(CameraFamilyTest, IsTarvoFamilyCamera) {
    const FamilyCase cases[] = {
        {"TARVO with PJV", 2, 1, 1u << 5, "", true},
        {"TARVO with PJU", 2, 6, 1u << 6, "SUP_1", true},
        {"TARVO without variant", 2, 1, 0, "", false},
        {"TARVO with JV", 2, 1, 1u << 2, "", false},
        {"TARVO with Y is not QZ", 2, 1, 1u << 6, "", false},
        {"TARVO 48 with UVRA", 3, 6, 1u << 3, "SUP_2", false},
        {"TARVO 48 with PJV", 3, 6, 1u << 5, "SUP_2", true},
        {"QZ with Y", 8, 8, 1u << 1, "", true},
        {"QZ with Kest", 8, 8, 1u << 0, "", false},
        {"QZ with Kest Orn", 8, 1, 1u << 0, "", true},
        {"MELDA with any variant", 5, 0, 0, "", true},
        {"TARVO DUVO without tokens", 4, 0, 0, "", true},
        {"TARVO DUVO QZ", 9, 8, 1u << 0, "", true},
        {"Q47 with PJV", 1, 1, 1u << 5, "", false},
        {"unknown product", 7, 1, 1u << 5, "", false},
        {"product id unset", 0xFFFFFFFFu, 1, 1u << 5, "", false},
        {"variant bits unset", 5, 1, 0xFFFF, "", false},
    };
    for (const FamilyCase& c : cases) {
        // Starting from a 0xFF fill means any byte the case does not write reads as all ones. The
        // two "unset" cases write all ones explicitly.
        const KelmrawHeader header = fixtures::HeaderBuilder(0xFF)
                                         .u32(356, c.productId)
                                         .u16(780, c.cameraType)
                                         .u16(782, c.variantBits)
                                         .text(736, 24, c.supName)
                                         .header();
        EXPECT_EQ(isTarvoFamilyCamera(header), c.expected) << c.what;
    }
}

}  // namespace
