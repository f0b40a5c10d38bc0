// Explicit big- and little-endian loads and stores on byte pointers.
//
// Every reader of binary records in the tree goes through these helpers: they are
// unaligned-safe (memcpy), independent of the host's byte order, and never cast a byte
// pointer to a wider type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

inline uint16_t loadLE16(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    // Both bytes are promoted to int before the shift, so shifting by 8 cannot overflow, and the
    // cast keeps only the low 16 bits.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t loadLE32(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    // Each byte is widened to uint32_t before it is shifted, because shifting a promoted int left
    // by 24 could reach the sign bit whenever that byte is 0x80 or above.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline uint64_t loadLE64(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    // The low word comes from b and the high word from b + 4; for example, bytes 01 00 00 00 02 00
    // 00 00 give 0x0000000200000001.
    return uint64_t(loadLE32(b)) | (uint64_t(loadLE32(b + 4)) << 32);
}
inline uint16_t loadBE16(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
inline uint32_t loadBE32(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}
inline uint64_t loadBE64(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    // This mirrors the little-endian case: the first four bytes form the high word.
    return (uint64_t(loadBE32(b)) << 32) | uint64_t(loadBE32(b + 4));
}

inline void storeLE16(void* p, uint16_t v) {
    auto* b = static_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
}
inline void storeLE32(void* p, uint32_t v) {
    auto* b = static_cast<unsigned char*>(p);
    // Byte i gets bits 8i through 8i+7, so the least significant byte is written first; the cast
    // drops every higher bit.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void storeLE64(void* p, uint64_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void storeBE16(void* p, uint16_t v) {
    auto* b = static_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v >> 8);
    b[1] = static_cast<unsigned char>(v);
}
inline void storeBE32(void* p, uint32_t v) {
    auto* b = static_cast<unsigned char*>(p);
    // The shift starts at 24, so the most significant byte goes first; for example, 0x11223344 is
    // written as 11 22 33 44.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
inline void storeBE64(void* p, uint64_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (56 - 8 * i));
}

// IEEE-754 single precision from its little-endian bytes, bit for bit.
inline float loadLEFloat(const void* p) {
    // memcpy moves the bit pattern into the float without reading a uint32_t object through a
    // float pointer, which strict aliasing forbids.
    uint32_t bits = loadLE32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline float loadBEFloat(const void* p) {
    uint32_t bits = loadBE32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline void storeLEFloat(void* p, float f) {
    uint32_t bits;
    // This reverses the load: the float's bits are copied out whole and then written in the chosen
    // byte order.
    std::memcpy(&bits, &f, sizeof bits);
    storeLE32(p, bits);
}
inline void storeBEFloat(void* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    storeBE32(p, bits);
}

}  // namespace platform
