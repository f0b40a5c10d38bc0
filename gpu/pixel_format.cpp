/*
 * Table-driven lookups sit behind the two texture pixel-format classes. One table of internal
 * formats carries the plane count, bytes per texel, float flag and display name, plus the
 * plane/byte pair that select() matches. Two more tables give the component count of external
 * layouts and the byte size of component types. select() converts a bit depth to whole bytes with
 * bytesPerColor and then scans. setFormat stores an enumerator as given, and each getter looks it
 * up again on every call, falling back to 1 byte or "Unknown" when it is absent.
 */
#include "gpu/pixel_format.h"

#include <GL/glew.h>

#include <cmath>

namespace {

// selectPlanes and selectBytes are the request that select() maps to this row; select() takes the
// first row whose pair matches.
struct InternalFormatRow {
    uint32_t glFormat;
    uint32_t planes;
    uint32_t bytesPerTexel;
    bool floating;
    const char* name;
    uint32_t selectPlanes;  // 0: never chosen by select
    uint32_t selectBytes;
};

// Row order matters only to select(); rows with 0 in the select columns are reachable only through
// setFormat.
const InternalFormatRow internalFormats[] = {
    {GL_RED, 1, 1, false, "1-Channel 8-Bit int", 1, 1},
    {GL_R16, 1, 2, false, "1-Channel 16-Bit int", 1, 2},
    {GL_LUMINANCE32F_ARB, 1, 4, true, "Luminance 32-Bit float", 1, 4},
    {GL_INTENSITY8, 1, 1, false, "Intensity 8-Bit int", 0, 0},
    {GL_INTENSITY16, 1, 2, false, "Intensity 16-Bit int", 0, 0},
    {GL_INTENSITY32F_ARB, 1, 4, true, "Intensity 32-Bit float", 0, 0},
    {GL_LUMINANCE16F_ARB, 1, 2, true, "Luminance 16-Bit float", 0, 0},
    {GL_RGB8, 3, 3, false, "RGB 8-Bit int", 3, 1},
    {GL_RGB16, 3, 6, false, "RGB 16-Bit int", 3, 2},
    {GL_RGB32F_ARB, 3, 12, true, "RGB 32-Bit float", 3, 4},
    {GL_RGB16F_ARB, 3, 6, true, "RGB 16-Bit float", 0, 0},
    {GL_RGBA8, 4, 4, false, "RGBA 8-Bit int", 4, 1},
    {GL_RGBA16, 4, 8, false, "RGBA 16-Bit int", 4, 2},
    {GL_RGBA32F_ARB, 4, 16, true, "RGBA 32-Bit float", 4, 4},
    {GL_RGBA16F_ARB, 4, 8, true, "RGBA 16-Bit float", 0, 0},
};

// Linear scan returning nullptr for an enumerator not in the table, which each caller turns into
// its own default.
const InternalFormatRow* findInternal(uint32_t glFormat) {
    for (const auto& row : internalFormats)
        if (row.glFormat == glFormat)
            return &row;
    return nullptr;
}

// count is components per pixel in the layout table and bytes per component in the type table.
struct NamedCount {
    uint32_t glEnum;
    const char* name;
    uint32_t count;
};

const NamedCount externalFormats[] = {
    {GL_RED, "R", 1},     {GL_GREEN, "G", 1},         {GL_BLUE, "B", 1},    {GL_RGB, "RGB", 3},
    {GL_RGBA, "RGBA", 4}, {GL_LUMINANCE, "Luminance", 1}, {GL_BGRA, "BGRA", 4},
};

const NamedCount externalTypes[] = {
    {GL_UNSIGNED_BYTE, "unsigned byte", 1}, {GL_UNSIGNED_SHORT, "unsigned short", 2},
    {GL_UNSIGNED_INT, "unsigned int", 4},   {GL_FLOAT, "float", 4},
    {GL_DOUBLE, "double", 8},               {GL_HALF_FLOAT, "half float", 2},
};

// Takes the array by reference so N is deduced and the range loop knows its length.
template <size_t N>
const NamedCount* findNamed(const NamedCount (&table)[N], uint32_t glEnum) {
    for (const auto& row : table)
        if (row.glEnum == glEnum)
            return &row;
    return nullptr;
}

// ceil(bits / 8) in single precision, clamped to 1..4.
int32_t bytesPerColor(int32_t bits) {
    // Example: 12 bits gives 1.5, rounded up to 2; 0 or negative bits are raised to 1; 64 bits
    // gives 8 and is lowered to 4; 24 bits gives 3, which the clamp keeps but no row or switch
    // case accepts.
    float bytes = std::ceil(static_cast<float>(bits) / 8.0f);
    if (bytes > 4.0f)
        return 4;
    if (bytes < 1.0f)
        return 1;
    return static_cast<int32_t>(bytes);
}

const char* const planeCountMessage =
    "Unhandled color plane count (color planes: %d, bytes per color: %d)";
const char* const bytesMessage = "Unhandled bytes per color (color planes: %d, bytes per color: %d)";

}  // namespace

ErrorValue pylonTextureInternalFormat::select(uint32_t newPlanes, int32_t bitsPerColor) {
    ErrorValue result;
    // The plane count is stored before the lookup, so it changes even when no format is chosen.
    planes = newPlanes;
    int32_t bytes = bytesPerColor(bitsPerColor);
    bool chosen = false;
    for (const auto& row : internalFormats) {
        // Example: 3 planes at 16 bits is 2 bytes and matches GL_RGB16; 3 planes at 24 bits is 3
        // bytes and matches nothing.
        if (row.selectPlanes == newPlanes && row.selectBytes == static_cast<uint32_t>(bytes)) {
            glFormat = row.glFormat;
            chosen = true;
            break;
        }
    }
    // With no match glFormat keeps its previous value; the message separates an unsupported depth
    // (planes 1, 3 or 4) from an unsupported plane count.
    if (!chosen) {
        int p = static_cast<int>(newPlanes);
        if (newPlanes == 1 || newPlanes == 3 || newPlanes == 4)
            result.set(bytesMessage, p, bytes);
        else
            result.set(planeCountMessage, p, bytes);
    }
    // Recomputed from whatever glFormat now holds, so after a failed select it describes the
    // previous format.
    floating = isFloatFormat(glFormat);
    return result.append("Error choosing internal pixel format.");
}

ErrorValue pylonTextureInternalFormat::setFormat(uint32_t newFormat) {
    glFormat = newFormat;
    const InternalFormatRow* row = findInternal(newFormat);
    // Unknown enumerators are still stored, with 0 planes and floating false.
    planes = row ? row->planes : 0;
    floating = isFloatFormat(newFormat);
    return ErrorValue();
}

uint32_t pylonTextureInternalFormat::getBytesPerTexel() const {
    const InternalFormatRow* row = findInternal(glFormat);
    return row ? row->bytesPerTexel : 1;
}

std::string pylonTextureInternalFormat::getName() const {
    const InternalFormatRow* row = findInternal(glFormat);
    return row ? row->name : "Unknown";
}

bool pylonTextureInternalFormat::isFloatFormat(uint32_t format) {
    const InternalFormatRow* row = findInternal(format);
    return row != nullptr && row->floating;
}

ErrorValue pylonTextureExternalFormat::select(uint32_t planes, int32_t bitsPerColor) {
    ErrorValue result;
    int32_t bytes = bytesPerColor(bitsPerColor);
    int p = static_cast<int>(planes);
    switch (planes) {
    case 1: glFormat = GL_RED; break;
    case 3: glFormat = GL_RGB; break;
    case 4: glFormat = GL_RGBA; break;
    // The plane check and the byte check run independently, so a bad plane count still lets glType
    // be set, and each failure leaves only its own enumerator unchanged.
    default: result.set(planeCountMessage, p, bytes); break;
    }
    switch (bytes) {
    case 1: glType = GL_UNSIGNED_BYTE; break;
    case 2: glType = GL_UNSIGNED_SHORT; break;
    // 4 bytes maps to a float type rather than a 32-bit integer, in line with the 32-bit float
    // internal formats.
    case 4: glType = GL_FLOAT; break;
    default: result.set(bytesMessage, p, bytes); break;
    }
    return result.append("Error choosing external pixel format.");
}

ErrorValue pylonTextureExternalFormat::setFormat(uint32_t newFormat, uint32_t newType) {
    glFormat = newFormat;
    glType = newType;
    return ErrorValue();
}

uint32_t pylonTextureExternalFormat::getBytesPerPixel() const {
    const NamedCount* format = findNamed(externalFormats, glFormat);
    const NamedCount* type = findNamed(externalTypes, glType);
    // An unknown layout or type counts as 1: GL_RGB with GL_FLOAT gives 3 * 4 = 12, and GL_BGRA
    // with an unknown type gives 4.
    return (format ? format->count : 1) * (type ? type->count : 1);
}

std::string pylonTextureExternalFormat::getFormatName() const {
    const NamedCount* format = findNamed(externalFormats, glFormat);
    return format ? format->name : "Unknown";
}

std::string pylonTextureExternalFormat::getTypeName() const {
    const NamedCount* type = findNamed(externalTypes, glType);
    return type ? type->name : "Unknown";
}
