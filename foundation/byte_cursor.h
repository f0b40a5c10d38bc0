// ByteCursor: a bounded reader over bytes that came from outside (a file, an atom, a KLV
// value). It cannot read past its end; the first read that would fails, and the failure
// sticks: every later read returns 0 (or an empty span) and the position no longer moves.
// The failure remembers the offset it happened at and the name of the field being read,
// so a whole record is read first and checked once:
//
//   foundation::ByteCursor cur(bytes);                 // std::span<const uint8_t>
//   uint32_t length = cur.be32("atom size");
//   auto type       = cur.bytes(4, "atom type");
//   if (length < 8 || length - 8 > cur.remaining()) ... // compare with what is left, never pos + len
//   foundation::ByteCursor body = cur.sub(length - 8, "atom body");
//   uint16_t version = body.be16("version");
//   if (!cur.ok()) return error(cur.errorText());     // "atom body: needs 12 bytes at offset 8, 4 left"
//
// Offsets are absolute within the outermost buffer (a sub-cursor knows where its bytes lie),
// so error texts name the byte in the file. Reads are of fixed widths from 8 to 64 bits in
// either byte order; floats are read as their bits (std::bit_cast).
#pragma once

#include "platform/byte_order.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace foundation {

class ByteCursor {
public:
    ByteCursor() = default;
    // A cursor over bytes, whose first byte counts as offset `base` in error texts.
    explicit ByteCursor(std::span<const uint8_t> bytes, uint64_t base = 0) : data_(bytes), base_(base) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Bytes not yet read (0 after a failure).
    std::size_t remaining() const { return failed_ ? 0 : data_.size() - pos_; }
    bool empty() const { return remaining() == 0; }
    // Absolute offset of the next byte to read (base + bytes consumed).
    uint64_t offset() const { return base_ + pos_; }
    // Bytes consumed so far from this cursor's own start.
    std::size_t position() const { return pos_; }
    std::size_t size() const { return data_.size(); }

    uint8_t u8(const char* field = "u8") { return take<1>(field) ? data_[pos_ - 1] : 0; }
    int8_t s8(const char* field = "s8") { return static_cast<int8_t>(u8(field)); }
    uint16_t le16(const char* field = "le16") { auto p = take<2>(field); return p ? platform::loadLE16(p) : 0; }
    uint32_t le32(const char* field = "le32") { auto p = take<4>(field); return p ? platform::loadLE32(p) : 0; }
    uint64_t le64(const char* field = "le64") { auto p = take<8>(field); return p ? platform::loadLE64(p) : 0; }
    uint16_t be16(const char* field = "be16") { auto p = take<2>(field); return p ? platform::loadBE16(p) : 0; }
    uint32_t be32(const char* field = "be32") { auto p = take<4>(field); return p ? platform::loadBE32(p) : 0; }
    uint64_t be64(const char* field = "be64") { auto p = take<8>(field); return p ? platform::loadBE64(p) : 0; }
    // 24-bit big-endian (MXF BER lengths, QuickTime flags).
    uint32_t be24(const char* field = "be24") {
        auto p = take<3>(field);
        return p ? (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]) : 0;
    }
    int16_t sle16(const char* field = "le16") { return static_cast<int16_t>(le16(field)); }
    int32_t sle32(const char* field = "le32") { return static_cast<int32_t>(le32(field)); }
    int64_t sle64(const char* field = "le64") { return static_cast<int64_t>(le64(field)); }
    int16_t sbe16(const char* field = "be16") { return static_cast<int16_t>(be16(field)); }
    int32_t sbe32(const char* field = "be32") { return static_cast<int32_t>(be32(field)); }
    int64_t sbe64(const char* field = "be64") { return static_cast<int64_t>(be64(field)); }
    float lef32(const char* field = "lef32") { return std::bit_cast<float>(le32(field)); }
    double lef64(const char* field = "lef64") { return std::bit_cast<double>(le64(field)); }
    float bef32(const char* field = "bef32") { return std::bit_cast<float>(be32(field)); }
    double bef64(const char* field = "bef64") { return std::bit_cast<double>(be64(field)); }

    // The next n bytes, or an empty span (and a failure) when fewer are left.
    std::span<const uint8_t> bytes(std::size_t n, const char* field = "bytes") {
        if (!need(n, field)) return {};
        auto out = data_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    // Copies the next n bytes to dst; on failure dst is zero-filled.
    bool copy(void* dst, std::size_t n, const char* field = "bytes");
    // Moves past n bytes.
    bool skip(std::size_t n, const char* field = "skip") {
        if (!need(n, field)) return false;
        pos_ += n;
        return true;
    }
    // A cursor over the next n bytes, which this cursor moves past. When fewer are left, both
    // this cursor and the returned one are failed.
    ByteCursor sub(std::size_t n, const char* field = "sub-record");
    // A cursor over everything that is left; this cursor moves to its end.
    ByteCursor rest() { return sub(remaining(), "rest"); }
    // Re-positions to an offset from this cursor's own start (not absolute); fails past the end.
    bool seek(std::size_t position, const char* field = "seek");

    // Marks the cursor failed at the current offset for a reason found by the caller (a
    // value out of range): later reads return 0, and errorText() tells the reason.
    void fail(const char* field, const char* reason = "invalid value");

    // "<field>: needs N bytes at offset O, M left", or the caller's reason; empty while ok().
    std::string errorText() const;
    const char* failedField() const { return failField_; }
    uint64_t failedOffset() const { return failOffset_; }

private:
    bool need(std::size_t n, const char* field) {
        if (failed_) return false;
        if (n > data_.size() - pos_) {
            failNeed(n, field);
            return false;
        }
        return true;
    }
    template <std::size_t N>
    const uint8_t* take(const char* field) {
        if (!need(N, field)) return nullptr;
        const uint8_t* p = data_.data() + pos_;
        pos_ += N;
        return p;
    }
    void failNeed(std::size_t n, const char* field);

    std::span<const uint8_t> data_;
    std::size_t pos_ = 0;
    uint64_t base_ = 0;
    bool failed_ = false;
    const char* failField_ = nullptr;
    const char* failReason_ = nullptr;  // null: a short read of failNeed_ bytes
    uint64_t failOffset_ = 0;
    std::size_t failNeed_ = 0;
    std::size_t failLeft_ = 0;
};

}  // namespace foundation
