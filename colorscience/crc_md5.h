// CRC-32 (IEEE 802.3, as zlib computes it) and MD5 (RFC 1321), as the colour library's own
// interfaces over zlib and libmd, and the byte-order readers and writers of its formats.
#pragma once

#include <md5.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace CameraImageCore {

// CRC-32 with the reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF and a final
// complement. The table is filled by the constructor; the sums themselves run through
// zlib, which computes the same CRC.
class CrcCalculator {
public:
    CrcCalculator();
    virtual ~CrcCalculator() = default;

    // CRC-32 of length bytes; 0 for length 0.
    uint32_t compute(const void* bytes, std::size_t length) const;
    // Continues a raw CRC register over more bytes, without the initial value and the final
    // complement; update(table, 0xFFFFFFFF, b, n) complemented equals compute(b, n). The
    // table is that of a CrcCalculator (every calculator's table is the same).
    static uint32_t update(const uint32_t* table, uint32_t crc, const void* bytes, std::size_t length);

    const uint32_t* table() const { return table_; }

private:
    uint32_t table_[256];
};

// An MD5 context over libmd. final() works on a copy of the context, so the digest can be
// taken more than once and feeding may go on afterwards.
class Md5 {
public:
    Md5() { init(); }

    void init();
    void update(const void* bytes, std::size_t length);
    // The 16-byte digest of everything fed so far.
    void final(uint8_t digest[16]) const;
    // Pads and processes the last block into the state, without output.
    void finalize();
    // final(), as 32 lower-case hexadecimal digits.
    void hexDigest(std::string* text) const;
    // init, update and hexDigest in one call.
    std::string hexOf(const void* bytes, std::size_t length);
    std::string hexOf(const std::string& text);

private:
    MD5_CTX context_;
};

// Byte-order readers and writers: each reads or writes one value at the cursor and returns
// the cursor advanced by the value's size. The caller guarantees the room.
const uint8_t* readBigEndian(const uint8_t* cursor, uint8_t& value);
const uint8_t* readBigEndian(const uint8_t* cursor, int8_t& value);
const uint8_t* readBigEndian(const uint8_t* cursor, uint16_t& value);
const uint8_t* readBigEndian(const uint8_t* cursor, int16_t& value);
const uint8_t* readBigEndian(const uint8_t* cursor, uint32_t& value);
const uint8_t* readBigEndian(const uint8_t* cursor, int32_t& value);
const uint8_t* readBigEndian(const uint8_t* cursor, uint64_t& value);
const uint8_t* readBigEndian(const uint8_t* cursor, int64_t& value);
const uint8_t* readBigEndian(const uint8_t* cursor, float& value);

const uint8_t* readLittleEndian(const uint8_t* cursor, uint8_t& value);
const uint8_t* readLittleEndian(const uint8_t* cursor, int8_t& value);
const uint8_t* readLittleEndian(const uint8_t* cursor, uint16_t& value);
const uint8_t* readLittleEndian(const uint8_t* cursor, int16_t& value);
const uint8_t* readLittleEndian(const uint8_t* cursor, uint32_t& value);
const uint8_t* readLittleEndian(const uint8_t* cursor, int32_t& value);
const uint8_t* readLittleEndian(const uint8_t* cursor, uint64_t& value);
const uint8_t* readLittleEndian(const uint8_t* cursor, int64_t& value);
const uint8_t* readLittleEndian(const uint8_t* cursor, float& value);

uint8_t* writeBigEndian(uint8_t* cursor, uint8_t value);
uint8_t* writeBigEndian(uint8_t* cursor, int8_t value);
uint8_t* writeBigEndian(uint8_t* cursor, uint16_t value);
uint8_t* writeBigEndian(uint8_t* cursor, int16_t value);
uint8_t* writeBigEndian(uint8_t* cursor, uint32_t value);
uint8_t* writeBigEndian(uint8_t* cursor, int32_t value);
uint8_t* writeBigEndian(uint8_t* cursor, uint64_t value);
uint8_t* writeBigEndian(uint8_t* cursor, int64_t value);
uint8_t* writeBigEndian(uint8_t* cursor, float value);

uint8_t* writeLittleEndian(uint8_t* cursor, uint8_t value);
uint8_t* writeLittleEndian(uint8_t* cursor, int8_t value);
uint8_t* writeLittleEndian(uint8_t* cursor, uint16_t value);
uint8_t* writeLittleEndian(uint8_t* cursor, int16_t value);
uint8_t* writeLittleEndian(uint8_t* cursor, uint32_t value);
uint8_t* writeLittleEndian(uint8_t* cursor, int32_t value);
uint8_t* writeLittleEndian(uint8_t* cursor, uint64_t value);
uint8_t* writeLittleEndian(uint8_t* cursor, int64_t value);
uint8_t* writeLittleEndian(uint8_t* cursor, float value);

}  // namespace CameraImageCore
