/*
 * Assembles KLV byte strings for MXF test files: a 16-byte key, a BER length and the value. The
 * helpers encode big-endian integers and BER lengths, concatenate parts and nest local-set items
 * (a 2-byte tag, a length and the value) inside sets. The partition pack, primer pack and local
 * sets use a 4-byte BER length. setLocalItems works on finished bytes and rewrites matching item
 * values in place, so a test can patch a file without rebuilding it.
 */
#include "testing/mxf/klv_builder.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace fixtures::klv {

const Bytes kPrimerPackKey = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00};
const Bytes kFillKey = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
const Bytes kPrefaceKey = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x2F, 0x00};
const Bytes kIndexTableSegmentKey = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                     0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
const Bytes kTimecodeComponentKey = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                     0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x14, 0x00};

Bytes partitionPackKey(uint8_t kind, uint8_t status) {
    return {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, kind, status, 0x00};
}

Bytes key(std::initializer_list<uint8_t> bytes) {
    if (bytes.size() != 16) throw std::invalid_argument("a key has 16 bytes");
    return Bytes(bytes);
}

// Keeps the low width bytes, most significant first, and drops any higher bytes: 0x1234 at width 1
// gives 34.
Bytes bigEndian(uint64_t value, int width) {
    Bytes out(static_cast<size_t>(width));
    for (int i = width - 1; i >= 0; --i, value >>= 8) out[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
    return out;
}

// With form 0, values below 0x80 take one short-form byte, and larger values take long form with
// the fewest bytes, up to 8: 300 gives 82 01 2C. A nonzero form forces long form with that many
// bytes: ber(5, 3) gives 83 00 00 05.
Bytes ber(uint64_t value, int form) {
    if (form == 0) {
        if (value < 0x80) return {static_cast<uint8_t>(value)};
        int n = 1;
        while (n < 8 && (value >> (8 * n)) != 0) ++n;
        form = n;
    }
    Bytes out{static_cast<uint8_t>(0x80 | form)};
    append(out, bigEndian(value, form));
    return out;
}

Bytes berIndefinite() { return {0x80}; }

// The 4-byte BER is 0x83 followed by three length bytes.
Bytes pack(const Bytes& k, const Bytes& value) { return klv(k, value, 3); }

void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) append(out, part);
    return out;
}

Bytes klv(const Bytes& k, const Bytes& value, int berForm) {
    return concat({k, ber(value.size(), berForm), value});
}

// The total counts the key, the length and the zeros. From 20 bytes up it is 16 + 4 + (total −
// 20). Below 20 the zero count is under 3, so the length is a single short-form byte: 19 gives 16
// + 1 + 2 zeros.
Bytes fill(uint64_t total) {
    if (total < 17) throw std::invalid_argument("a fill item has at least 17 bytes");
    if (total >= 20) return klv(kFillKey, Bytes(total - 20, 0), 3);
    return klv(kFillKey, Bytes(total - 17, 0), 0);
}

// A lengthWidth of 0 gives a BER length; any other width gives a fixed big-endian length of that
// many bytes.
Bytes item(uint16_t tag, const Bytes& value, int lengthWidth) {
    Bytes out = bigEndian(tag, 2);
    append(out, lengthWidth == 0 ? ber(value.size()) : bigEndian(value.size(), lengthWidth));
    append(out, value);
    return out;
}

Bytes localSet(const Bytes& k, const std::vector<Bytes>& items) {
    Bytes value;
    for (const Bytes& i : items) append(value, i);
    return klv(k, value, 3);
}

Bytes localSet(const Bytes& k, std::initializer_list<Bytes> items) { return localSet(k, std::vector<Bytes>(items)); }

// Each set found by its key has its BER length decoded; a length that runs past the buffer is
// clamped to the end. Its items are then walked with 2-byte tags and 2-byte lengths. Only items
// whose tag matches and whose length equals value.size() are overwritten, so a value of another
// size is never resized. Returns the number of items written.
int setLocalItems(Bytes& bytes, const Bytes& setKey, uint16_t tag, const Bytes& value) {
    int written = 0;
    auto at = std::search(bytes.begin(), bytes.end(), setKey.begin(), setKey.end());
    while (at != bytes.end()) {
        size_t i = static_cast<size_t>(at - bytes.begin()) + setKey.size();
        if (i >= bytes.size()) break;
        uint64_t length = bytes[i];
        size_t width = 1;
        if (length >= 0x80) {
            // In long form the first byte counts itself: 0x83 means 1 + 3 bytes.
            width = 1 + (length & 0x7F);
            if (i + width > bytes.size()) break;
            length = 0;
            for (size_t k = 1; k < width; ++k) length = (length << 8) | bytes[i + k];
        }
        i += width;
        const size_t end = length > bytes.size() - i ? bytes.size() : i + static_cast<size_t>(length);
        while (i + 4 <= end) {
            const uint16_t itemTag = static_cast<uint16_t>((bytes[i] << 8) | bytes[i + 1]);
            const size_t itemLength = static_cast<size_t>((bytes[i + 2] << 8) | bytes[i + 3]);
            if (itemTag == tag && itemLength == value.size() && i + 4 + itemLength <= end) {
                std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i + 4));
                ++written;
            }
            i += 4 + itemLength;
        }
        // The search resumes after the current set, so a copy of the key inside a set's value is
        // not treated as another set.
        at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end(), setKey.begin(), setKey.end());
    }
    return written;
}

// The count and element length are written as given rather than derived, so a test can make them
// disagree with the elements that follow.
Bytes primerValue(uint32_t count, uint32_t elementLength, const std::vector<std::pair<uint16_t, Bytes>>& elements) {
    Bytes value = concat({bigEndian(count, 4), bigEndian(elementLength, 4)});
    for (const auto& [tag, ul] : elements) append(value, concat({bigEndian(tag, 2), ul}));
    return value;
}

Bytes primerPack(const std::vector<std::pair<uint16_t, Bytes>>& elements) {
    // 18 is a 2-byte tag plus a 16-byte UL.
    return klv(kPrimerPackKey, primerValue(static_cast<uint32_t>(elements.size()), 18, elements), 3);
}

Bytes partitionPack(uint8_t kind, uint8_t status, uint32_t kag, uint64_t thisPartition, uint64_t headerByteCount) {
    const Bytes op1a = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00};
    const Bytes container = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x1C, 0x01, 0x00};
    // Fields in partition pack order: version 1.3, KAG size, this partition, previous and footer
    // partitions 0, header byte count, index byte count 0, index SID 0, body offset 0, body SID 1,
    // the operational pattern key, then a batch of one 16-byte container key.
    Bytes value = concat({bigEndian(1, 2), bigEndian(3, 2), bigEndian(kag, 4), bigEndian(thisPartition, 8),
                          bigEndian(0, 8), bigEndian(0, 8), bigEndian(headerByteCount, 8), bigEndian(0, 8),
                          bigEndian(0, 4), bigEndian(0, 8), bigEndian(1, 4), op1a, bigEndian(1, 4), bigEndian(16, 4),
                          container});
    return klv(partitionPackKey(kind, status), value, 3);
}

}  // namespace fixtures::klv
