/*
 * Table-driven tests for choosing OpenGL texture formats from a color plane count and a
 * bits-per-color value, and for the names, sizes and float flags each format reports. Internal
 * formats are picked by select or set directly with setFormat. External formats pair a pixel
 * format with a data type and derive bytes per pixel from both. Failure rows check the exact error
 * text and the state that select leaves behind.
 */
#include "gpu/pixel_format.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace {

// Bits map to bytes per color and then to a format: 12 bits selects RGB16, 32 and more bits (64,
// 100) pick the 32-bit float format, and 0 or negative bits fall back to the 8-bit format. One
// plane with 8 bits gives the unsized GL_RED.
TEST(PixelFormatTest, InternalSelect) {
    const struct {
        uint32_t planes;
        int32_t bits;
        uint32_t format;
        bool floating;
        const char* name;
    } rows[] = {
        {1, 8, GL_RED, false, "1-Channel 8-Bit int"},
        {1, 16, GL_R16, false, "1-Channel 16-Bit int"},
        {1, 32, GL_LUMINANCE32F_ARB, true, "Luminance 32-Bit float"},
        {1, 100, GL_LUMINANCE32F_ARB, true, "Luminance 32-Bit float"},
        {3, 8, GL_RGB8, false, "RGB 8-Bit int"},
        {3, 12, GL_RGB16, false, "RGB 16-Bit int"},
        {3, 32, GL_RGB32F_ARB, true, "RGB 32-Bit float"},
        {4, 0, GL_RGBA8, false, "RGBA 8-Bit int"},
        {4, -5, GL_RGBA8, false, "RGBA 8-Bit int"},
        {4, 16, GL_RGBA16, false, "RGBA 16-Bit int"},
        {4, 64, GL_RGBA32F_ARB, true, "RGBA 32-Bit float"},
    };
    for (const auto& row : rows) {
        pylonTextureInternalFormat format;
        ErrorValue result = format.select(row.planes, row.bits);
        EXPECT_FALSE(result.isError) << result.message;
        EXPECT_EQ(format.getFormat(), row.format) << row.planes << "/" << row.bits;
        EXPECT_EQ(format.getPlanes(), row.planes);
        EXPECT_EQ(format.isFloat(), row.floating);
        EXPECT_EQ(format.getName(), row.name);
    }
}

// A failed select still records the requested plane count but keeps the earlier format and its
// float flag. Here 24 bits is 3 bytes per color, which has no format, and 2 or 0 planes are
// refused.
TEST(PixelFormatTest, InternalSelectFailures) {
    const struct {
        uint32_t planes;
        int32_t bits;
        const char* message;
    } rows[] = {
        {3, 24, "Error choosing internal pixel format.\n  - Unhandled bytes per color (color planes: 3, bytes per color: 3)"},
        {2, 8, "Error choosing internal pixel format.\n  - Unhandled color plane count (color planes: 2, bytes per color: 1)"},
        {0, 32, "Error choosing internal pixel format.\n  - Unhandled color plane count (color planes: 0, bytes per color: 4)"},
    };
    for (const auto& row : rows) {
        pylonTextureInternalFormat format;
        // A float format is set first so that each row can show it survives the failure.
        format.setFormat(GL_RGBA16F_ARB);
        ErrorValue result = format.select(row.planes, row.bits);
        EXPECT_EQ(result.message, row.message);
        EXPECT_EQ(format.getPlanes(), row.planes);
        EXPECT_EQ(format.getFormat(), static_cast<uint32_t>(GL_RGBA16F_ARB));
        EXPECT_TRUE(format.isFloat());
    }
}

// setFormat derives planes, bytes per texel and the float flag from the format alone, for example
// RGB32F gives 3 planes × 4 bytes = 12. The static isFloatFormat must agree with the instance
// flag. An unlisted value such as 0x1906, or 0, gives Unknown with 0 planes and 1 byte per texel.
TEST(PixelFormatTest, InternalSetFormat) {
    const struct {
        uint32_t format;
        uint32_t planes;
        uint32_t bytes;
        bool floating;
        const char* name;
    } rows[] = {
        {GL_RGBA16F_ARB, 4, 8, true, "RGBA 16-Bit float"},
        {GL_INTENSITY8, 1, 1, false, "Intensity 8-Bit int"},
        {GL_INTENSITY16, 1, 2, false, "Intensity 16-Bit int"},
        {GL_INTENSITY32F_ARB, 1, 4, true, "Intensity 32-Bit float"},
        {GL_LUMINANCE16F_ARB, 1, 2, true, "Luminance 16-Bit float"},
        {GL_RGB16F_ARB, 3, 6, true, "RGB 16-Bit float"},
        {GL_RGB32F_ARB, 3, 12, true, "RGB 32-Bit float"},
        {GL_RGBA32F_ARB, 4, 16, true, "RGBA 32-Bit float"},
        {0x1906, 0, 1, false, "Unknown"},
        {0, 0, 1, false, "Unknown"},
    };
    for (const auto& row : rows) {
        pylonTextureInternalFormat format;
        EXPECT_FALSE(format.setFormat(row.format).isError);
        EXPECT_EQ(format.getPlanes(), row.planes) << row.name;
        EXPECT_EQ(format.getBytesPerTexel(), row.bytes) << row.name;
        EXPECT_EQ(format.isFloat(), row.floating) << row.name;
        EXPECT_EQ(pylonTextureInternalFormat::isFloatFormat(row.format), row.floating);
        EXPECT_EQ(format.getName(), row.name);
    }
}

// select sets the format from the plane count and the type from the bytes per color. Bytes per
// pixel is the channel count times the type size: 3 planes of unsigned short give 6, and 33 bits
// still selects float, so 4 × 4 = 16. On failure each half is set on its own, with 0 for the part
// that failed, and an unknown part counts as 1 in the product.
TEST(PixelFormatTest, ExternalSelect) {
    const struct {
        uint32_t planes;
        int32_t bits;
        uint32_t format;
        uint32_t type;
        uint32_t bytesPerPixel;
        const char* message;
    } rows[] = {
        {4, 8, GL_RGBA, GL_UNSIGNED_BYTE, 4, ""},
        {3, 16, GL_RGB, GL_UNSIGNED_SHORT, 6, ""},
        {1, 32, GL_RED, GL_FLOAT, 4, ""},
        {4, 33, GL_RGBA, GL_FLOAT, 16, ""},
        {2, 8, 0, GL_UNSIGNED_BYTE, 1,
         "Error choosing external pixel format.\n  - Unhandled color plane count (color planes: 2, bytes per color: 1)"},
        {4, 24, GL_RGBA, 0, 4,
         "Error choosing external pixel format.\n  - Unhandled bytes per color (color planes: 4, bytes per color: 3)"},
        {2, 24, 0, 0, 1,
         "Error choosing external pixel format.\n  - Unhandled bytes per color (color planes: 2, bytes per color: 3)"},
    };
    for (const auto& row : rows) {
        pylonTextureExternalFormat format;
        ErrorValue result = format.select(row.planes, row.bits);
        EXPECT_EQ(result.message, row.message);
        EXPECT_EQ(format.getFormat(), row.format) << row.planes << "/" << row.bits;
        EXPECT_EQ(format.getType(), row.type) << row.planes << "/" << row.bits;
        EXPECT_EQ(format.getBytesPerPixel(), row.bytesPerPixel);
    }
}

// Bytes per pixel multiplies the channel count by the type size, with an unknown format or type
// counting as 1: BGRA half float is 4 × 2 = 8, RGBA double 4 × 8 = 32, and R with an unknown type
// is 1.
TEST(PixelFormatTest, ExternalNamesAndSizes) {
    const struct {
        uint32_t format;
        uint32_t type;
        const char* formatName;
        const char* typeName;
        uint32_t bytesPerPixel;
    } rows[] = {
        {GL_BGRA, GL_HALF_FLOAT, "BGRA", "half float", 8},
        {GL_RGBA, GL_DOUBLE, "RGBA", "double", 32},
        {GL_LUMINANCE, GL_UNSIGNED_INT, "Luminance", "unsigned int", 4},
        {GL_GREEN, GL_UNSIGNED_SHORT, "G", "unsigned short", 2},
        {GL_BLUE, GL_FLOAT, "B", "float", 4},
        {GL_RGB, GL_UNSIGNED_BYTE, "RGB", "unsigned byte", 3},
        {GL_RED, 0x1234, "R", "Unknown", 1},
        {0, 0, "Unknown", "Unknown", 1},
    };
    for (const auto& row : rows) {
        pylonTextureExternalFormat format;
        EXPECT_FALSE(format.setFormat(row.format, row.type).isError);
        EXPECT_EQ(format.getFormatName(), row.formatName);
        EXPECT_EQ(format.getTypeName(), row.typeName);
        EXPECT_EQ(format.getBytesPerPixel(), row.bytesPerPixel) << row.formatName << row.typeName;
    }
}

}  // namespace
