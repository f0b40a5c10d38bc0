// KvmdAtom: the per-frame dynamic metadata record that follows each frame of a QuickTime
// clip, as the clip reader hands it to the per-frame entry updates.
//
// The record is 268 bytes. Bytes 0-3 hold the atom's size in host order (0 = the frame has
// no atom), bytes 4-7 the type "kvmd", bytes 8-11 stay as they lie in the clip. From byte
// 12 on, every whole 32-bit word the atom covers is converted from the clip's big-endian
// order to host order; every byte the atom does not reach is 0xFF, the value by which the
// frame header marks a field as unset. Host order here is the little-endian order in which
// the record was defined: byte(200) is the least significant byte of the word at 200,
// whatever the machine this runs on.
//
// load() fills the record from an atom's bytes as they lie in the clip. An atom is accepted
// when its type is "kvmd" and its size is 12 to 268 bytes and all of it is there; anything
// else leaves an absent record (size 0, every other byte 0xFF).
#pragma once

#include "platform/byte_order.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

struct KvmdAtom {
    static constexpr std::size_t kRecordSize = 268;
    static constexpr uint32_t kMinAtomSize = 12;   // size word, type and the 4 bytes before the words
    static constexpr uint32_t kMaxAtomSize = 268;  // what the record holds
    static constexpr std::size_t kFirstWordOffset = 12;

    // Record offsets of the fields the per-frame updates read.
    static constexpr std::size_t kFlagsOffset = 12;          // bits 0-27 counter, 29 PREREC, 31 RUN
    static constexpr std::size_t kFocusDistanceOffset = 176; // u32, thousandths of the distance unit
    static constexpr std::size_t kFocalLengthOffset = 180;   // u32, thousandths of a millimetre
    static constexpr std::size_t kIrisOffset = 184;          // s32, thousandths of a stop above T0.7
    static constexpr std::size_t kLagTypeOffset = 200;       // byte: WQN lag type
    static constexpr std::size_t kLagValueOffset = 201;      // byte: WQN lag value
    static constexpr std::size_t kCameraTiltOffset = 236;    // u32, low 16 bits signed tenths of a degree
    static constexpr std::size_t kCameraRollOffset = 240;    // u32, same form
    static constexpr std::size_t kWbFactorRedOffset = 244;   // f32
    static constexpr std::size_t kWbFactorBlueOffset = 248;  // f32

    static constexpr uint32_t kFlagPreRecording = 1u << 29;
    static constexpr uint32_t kFlagRunning = 1u << 31;

    // An absent record: size 0, every other byte 0xFF.
    KvmdAtom() { clear(); }

    void clear() {
        bytes.fill(0xFF);
        platform::storeLE32(bytes.data(), 0);
    }

    // Fills the record from `atom`, the atom's bytes as they lie in the clip (big-endian
    // size, type, payload; bytes past the atom's size are ignored). Returns false and leaves
    // an absent record when the atom is not accepted.
    bool load(std::span<const uint8_t> atom) {
        clear();
        if (atom.size() < 8)
            return false;
        const uint32_t atomSize = platform::loadBE32(atom.data());
        if (std::memcmp(atom.data() + 4, "kvmd", 4) != 0 || atomSize < kMinAtomSize ||
            atomSize > kMaxAtomSize || atomSize > atom.size())
            return false;
        std::memcpy(bytes.data() + 4, atom.data() + 4, kFirstWordOffset - 4);
        for (std::size_t at = kFirstWordOffset; at + 4 <= atomSize; at += 4)
            platform::storeLE32(bytes.data() + at, platform::loadBE32(atom.data() + at));
        // A trailing part word is kept as it lies in the clip.
        const std::size_t wholeEnd = kFirstWordOffset + (atomSize - kFirstWordOffset) / 4 * 4;
        std::memcpy(bytes.data() + wholeEnd, atom.data() + wholeEnd, atomSize - wholeEnd);
        platform::storeLE32(bytes.data(), atomSize);
        return true;
    }

    // The size word; 0 for a frame without an atom.
    uint32_t size() const { return platform::loadLE32(bytes.data()); }
    // True when the record holds an accepted atom.
    bool present() const { return size() >= kMinAtomSize && size() <= kMaxAtomSize; }

    uint8_t byte(std::size_t offset) const { return bytes.at(offset); }
    uint32_t u32(std::size_t offset) const { return platform::loadLE32(field(offset)); }
    int32_t s32(std::size_t offset) const { return static_cast<int32_t>(u32(offset)); }
    float f32(std::size_t offset) const { return platform::loadLEFloat(field(offset)); }

    std::array<uint8_t, kRecordSize> bytes;

private:
    // Offsets are code constants; a wrong one throws std::out_of_range.
    const uint8_t* field(std::size_t offset) const {
        if (offset > kRecordSize - 4)
            throw std::out_of_range("kvmd record field outside the record");
        return bytes.data() + offset;
    }
};

static_assert(sizeof(KvmdAtom) == KvmdAtom::kRecordSize);
