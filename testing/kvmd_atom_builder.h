// KvmdAtomBuilder: the bytes of a per-frame dynamic metadata atom as they lie in a clip, for
// tests: big-endian size, the type "kvmd", four bytes not interpreted, then big-endian
// 32-bit words. Words are set by their offset in the atom; unset ones are all ones.
//   std::vector<uint8_t> bytes = fixtures::KvmdAtomBuilder(268).word(12, 0x80000005).bytes();
#pragma once

#include "platform/byte_order.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace fixtures {

class KvmdAtomBuilder {
public:
    // `size` goes into the size word; the atom holds `size` bytes, but at least 12 and at
    // most 512, unless resized.
    explicit KvmdAtomBuilder(uint32_t size = 268)
        : bytes_(std::clamp<uint32_t>(size, 12, 512), 0xFF) {
        platform::storeBE32(bytes_.data(), size);
        std::memcpy(bytes_.data() + 4, "kvmd", 4);
        std::memset(bytes_.data() + 8, 0, 4);
    }

    KvmdAtomBuilder& word(std::size_t offset, uint32_t value) {
        if (offset + 4 > bytes_.size())
            throw std::out_of_range("kvmd word outside the atom");
        platform::storeBE32(bytes_.data() + offset, value);
        return *this;
    }
    KvmdAtomBuilder& floatWord(std::size_t offset, float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return word(offset, bits);
    }
    KvmdAtomBuilder& type(const char (&fourCc)[5]) {
        std::memcpy(bytes_.data() + 4, fourCc, 4);
        return *this;
    }
    // Cuts or extends (with 0xFF) the bytes without touching the size word.
    KvmdAtomBuilder& resize(std::size_t length) {
        bytes_.resize(length, 0xFF);
        return *this;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace fixtures
