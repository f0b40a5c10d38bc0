// KLV structures for MXF tests, written from the published layouts (SMPTE ST 336 and
// ST 377-1) independently of the library's own constants.
//
//   using namespace fixtures::klv;
//   Bytes set = localSet(kPrefaceKey, {item(0x3C0A, uid), item(0x3B06, batch)});
//   Bytes primer = primerPack({{0x3C0A, instanceUidUl}});
//   Bytes lengthOf = ber(300, 4);   // 83 00 01 2C
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace fixtures::klv {

using Bytes = std::vector<uint8_t>;

// Keys as written in a file.
extern const Bytes kPrimerPackKey;         // 06 0E 2B 34 02 05 01 01 0D 01 02 01 01 05 01 00
extern const Bytes kFillKey;               // 06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00
extern const Bytes kPrefaceKey;            // 06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 2F 00
extern const Bytes kIndexTableSegmentKey;  // 06 0E 2B 34 02 53 01 01 0D 01 02 01 01 10 01 00
extern const Bytes kTimecodeComponentKey;  // 06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 14 00

// A partition pack key: kind 02 header, 03 body, 04 footer (byte 14), status 01 to 04 (byte 15).
Bytes partitionPackKey(uint8_t kind, uint8_t status);
// A key from its 16 bytes.
Bytes key(std::initializer_list<uint8_t> bytes);

// A BER length. form 0: the shortest form (short below 0x80, else 0x80|n and n bytes);
// form 1 to 8: 0x80|form and the value in `form` bytes (0x88: eight bytes, which readers
// refuse); the value is cut to the bytes the form has.
Bytes ber(uint64_t value, int form = 0);
// The indefinite BER form 0x80, which readers refuse.
Bytes berIndefinite();
// A big-endian field of `width` bytes.
Bytes bigEndian(uint64_t value, int width);

void append(Bytes& to, const Bytes& from);
Bytes concat(std::initializer_list<Bytes> parts);

// key + BER length (form as in ber()) + value.
Bytes klv(const Bytes& key, const Bytes& value, int berForm = 0);
// A pack KLV: key, 4-byte BER length, value.
Bytes pack(const Bytes& key, const Bytes& value);
// A KLV fill item of exactly `total` bytes (at least 17) with a 4-byte BER length where it fits.
Bytes fill(uint64_t total);

// One local set item: 2-byte tag, length (width 2: big-endian u16; 1, 4, 8: fixed width;
// 0: BER in its shortest form), value.
Bytes item(uint16_t tag, const Bytes& value, int lengthWidth = 2);
// A local set KLV: key, 4-byte BER length, the items in order.
Bytes localSet(const Bytes& key, std::initializer_list<Bytes> items);
Bytes localSet(const Bytes& key, const std::vector<Bytes>& items);

// In every local set of the key that the bytes hold (a KLV with a BER length and items with
// 2-byte lengths), writes `value` over the value of each item with the tag and a value of
// value.size() bytes. The number of items written; the bytes' size never changes.
int setLocalItems(Bytes& bytes, const Bytes& setKey, uint16_t tag, const Bytes& value);

// A primer pack KLV: element count, element length 18, then {tag, UL} per element.
Bytes primerPack(const std::vector<std::pair<uint16_t, Bytes>>& elements);
// The value of a primer pack with a stated count and element length (for damaged packs).
Bytes primerValue(uint32_t count, uint32_t elementLength, const std::vector<std::pair<uint16_t, Bytes>>& elements);

// A partition pack KLV with the fixed fields of ST 377-1 (major 1, minor 3, the given KAG,
// this partition, previous, footer, header and index byte counts, index and body SIDs, OP1a,
// one essence container label).
Bytes partitionPack(uint8_t kind, uint8_t status, uint32_t kag = 1, uint64_t thisPartition = 0,
                    uint64_t headerByteCount = 0);

}  // namespace fixtures::klv
