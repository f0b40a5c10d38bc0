/*
 * Fills a reflected CRC-32 lookup table and computes CRC-32 through zlib, either as a finished
 * checksum or as a raw register that callers continue across buffers. Md5 keeps a libmd context
 * that is fed through update and read out without being consumed; hexOf reuses that same member
 * context. The remaining functions move fixed-size integers and floats between memory and a byte
 * cursor in big- or little-endian order, each returning the cursor just past the value.
 */
#include "colorscience/crc_md5.h"

#include <zlib.h>

#include <cstring>

#include "platform/byte_order.h"

namespace CameraImageCore {

CrcCalculator::CrcCalculator() {
    // Each entry is the register left after shifting its index out one bit at a time, XORing in
    // the polynomial whenever a 1 bit leaves, so index 0 stays 0. The table is exposed only
    // through table().
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table_[i] = c;
    }
}

uint32_t CrcCalculator::compute(const void* bytes, std::size_t length) const {
    // Starting zlib from 0 yields the finished CRC, so the text "123456789" gives 0xCBF43926.
    if (length == 0) return 0;
    return static_cast<uint32_t>(crc32_z(0, static_cast<const Bytef*>(bytes), length));
}

// The table argument is not read. update(t, 0xFFFFFFFF, "123456789", 9) returns 0x340BC6D9, the
// complement of what compute returns for the same text. Empty input returns crc unchanged.
uint32_t CrcCalculator::update(const uint32_t*, uint32_t crc, const void* bytes, std::size_t length) {
    if (length == 0) return crc;
    // zlib complements the register on entry and on exit.
    return ~static_cast<uint32_t>(crc32_z(~crc, static_cast<const Bytef*>(bytes), length));
}

void Md5::init() { MD5Init(&context_); }

void Md5::update(const void* bytes, std::size_t length) {
    if (length == 0) return;
    MD5Update(&context_, static_cast<const uint8_t*>(bytes), length);
}

void Md5::final(uint8_t digest[16]) const {
    // MD5Final pads the context it is given, so it runs on a copy and the live context keeps
    // accepting data.
    MD5_CTX copy = context_;
    MD5Final(digest, &copy);
}

// Unlike final, this pads the live context, so a later final or update works on a state that
// already includes the padding.
void Md5::finalize() { MD5Pad(&context_); }

void Md5::hexDigest(std::string* text) const {
    static const char kDigits[] = "0123456789abcdef";
    uint8_t digest[16];
    final(digest);
    // resize(32) discards any earlier content. The high nibble comes first, so a byte 0xA5 becomes
    // "a5".
    text->resize(32);
    for (int i = 0; i < 16; ++i) {
        (*text)[2 * i] = kDigits[digest[i] >> 4];
        (*text)[2 * i + 1] = kDigits[digest[i] & 15];
    }
}

std::string Md5::hexOf(const void* bytes, std::size_t length) {
    // Resets the member context, which discards earlier input and leaves the object holding
    // exactly this input; this is why the method is not const.
    init();
    update(bytes, length);
    std::string text;
    hexDigest(&text);
    return text;
}

std::string Md5::hexOf(const std::string& text) { return hexOf(text.data(), text.size()); }


// Single-byte readers ignore byte order. Signed readers load the unsigned pattern and reinterpret
// it, so big-endian bytes FF FE read into an int16_t as −2.
const uint8_t* readBigEndian(const uint8_t* c, uint8_t& v) { v = c[0]; return c + 1; }
const uint8_t* readBigEndian(const uint8_t* c, int8_t& v) { v = static_cast<int8_t>(c[0]); return c + 1; }
const uint8_t* readBigEndian(const uint8_t* c, uint16_t& v) { v = platform::loadBE16(c); return c + 2; }
const uint8_t* readBigEndian(const uint8_t* c, int16_t& v) { v = static_cast<int16_t>(platform::loadBE16(c)); return c + 2; }
const uint8_t* readBigEndian(const uint8_t* c, uint32_t& v) { v = platform::loadBE32(c); return c + 4; }
const uint8_t* readBigEndian(const uint8_t* c, int32_t& v) { v = static_cast<int32_t>(platform::loadBE32(c)); return c + 4; }
const uint8_t* readBigEndian(const uint8_t* c, uint64_t& v) { v = platform::loadBE64(c); return c + 8; }
const uint8_t* readBigEndian(const uint8_t* c, int64_t& v) { v = static_cast<int64_t>(platform::loadBE64(c)); return c + 8; }
const uint8_t* readBigEndian(const uint8_t* c, float& v) { v = platform::loadBEFloat(c); return c + 4; }

// The same reinterpretation in the opposite order: bytes FE FF read into an int16_t as −2.
const uint8_t* readLittleEndian(const uint8_t* c, uint8_t& v) { v = c[0]; return c + 1; }
const uint8_t* readLittleEndian(const uint8_t* c, int8_t& v) { v = static_cast<int8_t>(c[0]); return c + 1; }
const uint8_t* readLittleEndian(const uint8_t* c, uint16_t& v) { v = platform::loadLE16(c); return c + 2; }
const uint8_t* readLittleEndian(const uint8_t* c, int16_t& v) { v = static_cast<int16_t>(platform::loadLE16(c)); return c + 2; }
const uint8_t* readLittleEndian(const uint8_t* c, uint32_t& v) { v = platform::loadLE32(c); return c + 4; }
const uint8_t* readLittleEndian(const uint8_t* c, int32_t& v) { v = static_cast<int32_t>(platform::loadLE32(c)); return c + 4; }
const uint8_t* readLittleEndian(const uint8_t* c, uint64_t& v) { v = platform::loadLE64(c); return c + 8; }
const uint8_t* readLittleEndian(const uint8_t* c, int64_t& v) { v = static_cast<int64_t>(platform::loadLE64(c)); return c + 8; }
const uint8_t* readLittleEndian(const uint8_t* c, float& v) { v = platform::loadLEFloat(c); return c + 4; }

// Writers mirror the readers and store signed values as their unsigned bit pattern, so
// writeBigEndian(c, int16_t(-2)) stores FF FE and returns c + 2.
uint8_t* writeBigEndian(uint8_t* c, uint8_t v) { c[0] = v; return c + 1; }
uint8_t* writeBigEndian(uint8_t* c, int8_t v) { c[0] = static_cast<uint8_t>(v); return c + 1; }
uint8_t* writeBigEndian(uint8_t* c, uint16_t v) { platform::storeBE16(c, v); return c + 2; }
uint8_t* writeBigEndian(uint8_t* c, int16_t v) { platform::storeBE16(c, static_cast<uint16_t>(v)); return c + 2; }
uint8_t* writeBigEndian(uint8_t* c, uint32_t v) { platform::storeBE32(c, v); return c + 4; }
uint8_t* writeBigEndian(uint8_t* c, int32_t v) { platform::storeBE32(c, static_cast<uint32_t>(v)); return c + 4; }
uint8_t* writeBigEndian(uint8_t* c, uint64_t v) { platform::storeBE64(c, v); return c + 8; }
uint8_t* writeBigEndian(uint8_t* c, int64_t v) { platform::storeBE64(c, static_cast<uint64_t>(v)); return c + 8; }
uint8_t* writeBigEndian(uint8_t* c, float v) { platform::storeBEFloat(c, v); return c + 4; }

// Least significant byte first: int32_t(1) is stored as 01 00 00 00, and the cursor moves by 4.
uint8_t* writeLittleEndian(uint8_t* c, uint8_t v) { c[0] = v; return c + 1; }
uint8_t* writeLittleEndian(uint8_t* c, int8_t v) { c[0] = static_cast<uint8_t>(v); return c + 1; }
uint8_t* writeLittleEndian(uint8_t* c, uint16_t v) { platform::storeLE16(c, v); return c + 2; }
uint8_t* writeLittleEndian(uint8_t* c, int16_t v) { platform::storeLE16(c, static_cast<uint16_t>(v)); return c + 2; }
uint8_t* writeLittleEndian(uint8_t* c, uint32_t v) { platform::storeLE32(c, v); return c + 4; }
uint8_t* writeLittleEndian(uint8_t* c, int32_t v) { platform::storeLE32(c, static_cast<uint32_t>(v)); return c + 4; }
uint8_t* writeLittleEndian(uint8_t* c, uint64_t v) { platform::storeLE64(c, v); return c + 8; }
uint8_t* writeLittleEndian(uint8_t* c, int64_t v) { platform::storeLE64(c, static_cast<uint64_t>(v)); return c + 8; }
uint8_t* writeLittleEndian(uint8_t* c, float v) { platform::storeLEFloat(c, v); return c + 4; }

}  // namespace CameraImageCore
