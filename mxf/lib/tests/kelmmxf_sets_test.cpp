// The clip writer's header metadata sets: every set is written into a buffer behind a primer
// pack, then read back item by item (tags looked up in that primer pack by exact UL) and
// compared with the layout the set should have.
#include "mxf/lib/kelmmxf_sets.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "testing/mxf/mxf_builder_presets.h"
#include "testing/mxf/mxf_memory_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
namespace kelmmxf_sets_test {

using fixtures::BuilderPtr;
using fixtures::MxfLogCapture;
using Bytes = std::vector<uint8_t>;

// Checks the clip writer's header metadata sets byte for byte. Each test builds a write handle
// from a builder preset and writes one set, or a whole package tree, at the buffer's cursor. It
// then reads the set back through helpers that parse the same KLV layout. Writer owns the handle
// and a buffer whose first bytes are the primer pack. Every local tag a check expects is looked up
// there, so the pack must be written before any set and must stay at the buffer start. UIDs are
// derived from the fixed test UMID by index; walk and batchIndexes map them back to indexes below
// 1024 to recover set order and references.
struct HandleDeleter {
    void operator()(kelmmxf_file_t* handle) const { kelmmxf_close(handle); }
};
using HandlePtr = std::unique_ptr<kelmmxf_file_t, HandleDeleter>;

// Writes the value big-endian into exactly width bytes, filling from the last byte backwards and
// shifting right by 8 each step; any higher bytes that do not fit are dropped, so be(0x0102, 3)
// gives 00 01 02 and be(0x0102, 1) gives 02.
Bytes be(uint64_t value, int width) {
    Bytes out(static_cast<size_t>(width));
    for (int i = width - 1; i >= 0; --i, value >>= 8) out[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
    return out;
}
// Joins the parts in the order given; an empty part adds nothing, which lets optional pieces be
// passed as Bytes{}.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The dictionary row's 16-byte UL, used wherever a label or set key is expected as an item value.
Bytes key(const kelmmxf_ul_entry* row) { return Bytes(row->key, row->key + 16); }
Bytes raw(const uint8_t* p, size_t n) { return Bytes(p, p + n); }
// Big-endian two-byte text as the identification items are expected: a zero high byte then the
// character, so "AB" becomes 00 41 00 42; only single-byte characters are covered.
Bytes utf16(const std::string& text) {
    Bytes out;
    for (char c : text) {
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

// Fixed eight-byte timestamps copied into every handle so date items are predictable; the two
// differ so that a creation date written where a modification date belongs fails the comparison.
const uint8_t kCreated[8] = {0x07, 0xEA, 12, 13, 10, 20, 30, 0};
const uint8_t kModified[8] = {0x07, 0xEA, 12, 13, 11, 21, 31, 0};

// A write handle with its primer pack written at the start of a 1 MiB buffer.
struct Writer {
    // Closed by HandleDeleter; null after any failure in the constructor, which each test checks
    // with ASSERT_TRUE(w.handle).
    HandlePtr handle;
    // The 0xEE fill shows which bytes a writer left untouched, as the UDAM test checks for its
    // reserved block.
    Bytes buffer = Bytes(1 << 20, 0xEE);
    // Write cursor over buffer; set() and the tree writers advance it, so sets are laid out one
    // after another behind the primer pack.
    kelmmxf_wbuffer wb{};
    // Stays at buffer.data() so tagOf can read the primer pack even after wb.pointer has moved on.
    uint8_t* primer = nullptr;

    // extra_state is ORed into the flags before the primer pack is written, because flags such as
    // the streaming one change which rows the pack holds (see CountsByScheme).
    explicit Writer(kelmmxf_builder* builder, uint32_t extra_state = 0) {
        int32_t result = 0;
        handle.reset(kelmmxf_file_create(builder, fixtures::mxfTestUmid(), &result));
        if (!handle) return;
        handle->state_flags |= extra_state;
        // The dates are overwritten after creation so every set carrying them matches kCreated and
        // kModified instead of a clock value.
        std::memcpy(handle->write.creation_time, kCreated, 8);
        std::memcpy(handle->write.modification_time, kModified, 8);
        wb = {buffer.data(), buffer.size()};
        primer = buffer.data();
        // A failed primer write, or one that writes nothing, releases the handle so the test stops
        // at ASSERT_TRUE(w.handle) instead of checking sets against a missing pack.
        if (kelmmxf_write_primer_pack(handle.get(), &wb) <= 0) handle.reset();
    }
    // Shortcut to the handle's write state; the handle must be non-null.
    kelmmxf_write_state& w() { return handle->write; }

    // The tag the primer pack gives the row's UL (compared exactly), or 00 00.
    Bytes tagOf(const kelmmxf_ul_entry* row) const {
        // The primer pack is a 16-byte key and a 4-byte BER length, then the batch count at bytes
        // 20 to 23 and the element size at 24 to 27, then 18-byte entries from byte 28, each a
        // 2-byte tag followed by its 16-byte UL.
        const uint32_t count = (uint32_t{primer[20]} << 24) | (uint32_t{primer[21]} << 16) | (primer[22] << 8) | primer[23];
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = primer + 28 + 18 * i;
            // The first exact UL match wins; when nothing matches, the 00 00 result makes
            // expectSet's not-in-primer check fail.
            if (std::memcmp(e + 2, row->key, 16) == 0) return {e[0], e[1]};
        }
        return {0, 0};
    }
    // Instance UID for a given index of the test UMID; an index the transform refuses, 1024 or
    // more, adds a test failure and leaves 16 zero bytes.
    Bytes uid(uint64_t index) const {
        Bytes out(16);
        EXPECT_EQ(kelmmxf_write_transformed_umid(out.data(), fixtures::mxfTestUmid(), index), 0);
        return out;
    }
    // The 32-byte file package UMID derived from the test UMID, expected in linked-package and
    // source-clip items.
    Bytes filePackage() const {
        Bytes out(32);
        kelmmxf_file_package_umid(fixtures::mxfTestUmid(), out.data());
        return out;
    }
    // Writes one set at the cursor and returns a copy of exactly the bytes written. A failure is
    // reported with the row's name and gives an empty result, so later index checks fail instead
    // of reading stale bytes. The returned length must equal the cursor advance, or the next set
    // would land in the wrong place.
    Bytes set(const kelmmxf_ul_entry* row, int64_t index, kelmmxf_set_args args = {}) {
        uint8_t* start = wb.pointer;
        const int64_t n = kelmmxf_write_generic_structure(handle.get(), &wb, row, index, &args);
        EXPECT_GT(n, 0) << row->name;
        if (n <= 0) return {};
        EXPECT_EQ(wb.pointer - start, n);
        return Bytes(start, start + n);
    }
};

// One expected item: the row gives the tag, looked up in the primer pack, and value is the exact
// byte string after the 2-byte length.
struct Expect {
    const kelmmxf_ul_entry* row;
    Bytes value;
};

// Batch layout: a 4-byte count, a 4-byte element size of 16, then the UIDs in order; {4, 5} gives
// 00000002 00000010 followed by uid(4) and uid(5), 40 bytes in all.
Bytes uidBatch(const Writer& w, std::initializer_list<uint64_t> indexes) {
    Bytes out = cat({be(indexes.size(), 4), be(16, 4)});
    for (uint64_t i : indexes) {
        const Bytes u = w.uid(i);
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// Key, 4-byte BER length covering the rest, the Instance UID item, then the expected items in
// order, each with the primer pack's tag and a 2-byte length.
void expectSet(const Writer& w, const Bytes& set, const kelmmxf_ul_entry* row, uint64_t index,
               const std::vector<Expect>& items) {
    // 40 bytes is the smallest set with an Instance UID: a 16-byte key, 0x83 and three length
    // bytes, and the 20-byte Instance UID item.
    ASSERT_GE(set.size(), 40u);
    EXPECT_EQ(raw(set.data(), 16), key(row));
    // The writer always uses the long BER form 0x83 with three length bytes, which is why every
    // offset below is fixed at 20.
    ASSERT_EQ(set[16], 0x83);
    const uint32_t length = (uint32_t{set[17]} << 16) | (set[18] << 8) | set[19];
    ASSERT_EQ(length, set.size() - 20);
    // The Instance UID item comes first in every set, with tag 3C 0A and length 16, before any
    // item listed in items.
    EXPECT_EQ(raw(set.data() + 20, 4), (Bytes{0x3C, 0x0A, 0x00, 0x10}));
    EXPECT_EQ(raw(set.data() + 24, 16), w.uid(index));
    // Items are compared in the order given, so a writer that reorders them fails even when all
    // values are right.
    size_t at = 40;
    for (const Expect& e : items) {
        SCOPED_TRACE(e.row->name);
        ASSERT_LE(at + 4, set.size());
        const Bytes tag = w.tagOf(e.row);
        // 00 00 is tagOf's result for a UL missing from the primer pack; the tag would then be
        // unreadable to any reader of the file.
        EXPECT_NE(tag, (Bytes{0, 0})) << "not in the primer pack";
        EXPECT_EQ(raw(set.data() + at, 2), tag);
        const size_t n = (set[at + 2] << 8) | set[at + 3];
        // Checking the bounds before reading keeps a wrong length from reading past the copied
        // set.
        ASSERT_LE(at + 4 + n, set.size());
        EXPECT_EQ(raw(set.data() + at + 4, n), e.value);
        at += 4 + n;
    }
    // Any bytes after the last expected item count as items left over, so additions to a set must
    // be added to the expected list too.
    EXPECT_EQ(at, set.size()) << "items left over";
}

// A camera raw builder preset with the given sound channel count, optional uncompressed Bayer
// wrapping and user flags, such as the RDD 18 metadata flag.
BuilderPtr kelmraw(uint32_t channels, bool bayer = false, uint32_t user_flags = 0) {
    fixtures::MxfBuilderPreset p;
    p.channels = channels;
    p.uncompressed_bayer = bayer;
    p.user_flags = user_flags;
    return fixtures::mxfBuilderPreset(p);
}

// ---------------------------------------------------------------------------------------
// UIDs and items
// ---------------------------------------------------------------------------------------
TEST(KelmmxfSets, UidsFromTheClipUmid) {
    const uint8_t zero[32] = {};
    uint8_t out[16];
    // With an all-zero UMID and index 0, every output byte shows only what the transform itself
    // sets.
    ASSERT_EQ(kelmmxf_write_transformed_umid(out, zero, 0), 0);
    Bytes expected(16, 0);
    // Byte 6 carries 0x10 even from zero input, the version nibble the existing comment below
    // refers to.
    expected[6] = 0x10;
    EXPECT_EQ(raw(out, 16), expected);

    // 1023 splits into 63 in the low six bits of byte 7 and 15 in the low nibble of byte 0, since
    // 1023 = 15 x 64 + 63; these ten bits are all the index can use.
    ASSERT_EQ(kelmmxf_write_transformed_umid(out, zero, 1023), 0);
    EXPECT_EQ(out[7] & 0x3F, 63);
    EXPECT_EQ(out[0] & 0x0F, 15);
    MxfLogCapture log;
    // 1024 needs an eleventh bit, so the call fails with OUT_OF_RANGE and logs the offset.
    EXPECT_EQ(kelmmxf_write_transformed_umid(out, zero, 1024), KELMMXF_OUT_OF_RANGE);
    EXPECT_TRUE(log.contains("kelmmxf_write_transformed_umid: can not handle offset 1024", 0));

    // Bytes 17-24, 31-32, 25-28, 29-30 of the UMID, with the counters and the version nibble.
    uint8_t umid[32];
    for (int i = 0; i < 32; ++i) umid[i] = static_cast<uint8_t>(i + 1);
    // Index 65 is 1 x 64 + 1. The expected bytes show 0x11 + 1 in byte 0 and, in byte 7, the top
    // two bits of 24 kept with the low six bits (24 + 65) & 0x3F = 25. The 0x17 in byte 6 already
    // has the 0x10 bit set.
    ASSERT_EQ(kelmmxf_write_transformed_umid(out, umid, 65), 0);
    EXPECT_EQ(raw(out, 16), (Bytes{0x11 + 1, 18, 19, 20, 21, 22, 0x17, (24 & 0xC0) | ((24 + 65) & 0x3F), 31, 32, 25,
                                   26, 27, 28, 29, 30}));

    // Every index below 1024 gives its own UID.
    std::map<Bytes, int> seen;
    // Each output is a map key, so a size of 1024 proves that no two indexes below 1024 give the
    // same UID for this UMID.
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(kelmmxf_write_transformed_umid(out, umid, static_cast<uint64_t>(i)), 0);
        seen[raw(out, 16)] = i;
    }
    EXPECT_EQ(seen.size(), 1024u);

    // 0xFF in byte 16 shows the file package UMID clearing that byte while every other byte is
    // copied from the clip UMID.
    umid[16] = 0xFF;
    uint8_t package[32];
    kelmmxf_file_package_umid(umid, package);
    EXPECT_EQ(package[16], 0x00);
    EXPECT_EQ(raw(package, 16), raw(umid, 16));
    EXPECT_EQ(raw(package + 17, 15), raw(umid + 17, 15));
}

// kelmmxf_write_item encodes a value by its row: a 16-bit version as two big-endian bytes, a
// rational as two big-endian 32-bit halves with the numerator first, a timestamp as its eight raw
// bytes, and a 64-bit position big-endian. A batch row such as PACKAGE_TRACKS has no fixed
// encoding here and is refused with INVALID_DATA.
TEST(KelmmxfSets, ItemEncodingByValueLength) {
    uint8_t out[32] = {};
    const uint16_t version = 0x0103;
    ASSERT_EQ(kelmmxf_write_item(out, KELMMXF_UL_VERSION, &version), 0);
    EXPECT_EQ(raw(out, 2), (Bytes{0x01, 0x03}));
    const uint32_t rate[2] = {30000, 1001};
    ASSERT_EQ(kelmmxf_write_item(out, KELMMXF_UL_TIMELINE_EDIT_RATE, rate), 0);
    EXPECT_EQ(raw(out, 8), cat({be(30000, 4), be(1001, 4)}));
    ASSERT_EQ(kelmmxf_write_item(out, KELMMXF_UL_LAST_MODIFIED_DATE, kModified), 0);
    EXPECT_EQ(raw(out, 8), raw(kModified, 8));
    const uint64_t position = 0x0102030405060708ull;
    ASSERT_EQ(kelmmxf_write_item(out, KELMMXF_UL_INDEX_START_POSITION, &position), 0);
    EXPECT_EQ(raw(out, 8), be(position, 8));
    EXPECT_EQ(kelmmxf_write_item(out, KELMMXF_UL_PACKAGE_TRACKS, &position), KELMMXF_INVALID_DATA);
}

TEST(KelmmxfSets, ItemAndHeaderRefusals) {
    BuilderPtr b = kelmraw(0);
    ASSERT_TRUE(b);
    Writer w(b.get());
    ASSERT_TRUE(w.handle);
    uint8_t out[64];
    uint8_t* cursor = out;
    const uint32_t value = 7;
    MxfLogCapture log;
    // PACKAGE_TRACKS has no fixed value length (logged as -1), so the incrementing tag writer
    // refuses it before checking space.
    EXPECT_EQ(kelmmxf_add_local_tag_inc(w.handle.get(), &cursor, KELMMXF_UL_PACKAGE_TRACKS, &value, 64, 1),
              KELMMXF_INVALID_DATA);
    EXPECT_TRUE(log.contains("kelmmxf_add_local_tag_inc: can not handle length -1", 0));
    // The item needs 2 tag + 2 length + 4 value = 8 bytes; with 7 available it refuses and, as the
    // next checks show, leaves the cursor where it was.
    EXPECT_EQ(kelmmxf_add_local_tag_inc(w.handle.get(), &cursor, KELMMXF_UL_GENERIC_TRACK_ID, &value, 7, 1),
              KELMMXF_NO_SPACE);
    EXPECT_TRUE(log.contains("kelmmxf_add_local_tag_inc: total length 8 > available length 7", 0));
    EXPECT_EQ(cursor, out);
    // With exactly 8 bytes it writes the item and moves the cursor past it, so consecutive calls
    // chain items.
    EXPECT_EQ(kelmmxf_add_local_tag_inc(w.handle.get(), &cursor, KELMMXF_UL_GENERIC_TRACK_ID, &value, 8, 1), 8);
    EXPECT_EQ(cursor, out + 8);
    EXPECT_EQ(raw(out, 8), cat({w.tagOf(KELMMXF_UL_GENERIC_TRACK_ID), be(4, 2), be(7, 4)}));

    const uint8_t zeroTag[2] = {0, 0};
    // A 00 00 tag is refused whatever the length and space.
    EXPECT_EQ(kelmmxf_add_local_tag_header_data(out, zeroTag, 0, 4, 64), KELMMXF_INVALID_DATA);
    EXPECT_TRUE(log.contains("kelmmxf_add_local_tag_header_data: invalid tag 00.00", 0));
    const uint8_t tag[2] = {0x3F, 0x09};
    // Short form: a 4-byte header (tag and 2-byte length) plus the 10-byte value needs 14, so 13
    // is refused and 14 is enough.
    EXPECT_EQ(kelmmxf_add_local_tag_header_data(out, tag, 0, 10, 13), KELMMXF_NO_SPACE);
    EXPECT_EQ(kelmmxf_add_local_tag_header_data(out, tag, 0, 10, 14), 14);
    EXPECT_EQ(raw(out, 4), (Bytes{0x3F, 0x09, 0x00, 0x0A}));
    // With 1 as the third argument the length is written in the long form 83 00 00 0A, so the
    // header is 6 bytes and 16 are needed.
    EXPECT_EQ(kelmmxf_add_local_tag_header_data(out, tag, 1, 10, 16), 16);
    EXPECT_EQ(raw(out, 6), (Bytes{0x3F, 0x09, 0x83, 0x00, 0x00, 0x0A}));
    // A row that has no tag of its own and is not in the primer pack.
    EXPECT_EQ(kelmmxf_add_local_tag_header(w.handle.get(), out, KELMMXF_UL_KELM_EXTENDED_RDD18_KLV_OBJECT_REFERENCE_BATCH,
                                           0, 24, 64),
              KELMMXF_NOT_AVAILABLE);
    EXPECT_TRUE(log.contains(
        "kelmmxf_add_local_tag_header: no local tag for key \"(KELM) Extended RDD18 KLV Object Reference (Batch)\" found",
        0));

    cursor = out;
    // The Instance UID item is 4 header bytes plus the 16-byte UID, so 19 bytes are refused and 20
    // succeed.
    EXPECT_EQ(kelmmxf_add_instuid_tag_inc(w.handle.get(), &cursor, 19, 3), KELMMXF_NO_SPACE);
    EXPECT_EQ(kelmmxf_add_instuid_tag_inc(w.handle.get(), &cursor, 20, 3), 20);
    EXPECT_EQ(raw(out, 20), cat({{0x3C, 0x0A, 0x00, 0x10}, w.uid(3)}));

    // Read handles are refused.
    w.handle->state_flags &= ~KELMMXF_STATE_WRITE_HANDLE;
    // Clearing the write-handle flag is enough for the generic writer to refuse the handle; the
    // flag is restored before the handle is closed.
    kelmmxf_set_args args{};
    EXPECT_EQ(kelmmxf_write_generic_structure(w.handle.get(), &w.wb, KELMMXF_UL_PREFACE_SET, 0, &args),
              KELMMXF_WRONG_MODE);
    EXPECT_TRUE(log.contains("kelmmxf_write_generic_structure: file is no write file", 0));
    w.handle->state_flags |= KELMMXF_STATE_WRITE_HANDLE;
}

TEST(KelmmxfSets, GenericSetShapesAndLimits) {
    BuilderPtr b = kelmraw(0);
    ASSERT_TRUE(b);
    Writer w(b.get());
    ASSERT_TRUE(w.handle);
    kelmmxf_set_args args{};
    uint8_t* start = w.wb.pointer;
    // With KELMMXF_UID_NONE the preface still writes its items, so it is longer than the 20-byte
    // set header.
    EXPECT_EQ(kelmmxf_write_generic_structure(w.handle.get(), &w.wb, KELMMXF_UL_PREFACE_SET, KELMMXF_UID_NONE, &args) >
                  20,
              true);
    // Without an Instance UID and without a writer: key and an empty BER length.
    start = w.wb.pointer;
    // A set with no Instance UID and no items of its own writes only its key and a zero long-form
    // length.
    EXPECT_EQ(kelmmxf_write_generic_structure(w.handle.get(), &w.wb, KELMMXF_UL_CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR,
                                              KELMMXF_UID_NONE, &args),
              20);
    EXPECT_EQ(raw(start, 20), cat({key(KELMMXF_UL_CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR), {0x83, 0, 0, 0}}));
    // Given an index, the same set gains only the 20-byte Instance UID item: 40 bytes.
    const Bytes constraints = w.set(KELMMXF_UL_CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR, 30);
    EXPECT_EQ(constraints.size(), 40u);
    expectSet(w, constraints, KELMMXF_UL_CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR, 30, {});

    // Index 1023 is the last one derived from the UMID.
    EXPECT_EQ(w.set(KELMMXF_UL_CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR, 1023).size(), 40u);
    MxfLogCapture log;
    // 1024 fails when the UID is derived, before anything is written.
    EXPECT_EQ(kelmmxf_write_generic_structure(w.handle.get(), &w.wb, KELMMXF_UL_CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR,
                                              1024, &args),
              KELMMXF_OUT_OF_RANGE);
    // The random UID comes from the UUID callback.
    fixtures::mxfResetUuidCounter();
    const Bytes its = w.set(KELMMXF_UL_CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR, KELMMXF_UID_RANDOM);
    ASSERT_EQ(its.size(), 40u);
    uint8_t expected[16];
    fixtures::mxfResetUuidCounter();
    fixtures::mxfDeterministicUuid(expected);
    EXPECT_EQ(raw(its.data() + 24, 16), raw(expected, 16));

    // Too little room: the set header checks, then the items.
    kelmmxf_wbuffer small{w.wb.pointer, 15};
    EXPECT_EQ(kelmmxf_write_generic_structure(w.handle.get(), &small, KELMMXF_UL_PREFACE_SET, 0, &args),
              KELMMXF_NO_SPACE);
    EXPECT_TRUE(log.contains("kelmmxf_write_generic_structure:1 entry of len 16 does not fit, current: 0, max: 15", 0));
    // 45 bytes hold the 40-byte header with the Instance UID and leave 5. The preface's first
    // item, the 8-byte modified date, needs 12, so the item writer fails and the generic writer
    // passes NO_SPACE on.
    small = {w.wb.pointer, 45};
    EXPECT_EQ(kelmmxf_write_generic_structure(w.handle.get(), &small, KELMMXF_UL_PREFACE_SET, 0, &args),
              KELMMXF_NO_SPACE);
    EXPECT_TRUE(log.contains("kelmmxf_add_local_tag_inc: total length 12 > available length 5", 0));
}

// ---------------------------------------------------------------------------------------
// Set writers
// ---------------------------------------------------------------------------------------
TEST(KelmmxfSetWriters, PrefaceIdentificationContentStorageAndEssenceContainerData) {
    BuilderPtr b = kelmraw(4);
    ASSERT_TRUE(b);
    Writer w(b.get());
    ASSERT_TRUE(w.handle);
    // The container labels the builder chose; the preface and the descriptors must list these same
    // labels.
    const kelmmxf_cp_description& cpd = w.w().cpd;
    // The label expected first in the preface's essence container batch, ahead of the two
    // container labels.
    const Bytes mm = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00};
    // The operational pattern label the preface is expected to carry for this preset.
    const Bytes op = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00};
    // KELMMXF_UID_PREFACE gives index 0. The preface points at the identification set 7 and the
    // content storage 2, lists three essence container labels, and has an empty DM schemes batch:
    // count 0, element size 16.
    expectSet(w, w.set(KELMMXF_UL_PREFACE_SET, KELMMXF_UID_PREFACE), KELMMXF_UL_PREFACE_SET, 0,
              {{KELMMXF_UL_LAST_MODIFIED_DATE, raw(kModified, 8)},
               {KELMMXF_UL_VERSION, {0x01, 0x03}},
               {KELMMXF_UL_ISRIPPRESENT, {0}},
               {KELMMXF_UL_BATCH_ARRAY_OF_IDENTIFICATIONS, uidBatch(w, {7})},
               {KELMMXF_UL_CONTENT_STORAGE, w.uid(2)},
               {KELMMXF_UL_OPERATIONAL_PATTERN, op},
               {KELMMXF_UL_ESSENCECONTAINERS,
                cat({be(3, 4), be(16, 4), mm, key(cpd.container_labels[0]), key(cpd.container_labels[1])})},
               {KELMMXF_UL_DM_SCHEMES, cat({be(0, 4), be(16, 4)})}});

    // The product UID the preset's identification is expected to carry, written as is.
    static const uint8_t kProductUid[16] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                                            0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x01};
    // Without history, the identification set is index 7 and this generation UID index 8; with a
    // history record these move on (see AdoptedPrimerEntries).
    EXPECT_EQ(kelmmxf_get_identification_uid_index(w.handle.get()), 7u);
    EXPECT_EQ(kelmmxf_get_this_generation_uid_index(w.handle.get()), 8u);
    expectSet(w, w.set(KELMMXF_UL_IDENTIFICATION_SET, 7), KELMMXF_UL_IDENTIFICATION_SET, 7,
              {{KELMMXF_UL_THIS_GENERATION_UID, w.uid(8)},
               {KELMMXF_UL_COMPANY_NAME, utf16("Kelm Test Works")},
               {KELMMXF_UL_PRODUCT_NAME, utf16("ferrule builder")},
               {KELMMXF_UL_VERSION_STRING, utf16("1.0.0")},
               {KELMMXF_UL_PRODUCT_UID, raw(kProductUid, 16)},
               {KELMMXF_UL_MODIFICATION_DATE, raw(kModified, 8)}});
    // Empty identification texts give empty items.
    w.w().company_name_length = 0;
    w.w().version_string_length = 0;
    expectSet(w, w.set(KELMMXF_UL_IDENTIFICATION_SET, 7), KELMMXF_UL_IDENTIFICATION_SET, 7,
              {{KELMMXF_UL_THIS_GENERATION_UID, w.uid(8)},
               {KELMMXF_UL_COMPANY_NAME, {}},
               {KELMMXF_UL_PRODUCT_NAME, utf16("ferrule builder")},
               {KELMMXF_UL_VERSION_STRING, {}},
               {KELMMXF_UL_PRODUCT_UID, raw(kProductUid, 16)},
               {KELMMXF_UL_MODIFICATION_DATE, raw(kModified, 8)}});

    // The content storage references the two packages, 4 and 5, and the essence container data 6,
    // in that order.
    expectSet(w, w.set(KELMMXF_UL_CONTENT_STORAGE_STRUCTURAL_METADATA_SET, 2),
              KELMMXF_UL_CONTENT_STORAGE_STRUCTURAL_METADATA_SET, 2,
              {{KELMMXF_UL_PACKAGES, uidBatch(w, {4, 5})}, {KELMMXF_UL_ESSENCECONTAINER_DATA, uidBatch(w, {6})}});
    // The essence container data links to the file package UMID, with body SID 1 and index SID 2.
    expectSet(w, w.set(KELMMXF_UL_ESSENCE_CONTAINER_STRUCTURAL_METADATA_SET, 6),
              KELMMXF_UL_ESSENCE_CONTAINER_STRUCTURAL_METADATA_SET, 6,
              {{KELMMXF_UL_LINKED_PACKAGE_UID, w.filePackage()},
               {KELMMXF_UL_BODYSID, be(1, 4)},
               {KELMMXF_UL_INDEXSID, be(2, 4)}});

    // While finalising isRipPresent is 1; scheme 2 and the streaming flag list their DM schemes.
    w.handle->state_flags |= KELMMXF_STATE_FINALIZING | KELMMXF_STATE_MXF_LIVE;
    w.w().metadata_scheme = 2;
    const Bytes preface = w.set(KELMMXF_UL_PREFACE_SET, 0);
    const Bytes rip = cat({w.tagOf(KELMMXF_UL_ISRIPPRESENT), {0, 1, 1}});
    EXPECT_NE(std::search(preface.begin(), preface.end(), rip.begin(), rip.end()), preface.end());
    const Bytes schemes = cat({w.tagOf(KELMMXF_UL_DM_SCHEMES), be(40, 2), be(2, 4), be(16, 4),
                               {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D, 0x0E, 0x17, 0x04, 0x04, 0x01, 0x01,
                                0x01, 0x01},
                               {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D, 0x0E, 0x17, 0x04, 0x04, 0x01, 0x01,
                                0x02, 0x01}});
    EXPECT_EQ(raw(preface.data() + preface.size() - schemes.size(), schemes.size()), schemes);
}

TEST(KelmmxfSetWriters, TracksSequencesAndComponents) {
    BuilderPtr b = kelmraw(4);
    ASSERT_TRUE(b);
    Writer w(b.get());
    ASSERT_TRUE(w.handle);
    kelmmxf_set_args args{};
    // reference_index is the UID index of the sequence the track points to, here 40.
    args.reference_index = 40;
    args.track_id = 3;
    // The track number is copied unchanged from args.
    args.track_number = 0x16040302;
    args.label = KELMMXF_UL_SMPTE_SOUND_ESSENCE_TRACK;
    // The edit rate comes from the description (25/1 for this preset) and the origin is 0.
    expectSet(w, w.set(KELMMXF_UL_STRUCTURAL_METADATA_TIMELINE_TRACK, 39, args),
              KELMMXF_UL_STRUCTURAL_METADATA_TIMELINE_TRACK, 39,
              {{KELMMXF_UL_GENERIC_TRACK_ID, be(3, 4)},
               {KELMMXF_UL_GENERIC_TRACK_NUMBER, be(0x16040302, 4)},
               {KELMMXF_UL_TIMELINE_EDIT_RATE, cat({be(25, 4), be(1, 4)})},
               {KELMMXF_UL_TIMELINE_ORIGIN, be(0, 8)},
               {KELMMXF_UL_GENERIC_TRACK_SEQUENCE, w.uid(40)}});
    // All ones in eight bytes is the duration used when the length is not yet known.
    const Bytes unknown = be(~uint64_t{0}, 8);
    // The sequence's data definition is args.label and its single component is
    // args.reference_index.
    expectSet(w, w.set(KELMMXF_UL_STRUCTURAL_METADATA_SEQUENCE, 40, args), KELMMXF_UL_STRUCTURAL_METADATA_SEQUENCE, 40,
              {{KELMMXF_UL_STRUCTURAL_COMPONENT_DATA_DEFINITION, key(KELMMXF_UL_SMPTE_SOUND_ESSENCE_TRACK)},
               {KELMMXF_UL_STRUCTURAL_COMPONENT_DURATION, unknown},
               {KELMMXF_UL_STRUCTURAL_COMPONENTS, uidBatch(w, {40})}});
    // A nonzero source track ID makes the clip point at the file package UMID and that track.
    args.source_track_id = 3;
    expectSet(w, w.set(KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_CLIP, 41, args), KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_CLIP,
              41,
              {{KELMMXF_UL_STRUCTURAL_COMPONENT_DATA_DEFINITION, key(KELMMXF_UL_SMPTE_SOUND_ESSENCE_TRACK)},
               {KELMMXF_UL_SOURCE_CLIP_START_POSITION, be(0, 8)},
               {KELMMXF_UL_STRUCTURAL_COMPONENT_DURATION, unknown},
               {KELMMXF_UL_SOURCE_CLIP_SOURCEPACKAGEID, w.filePackage()},
               {KELMMXF_UL_SOURCE_CLIP_SOURCETRACKID, be(3, 4)}});
    // Source track 0 ends the chain with a zero package ID; finalising gives the duration.
    args.source_track_id = 0;
    w.handle->state_flags |= KELMMXF_STATE_FINALIZING;
    w.w().duration = 250;
    expectSet(w, w.set(KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_CLIP, 41, args), KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_CLIP,
              41,
              {{KELMMXF_UL_STRUCTURAL_COMPONENT_DATA_DEFINITION, key(KELMMXF_UL_SMPTE_SOUND_ESSENCE_TRACK)},
               {KELMMXF_UL_SOURCE_CLIP_START_POSITION, be(0, 8)},
               {KELMMXF_UL_STRUCTURAL_COMPONENT_DURATION, be(250, 8)},
               {KELMMXF_UL_SOURCE_CLIP_SOURCEPACKAGEID, Bytes(32, 0)},
               {KELMMXF_UL_SOURCE_CLIP_SOURCETRACKID, be(0, 4)}});

    // The timecode component takes its duration from the 250 frames, a rounded base of 25 from the
    // 25/1 rate, and its start and drop frame flag from the write state.
    args.label = KELMMXF_UL_SMPTE_12M_TIMECODE_TRACK_INACTIVE_USER_BITS;
    w.w().start_timecode = 90000;
    w.w().drop_frame = 1;
    expectSet(w, w.set(KELMMXF_UL_STRUCTURAL_METADATA_TIMECODE_COMPONENT, 42, args),
              KELMMXF_UL_STRUCTURAL_METADATA_TIMECODE_COMPONENT, 42,
              {{KELMMXF_UL_STRUCTURAL_COMPONENT_DATA_DEFINITION,
                key(KELMMXF_UL_SMPTE_12M_TIMECODE_TRACK_INACTIVE_USER_BITS)},
               {KELMMXF_UL_STRUCTURAL_COMPONENT_DURATION, be(250, 8)},
               {KELMMXF_UL_ROUNDED_TIMECODE_BASE, be(25, 2)},
               {KELMMXF_UL_START_TIMECODE, be(90000, 8)},
               {KELMMXF_UL_DROP_FRAME_FLAG, {1}}});
    // A stream not yet finalising starts its timecode after the frames written.
    w.handle->state_flags &= ~KELMMXF_STATE_FINALIZING;
    w.handle->state_flags |= KELMMXF_STATE_STREAM;
    w.w().cpd.edit_rate_numerator = 30000;
    w.w().cpd.edit_rate_denominator = 1001;
    expectSet(w, w.set(KELMMXF_UL_STRUCTURAL_METADATA_TIMECODE_COMPONENT, 42, args),
              KELMMXF_UL_STRUCTURAL_METADATA_TIMECODE_COMPONENT, 42,
              {{KELMMXF_UL_STRUCTURAL_COMPONENT_DATA_DEFINITION,
                key(KELMMXF_UL_SMPTE_12M_TIMECODE_TRACK_INACTIVE_USER_BITS)},
               {KELMMXF_UL_STRUCTURAL_COMPONENT_DURATION, unknown},
               {KELMMXF_UL_ROUNDED_TIMECODE_BASE, be(30, 2)},
               {KELMMXF_UL_START_TIMECODE, be(90250, 8)},
               {KELMMXF_UL_DROP_FRAME_FLAG, {1}}});
}

TEST(KelmmxfSetWriters, CameraRawAndSoundDescriptors) {
    BuilderPtr b = kelmraw(4);
    ASSERT_TRUE(b);
    Writer w(b.get());
    ASSERT_TRUE(w.handle);
    const kelmmxf_cp_description& cpd = w.w().cpd;
    kelmmxf_set_args args{};
    // The descriptor names the track it describes through linked_track_id.
    args.linked_track_id = 2;
    // Items shared by the picture descriptors: a stored, sampled and display size of 64 x 32 with
    // zero offsets, a 16:9 aspect ratio, and image start and end offsets taken from the
    // description.
    const std::vector<Expect> common = {
        {KELMMXF_UL_FILE_DESCRIPTOR_LINKED_TRACK_ID, be(2, 4)},
        {KELMMXF_UL_FILE_DESCRIPTOR_SAMPLE_RATE, cat({be(25, 4), be(1, 4)})},
        {KELMMXF_UL_FILE_DESCRIPTOR_ESSENCE_CONTAINER, key(cpd.container_labels[0])},
        {KELMMXF_UL_PICTURE_ESSENCE_STORED_WIDTH, be(64, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_STORED_HEIGHT, be(32, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_STOREDF2OFFSET, be(0, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_SAMPLED_WIDTH, be(64, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_SAMPLED_HEIGHT, be(32, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_SAMPLEDXOFFSET, be(0, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_SAMPLEDYOFFSET, be(0, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_DISPLAYHEIGHT, be(32, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_DISPLAYWIDTH, be(64, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_DISPLAYXOFFSET, be(0, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_DISPLAYYOFFSET, be(0, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_DISPLAYF2OFFSET, be(0, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_ASPECT_RATIO, cat({be(16, 4), be(9, 4)})},
        {KELMMXF_UL_PICTURE_ESSENCE_IMAGE_START_OFFSET, be(cpd.image_start_offset, 4)},
        {KELMMXF_UL_PICTURE_ESSENCE_IMAGE_END_OFFSET, be(cpd.image_end_offset, 4)},
    };
    // Camera raw adds its own coding label, a depth of 16, no padding, scanning direction 0 and
    // the four pattern letters, which are the set's last item.
    std::vector<Expect> aped = common;
    aped.insert(aped.end(), {{KELMMXF_UL_PICTURE_ESSENCE_CODING, key(KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_CODING)},
                             {KELMMXF_UL_CDCI_COMPONENT_DEPTH, be(16, 4)},
                             {KELMMXF_UL_CDCI_PADDINGBITS, be(0, 2)},
                             {KELMMXF_UL_SCANNINGDIRECTION, {0}},
                             {KELMMXF_UL_KELMRAW_BAYER_PATTERN_DESCRIPTOR, {'R', 'G', 'G', 'B'}}});
    expectSet(w, w.set(KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_DESCRIPTOR, 28, args),
              KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_DESCRIPTOR, 28, aped);

    // Each Bayer setting has its letters; 4 is refused.
    const struct {
        uint32_t pattern;
        Bytes letters;
    } patterns[] = {{0, {'G', 'R', 'B', 'G'}}, {1, {'G', 'B', 'R', 'G'}}, {2, {'R', 'G', 'G', 'B'}}, {3, {0x42, 0x47, 0x47, 0x52}}};
    for (const auto& p : patterns) {
        w.w().bayer_pattern = p.pattern;
        const Bytes set = w.set(KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_DESCRIPTOR, 28, args);
        ASSERT_GE(set.size(), 4u);
        EXPECT_EQ(raw(set.data() + set.size() - 4, 4), p.letters);
    }
    // A pattern value outside 0 to 3 fails the whole set with INVALID_DATA. It is then set back to
    // 2, the setting that gave the RGGB letters above.
    w.w().bayer_pattern = 4;
    MxfLogCapture log;
    EXPECT_EQ(kelmmxf_write_generic_structure(w.handle.get(), &w.wb, KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_DESCRIPTOR, 28,
                                              &args),
              KELMMXF_INVALID_DATA);
    EXPECT_TRUE(log.contains("kelmmxf_write_aped: invalid bayer pattern enum 4", 0));
    w.w().bayer_pattern = 2;

    // One AES3 descriptor per channel: 48000/1 sampling, locked, reference level 0, one channel of
    // 24 bits. The block alignment is 3 (1 channel x 3 bytes) and the average rate 144000 bytes/s
    // (48000 x 3). It uses the second container label.
    args.linked_track_id = 5;
    expectSet(w, w.set(KELMMXF_UL_AES3_SOUND_ESSENCE_DESCRIPTOR, 31, args), KELMMXF_UL_AES3_SOUND_ESSENCE_DESCRIPTOR, 31,
              {{KELMMXF_UL_FILE_DESCRIPTOR_LINKED_TRACK_ID, be(5, 4)},
               {KELMMXF_UL_FILE_DESCRIPTOR_SAMPLE_RATE, cat({be(48000, 4), be(1, 4)})},
               {KELMMXF_UL_FILE_DESCRIPTOR_ESSENCE_CONTAINER, key(cpd.container_labels[1])},
               {KELMMXF_UL_GENERIC_SOUND_ESSENCE_AUDIO_SAMPLING_RATE, cat({be(48000, 4), be(1, 4)})},
               {KELMMXF_UL_GENERIC_SOUND_ESSENCE_LOCKED_UNLOCKED, {1}},
               {KELMMXF_UL_GENERIC_SOUND_ESSENCE_AUDIO_REF_LEVEL, {0}},
               {KELMMXF_UL_GENERIC_SOUND_ESSENCE_CHANNELCOUNT, be(1, 4)},
               {KELMMXF_UL_GENERIC_SOUND_ESSENCE_QUANTIZATION_BITS, be(24, 4)},
               {KELMMXF_UL_SAMPLE_BLOCK_ALIGNMENT, be(3, 2)},
               {KELMMXF_UL_AVERAGE_BYTES_PER_SECOND, be(144000, 4)},
               {KELMMXF_UL_CHANNEL_STATUS_MODE, {0, 0, 0, 1, 0, 0, 0, 1, 1}},
               {KELMMXF_UL_FIXED_CHANNEL_STATUS_DATA, cat({be(1, 4), be(24, 4), {0x85}, Bytes(23, 0)})}});

    // With no sound type set, the sound descriptor writer refuses the set and logs why.
    w.w().cpd.sound_type = KELMMXF_SOUND_NONE;
    EXPECT_EQ(kelmmxf_write_generic_structure(w.handle.get(), &w.wb, KELMMXF_UL_AES3_SOUND_ESSENCE_DESCRIPTOR, 31, &args),
              KELMMXF_INVALID_DATA);
    EXPECT_TRUE(log.contains("kelmmxf_write_ased: no audio type set", 0));
}

TEST(KelmmxfSetWriters, BayerCdciDescriptorAndSubDescriptor) {
    // Uncompressed Bayer wrapping uses a CDCI descriptor instead of the camera raw one.
    BuilderPtr b = kelmraw(0, true);
    ASSERT_TRUE(b);
    Writer w(b.get());
    ASSERT_TRUE(w.handle);
    kelmmxf_set_args args{};
    args.reference_index = 34;
    args.linked_track_id = 2;
    // reference_index 34 is the Bayer sub-descriptor this descriptor points to.
    const Bytes set = w.set(KELMMXF_UL_CDCI_PICTURE_ESSENCE_DESCRIPTOR, 28, args);
    // The common part as for camera raw, then depth, coding and the sub-descriptor reference.
    const Bytes tail = cat({w.tagOf(KELMMXF_UL_CDCI_COMPONENT_DEPTH), be(4, 2), be(16, 4),
                            w.tagOf(KELMMXF_UL_PICTURE_ESSENCE_CODING), be(16, 2),
                            key(KELMMXF_UL_KELMRAW_UNCOMPRESSED_BAYER_PICTURE_CODING),
                            w.tagOf(KELMMXF_UL_SUB_DESCRIPTORS), be(24, 2), uidBatch(w, {34})});
    ASSERT_GT(set.size(), tail.size());
    EXPECT_EQ(raw(set.data() + set.size() - tail.size(), tail.size()), tail);

    // The sub-descriptor carries the scanning direction and the pattern letters, RGGB for this
    // preset.
    expectSet(w, w.set(KELMMXF_UL_KELM_RAW_BAYER_PICTURE_SUB_DESCRIPTOR, 34), KELMMXF_UL_KELM_RAW_BAYER_PICTURE_SUB_DESCRIPTOR,
              34, {{KELMMXF_UL_SCANNINGDIRECTION, {0}}, {KELMMXF_UL_KELM_RAW_BAYER_PATTERN, {'R', 'G', 'G', 'B'}}});
}

TEST(KelmmxfSetWriters, ProResCdciDescriptor) {
    BuilderPtr b = fixtures::mxfProResBuilder(0);
    ASSERT_TRUE(b);
    Writer w(b.get());
    ASSERT_TRUE(w.handle);
    kelmmxf_set_args args{};
    args.reference_index = 40;
    args.linked_track_id = 2;
    // Each case sets the display size, the container constraints index (0 for none) and the
    // metadata scheme, then checks the descriptor's tail.
    const struct Case {
        const char* name;
        uint32_t width, height;
        uint32_t constraints;
        uint32_t scheme;
        Bytes lineMap;
        std::initializer_list<uint64_t> subDescriptors;
    } cases[] = {
        {"HD with constraints", 1920, 1080, 30, 0, cat({be(2, 4), be(4, 4), be(42, 4), be(0, 4)}), {30}},
        {"other size", 64, 32, 0, 0, cat({be(2, 4), be(4, 4), be(1, 4), be(0, 4)}), {}},
        {"constraints and RDD 18", 64, 32, 30, 2, cat({be(2, 4), be(4, 4), be(1, 4), be(0, 4)}), {30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.w().display_width = c.width;
        w.w().display_height = c.height;
        w.w().container_constraints_index = c.constraints;
        w.w().metadata_scheme = c.scheme;
        const Bytes set = w.set(KELMMXF_UL_CDCI_PICTURE_ESSENCE_DESCRIPTOR, 28, args);
        // ProRes keeps signal standard and frame layout at 0, uses the BT.709 transfer, primaries
        // and coding equations, 2:1 horizontal and 1:1 vertical subsampling, depth 10 and the
        // ProRes 422 HQ coding label.
        Bytes tail = cat({w.tagOf(KELMMXF_UL_PICTURE_ESSENCE_SIGNAL_STANDARD), be(1, 2), {0},
                          w.tagOf(KELMMXF_UL_PICTURE_ESSENCE_FRAME_LAYOUT), be(1, 2), {0},
                          w.tagOf(KELMMXF_UL_PICTURE_ESSENCE_VIDEO_LINE_MAP), be(16, 2), c.lineMap,
                          w.tagOf(KELMMXF_UL_PICTURE_ESSENCE_TRANSFER_CHARACTERISTIC), be(16, 2),
                          key(KELMMXF_UL_SMPTE_ITU_R_BT709_TRANSFER_CHARACTERISTIC),
                          w.tagOf(KELMMXF_UL_PICTURE_ESSENCE_COLOR_PRIMARIES), be(16, 2),
                          key(KELMMXF_UL_COLOR_PRIMARIES_SMPTE_ITU_R_BT709),
                          w.tagOf(KELMMXF_UL_PICTURE_ESSENCE_CODING_EQUATIONS), be(16, 2),
                          key(KELMMXF_UL_CODING_EQUATIONS_ITU_709),
                          w.tagOf(KELMMXF_UL_CDCI_HORIZONTAL_SUBSAMPLING), be(4, 2), be(2, 4),
                          w.tagOf(KELMMXF_UL_CDCI_VERTICAL_SUBSAMPLING), be(4, 2), be(1, 4),
                          w.tagOf(KELMMXF_UL_CDCI_COMPONENT_DEPTH), be(4, 2), be(10, 4),
                          w.tagOf(KELMMXF_UL_PICTURE_ESSENCE_CODING), be(16, 2),
                          key(KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422HQ)});
        // With no sub-descriptors the item is left out entirely instead of written as an empty
        // batch.
        if (c.subDescriptors.size() != 0) {
            // Batch length is 8 header bytes plus 16 per UID: 24 for one, 40 for two.
            tail = cat({tail, w.tagOf(KELMMXF_UL_SUB_DESCRIPTORS), be(8 + 16 * c.subDescriptors.size(), 2),
                        uidBatch(w, c.subDescriptors)});
        }
        ASSERT_GT(set.size(), tail.size());
        EXPECT_EQ(raw(set.data() + set.size() - tail.size(), tail.size()), tail);
    }
}

TEST(KelmmxfSetWriters, MpegDescriptor) {
    BuilderPtr b = fixtures::mxfMpegBuilder(0);
    ASSERT_TRUE(b);
    Writer w(b.get());
    ASSERT_TRUE(w.handle);
    kelmmxf_set_args args{};
    args.linked_track_id = 2;
    // Frame layout 0 and 1 give different line maps: 42 and 0 for layout 0, 21 and 584 for layout
    // 1.
    for (const uint32_t layout : {0u, 1u}) {
        SCOPED_TRACE(layout);
        w.w().frame_layout = layout;
        const Bytes set = w.set(KELMMXF_UL_MPEG_PICTURE_ESSENCE_DESCRIPTOR, 28, args);
        // Builds one item as its primer pack tag, its 2-byte length from the value size, and the
        // value.
        const auto item = [&](const kelmmxf_ul_entry* row, const Bytes& value) {
            return cat({w.tagOf(row), be(value.size(), 2), value});
        };
        // The whole expected tail of the MPEG descriptor, from the signal standard through the
        // active format descriptor, in the order the writer emits it.
        const Bytes tail = cat({
            item(KELMMXF_UL_PICTURE_ESSENCE_SIGNAL_STANDARD, {4}),
            item(KELMMXF_UL_PICTURE_ESSENCE_FRAME_LAYOUT, {static_cast<uint8_t>(layout)}),
            item(KELMMXF_UL_PICTURE_ESSENCE_VIDEO_LINE_MAP,
                 cat({be(2, 4), be(4, 4), be(layout ? 21 : 42, 4), be(layout ? 584 : 0, 4)})),
            item(KELMMXF_UL_PICTURE_ESSENCE_TRANSFER_CHARACTERISTIC, key(KELMMXF_UL_SMPTE_ITU_R_BT709_TRANSFER_CHARACTERISTIC)),
            item(KELMMXF_UL_PICTURE_ESSENCE_IMAGE_ALIGNMENT_OFFSET, be(0, 4)),
            item(KELMMXF_UL_PICTURE_ESSENCE_FIELD_DOMINANCE, {1}),
            item(KELMMXF_UL_PICTURE_ESSENCE_CODING, key(w.w().picture_coding)),
            item(KELMMXF_UL_CDCI_COMPONENT_DEPTH, be(8, 4)),
            item(KELMMXF_UL_CDCI_HORIZONTAL_SUBSAMPLING, be(2, 4)),
            item(KELMMXF_UL_CDCI_VERTICAL_SUBSAMPLING, be(1, 4)),
            item(KELMMXF_UL_CDCI_COLOR_SITING, {0}),
            item(KELMMXF_UL_CDCI_REVERSEDBYTEORDER, {0}),
            item(KELMMXF_UL_CDCI_PADDINGBITS, be(0, 2)),
            item(KELMMXF_UL_CDCI_BLACK_REF_LEVEL, be(16, 4)),
            item(KELMMXF_UL_CDCI_WHITE_REF_LEVEL, be(235, 4)),
            item(KELMMXF_UL_CDCI_COLOR_RANGE, be(225, 4)),
            item(KELMMXF_UL_SINGLE_MPEG_SEQUENCE_FLAG, {0}),
            item(KELMMXF_UL_CONSTANT_B_FRAME_FLAG, {0}),
            item(KELMMXF_UL_CODED_CONTENT_TYPE, {2}),
            item(KELMMXF_UL_LOW_DELAY_FLAG, {0}),
            item(KELMMXF_UL_CLOSED_GOP_FLAG, {1}),
            item(KELMMXF_UL_IDENTICAL_GOP_FLAG, {0}),
            item(KELMMXF_UL_MPEG_VIDEO_MAXIMUM_GOP_SIZE, be(12, 2)),
            item(KELMMXF_UL_B_PICTURE_COUNT, be(2, 2)),
            item(KELMMXF_UL_BIT_RATE, be(50000000, 4)),
            item(KELMMXF_UL_PROFILE_AND_LEVEL, {0x82}),
            item(KELMMXF_UL_PICTURE_ESSENCE_ACTIVE_FORMAT_DESCRIPTOR, {0x44}),
        });
        ASSERT_GT(set.size(), tail.size());
        EXPECT_EQ(raw(set.data() + set.size() - tail.size(), tail.size()), tail);
        // The MPEG-only rows carry dynamic tags from the primer pack.
        EXPECT_GE(w.tagOf(KELMMXF_UL_BIT_RATE)[0], 0x80);
    }
}

// reference_index 9 is the first track's UID. Six tracks (timecode, picture and four sound) take
// three UIDs each, so the tracks are 9, 12, ..., 24.
TEST(KelmmxfSetWriters, PackagesAndMultipleDescriptor) {
    BuilderPtr b = kelmraw(4);
    ASSERT_TRUE(b);
    Writer w(b.get());
    ASSERT_TRUE(w.handle);
    kelmmxf_set_args args{};
    args.reference_index = 9;
    // The material package's UID is the clip UMID itself, unlike the source package, which uses
    // the file package UMID.
    expectSet(w, w.set(KELMMXF_UL_STRUCTURAL_METADATA_SET_MATERIAL_PACKAGE, 4, args),
              KELMMXF_UL_STRUCTURAL_METADATA_SET_MATERIAL_PACKAGE, 4,
              {{KELMMXF_UL_PACKAGE_UID, raw(fixtures::mxfTestUmid(), 32)},
               {KELMMXF_UL_PACKAGE_CREATION_DATE, raw(kCreated, 8)},
               {KELMMXF_UL_PACKAGE_MODIFIED_DATE, raw(kModified, 8)},
               {KELMMXF_UL_PACKAGE_TRACKS, uidBatch(w, {9, 12, 15, 18, 21, 24})}});
    args.reference_index = 27;
    // For the source package, linked_track_id gives the first track UID 35, with tracks at steps
    // of 3. reference_index 27 is the package's descriptor.
    args.linked_track_id = 35;
    expectSet(w, w.set(KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_PACKAGE_DESCRIPTOR, 5, args),
              KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_PACKAGE_DESCRIPTOR, 5,
              {{KELMMXF_UL_PACKAGE_UID, w.filePackage()},
               {KELMMXF_UL_PACKAGE_CREATION_DATE, raw(kCreated, 8)},
               {KELMMXF_UL_PACKAGE_MODIFIED_DATE, raw(kModified, 8)},
               {KELMMXF_UL_PACKAGE_TRACKS, uidBatch(w, {35, 38, 41, 44, 47, 50})},
               {KELMMXF_UL_SOURCE_PACKAGE_DESCRIPTOR, w.uid(27)}});
    const Bytes mm = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00};
    args.reference_index = 28;
    args.linked_track_id = 0;
    // The multiple descriptor lists reference_index 28 onward, one entry for the picture and each
    // of the four sound channels; with linked_track_id 0 it has no linked track item.
    expectSet(w, w.set(KELMMXF_UL_STRUCTURAL_METADATA_MULTIPLE_ESSENCE_DESCRIPTOR, 27, args),
              KELMMXF_UL_STRUCTURAL_METADATA_MULTIPLE_ESSENCE_DESCRIPTOR, 27,
              {{KELMMXF_UL_FILE_DESCRIPTOR_SAMPLE_RATE, cat({be(25, 4), be(1, 4)})},
               {KELMMXF_UL_FILE_DESCRIPTOR_ESSENCE_CONTAINER, mm},
               {KELMMXF_UL_MULTIPLE_SUBDESCRIPTOR_UIDS, uidBatch(w, {28, 29, 30, 31, 32})}});
    // ProRes with sound: the container constraints sub-descriptor hangs off the multiple
    // descriptor.
    BuilderPtr prores = fixtures::mxfProResBuilder(1);
    ASSERT_TRUE(prores);
    Writer p(prores.get());
    ASSERT_TRUE(p.handle);
    args.reference_index = 11;
    args.linked_track_id = 9;
    // For ProRes with sound, the multiple descriptor's sub-descriptor list holds picture and
    // sound, 11 and 12. Its sub-descriptors item holds 9, the value passed in linked_track_id,
    // with no linked track item.
    expectSet(p, p.set(KELMMXF_UL_STRUCTURAL_METADATA_MULTIPLE_ESSENCE_DESCRIPTOR, 10, args),
              KELMMXF_UL_STRUCTURAL_METADATA_MULTIPLE_ESSENCE_DESCRIPTOR, 10,
              {{KELMMXF_UL_FILE_DESCRIPTOR_SAMPLE_RATE, cat({be(25, 4), be(1, 4)})},
               {KELMMXF_UL_FILE_DESCRIPTOR_ESSENCE_CONTAINER, mm},
               {KELMMXF_UL_MULTIPLE_SUBDESCRIPTOR_UIDS, uidBatch(p, {11, 12})},
               {KELMMXF_UL_SUB_DESCRIPTORS, uidBatch(p, {9})}});
}

TEST(KelmmxfSetWriters, DescriptiveAndStreamingSets) {
    BuilderPtr b = kelmraw(0, false, KELMMXF_USER_RDD18_METADATA);
    ASSERT_TRUE(b);
    Writer w(b.get(), KELMMXF_STATE_MXF_LIVE);
    ASSERT_TRUE(w.handle);
    // The RDD 18 user flag together with the streaming state gives metadata scheme 2, which the
    // descriptive sets below depend on.
    ASSERT_EQ(w.w().metadata_scheme, 2u);
    kelmmxf_set_args args{};
    args.track_id = 4;
    args.reference_index = 20;
    args.label = KELMMXF_UL_DESCRIPTIVE_METADATA_TRACK;
    // A static descriptive track has track number 0 and points at its sequence, 20.
    expectSet(w, w.set(KELMMXF_UL_STATIC_TRACK_DESCRIPTIVE_METADATA, 19, args), KELMMXF_UL_STATIC_TRACK_DESCRIPTIVE_METADATA,
              19,
              {{KELMMXF_UL_GENERIC_TRACK_ID, be(4, 4)},
               {KELMMXF_UL_GENERIC_TRACK_NUMBER, be(0, 4)},
               {KELMMXF_UL_GENERIC_TRACK_SEQUENCE, w.uid(20)}});
    // The sequence of a descriptive track has no duration.
    expectSet(w, w.set(KELMMXF_UL_STRUCTURAL_METADATA_SEQUENCE, 20, args), KELMMXF_UL_STRUCTURAL_METADATA_SEQUENCE, 20,
              {{KELMMXF_UL_STRUCTURAL_COMPONENT_DATA_DEFINITION, key(KELMMXF_UL_DESCRIPTIVE_METADATA_TRACK)},
               {KELMMXF_UL_STRUCTURAL_COMPONENTS, uidBatch(w, {20})}});
    // The DM segment points at its framework through reference_index 22.
    args.reference_index = 22;
    expectSet(w, w.set(KELMMXF_UL_STATIC_TRACK_DESCRIPTIVE_METADATA_DM_SEGMENT, 21, args),
              KELMMXF_UL_STATIC_TRACK_DESCRIPTIVE_METADATA_DM_SEGMENT, 21,
              {{KELMMXF_UL_STRUCTURAL_COMPONENT_DATA_DEFINITION, key(KELMMXF_UL_DESCRIPTIVE_METADATA_TRACK)},
               {KELMMXF_UL_DESCRIPTIVE_METADATA_FRAMEWORK, w.uid(22)}});
    args.reference_index = 23;
    // The framework's object reference batch holds the one UID 23.
    expectSet(w, w.set(KELMMXF_UL_KELM_EXTENDED_RDD18_BASED_DESCRIPTIVE_METADATA_FRAMEWORK_SET, 22, args),
              KELMMXF_UL_KELM_EXTENDED_RDD18_BASED_DESCRIPTIVE_METADATA_FRAMEWORK_SET, 22,
              {{KELMMXF_UL_KELM_EXTENDED_RDD18_KLV_OBJECT_REFERENCE_BATCH, uidBatch(w, {23})}});
    // The live framework writes a nonzero segment-of-interest value 7 as the one-byte flag 1; the
    // generation index is written as four big-endian bytes, and the primary flag and streaming
    // mode as single bytes.
    w.w().live_segment_of_interest = 7;
    w.w().live_stream_generation = 0x01020304;
    w.w().live_primary_stream = 0;
    w.w().live_streaming_mode = 3;
    expectSet(w, w.set(KELMMXF_UL_KELM_MXF_LIVE_DESCRIPTIVE_METADATA_FRAMEWORK_SET, 25),
              KELMMXF_UL_KELM_MXF_LIVE_DESCRIPTIVE_METADATA_FRAMEWORK_SET, 25,
              {{KELMMXF_UL_KELM_MXF_LIVE_SEGMENT_OF_INTEREST_FLAG, {1}},
               {KELMMXF_UL_KELM_MXF_LIVE_STREAM_GENERATION_INDEX, be(0x01020304, 4)},
               {KELMMXF_UL_KELM_MXF_LIVE_PRIMARY_STREAM_FLAG, {0}},
               {KELMMXF_UL_KELM_MXF_LIVE_STREAMING_MODE, {3}}});
    // args is reset so values from the descriptive sets do not leak into the data descriptor.
    args = {};
    args.linked_track_id = 3;
    args.label = KELMMXF_UL_KELM_RDD18_FRAME_WRAPPED_TRACK_DATA_CODING_LABEL;
    // The data descriptor uses the aux data container label and takes its coding from args.label.
    expectSet(w, w.set(KELMMXF_UL_GENERIC_DATA_ESSENCE_DESCRIPTOR, 29, args), KELMMXF_UL_GENERIC_DATA_ESSENCE_DESCRIPTOR,
              29,
              {{KELMMXF_UL_FILE_DESCRIPTOR_LINKED_TRACK_ID, be(3, 4)},
               {KELMMXF_UL_FILE_DESCRIPTOR_SAMPLE_RATE, cat({be(25, 4), be(1, 4)})},
               {KELMMXF_UL_FILE_DESCRIPTOR_ESSENCE_CONTAINER, key(KELMMXF_UL_AUX_DATA_ESSENCE_CONTAINER)},
               {KELMMXF_UL_GENERIC_DATA_ESSENCE_CODING, key(KELMMXF_UL_KELM_RDD18_FRAME_WRAPPED_TRACK_DATA_CODING_LABEL)}});

    // A UDAM set reserves the maker's block behind its identifier, unwritten.
    w.w().cpd.md_reserves[11] = 100;
    // With 100 reserved bytes for this label, the set is 40 header bytes, 20 for the identifier
    // item (4 + 16) and 100 reserved bytes. The buffer fill at offset 60 shows the reserved block
    // is skipped rather than filled.
    args = {};
    args.label = KELMMXF_UL_KELM_PROPRIETARY_STATIC_METADATA_RDD18_UDAM_LABEL;
    uint8_t* start = w.wb.pointer;
    EXPECT_EQ(kelmmxf_write_generic_structure(w.handle.get(), &w.wb, KELMMXF_UL_USER_DEFINED_ACQUISITION_METADATA_SET, 24,
                                              &args),
              40 + 20 + 100);
    EXPECT_EQ(raw(start + 40, 20), cat({w.tagOf(KELMMXF_UL_RDD18_UDAM_SET_IDENTIFIER), be(16, 2),
                                        key(KELMMXF_UL_KELM_PROPRIETARY_STATIC_METADATA_RDD18_UDAM_LABEL)}));
    EXPECT_EQ(start[60], 0xEE);
    // The checksum label gets only the header and identifier here, 60 bytes, with no reserved
    // block behind them.
    args.label = KELMMXF_UL_KELM_CHECKSUM_ARRAY_PER_FRAME_RDD18_UDAM_LABEL;
    EXPECT_EQ(kelmmxf_write_generic_structure(w.handle.get(), &w.wb, KELMMXF_UL_USER_DEFINED_ACQUISITION_METADATA_SET, 24,
                                              &args),
              60);
    w.w().cpd.md_reserves[22] = 1000;
    args.label = KELMMXF_UL_KELM_PROPRIETARY_DYNAMIC_METADATA_RDD18_UDAM_LABEL;
    // 500 bytes minus the 40-byte header leave 460. The identifier item and the 1000 reserved
    // bytes need 1020, so the set is refused and the sizes are logged.
    kelmmxf_wbuffer small{w.wb.pointer, 500};
    MxfLogCapture log;
    EXPECT_EQ(kelmmxf_write_generic_structure(w.handle.get(), &small, KELMMXF_UL_USER_DEFINED_ACQUISITION_METADATA_SET,
                                              24, &args),
              KELMMXF_NO_SPACE);
    EXPECT_TRUE(log.contains("kelmmxf_write_rdd18udam: dynamic_rdd18udam size too large (20 + 1000 > 460)", 0));
}

TEST(KelmmxfSetWriters, IndexTableSegment) {
    struct Case {
        const char* name;
        BuilderPtr (*builder)();
        uint32_t sliceCount;
    };
    const Case cases[] = {
        {"camera raw, constant size", [] { return kelmraw(2); }, 0},
        {"ProRes, variable size", [] { return fixtures::mxfProResBuilder(2); }, 1},
        {"MPEG, variable size", [] { return fixtures::mxfMpegBuilder(2); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuilderPtr b = c.builder();
        ASSERT_TRUE(b);
        Writer w(b.get());
        ASSERT_TRUE(w.handle);
        const kelmmxf_cp_description& cpd = w.w().cpd;
        // A nonzero edit unit byte count marks constant-size content, with slice count 0;
        // variable-size builders report 0 and use one slice.
        const uint32_t unit = cpd.sizes.cp_size;
        EXPECT_EQ(unit != 0, c.sliceCount == 0);
        const uint8_t slice = static_cast<uint8_t>(c.sliceCount);
        // The sound element's offset is taken from the description only for constant sizes;
        // otherwise the sound starts a new slice at offset 0.
        const uint32_t soundStart = unit != 0 ? cpd.sizes.sound_offset : 0;
        // MPEG delta entries use 0xFF in the first byte, other pictures 0.
        const uint8_t pos = cpd.picture_type == KELMMXF_PICTURE_MPEG ? 0xFF : 0;
        const bool system = (cpd.cp_flags & KELMMXF_CP_FLAG_NO_SYSTEM_ITEM) == 0;
        // The delta batch has 6-byte entries: an optional system item at 0, the picture at the
        // header length, then two sound entries at soundStart and soundStart plus one channel
        // slot. That makes 4 entries with a system item and 3 without.
        const Bytes deltas = cat({be(system ? 4 : 3, 4), be(6, 4), system ? cat({{0, 0}, be(0, 4)}) : Bytes{},
                                  {pos, 0}, be(cpd.sizes.header_length, 4), {0, slice}, be(soundStart, 4), {0, slice},
                                  be(soundStart + cpd.sizes.sound_channel_slot, 4)});
        w.w().index_start_position = 48;
        const std::vector<Expect> items = {
            {KELMMXF_UL_INDEX_EDIT_RATE, cat({be(25, 4), be(1, 4)})},
            {KELMMXF_UL_INDEX_START_POSITION, be(48, 8)},
            {KELMMXF_UL_INDEX_DURATION, be(0, 8)},
            {KELMMXF_UL_EDIT_UNIT_BYTE_COUNT, be(unit, 4)},
            {KELMMXF_UL_BODYSID, be(1, 4)},
            {KELMMXF_UL_INDEXSID, be(2, 4)},
            {KELMMXF_UL_SLICE_COUNT, {slice}},
            {KELMMXF_UL_DELTA_ENTRY_ARRAY, deltas},
        };
        // No pending entries outside finalisation: duration 0 and no entry array.
        w.handle->state_flags |= KELMMXF_STATE_INDEX_ENTRY_ARRAY;
        fixtures::mxfResetUuidCounter();
        const Bytes set = w.set(KELMMXF_UL_INDEX_TABLE_SEGMENT, KELMMXF_UID_RANDOM);
        fixtures::mxfResetUuidCounter();
        uint8_t uuid[16];
        fixtures::mxfDeterministicUuid(uuid);
        ASSERT_GE(set.size(), 40u);
        EXPECT_EQ(raw(set.data() + 24, 16), raw(uuid, 16));
        // The random Instance UID is replaced with uid(0) so expectSet's UID check can be reused
        // for the rest of the set.
        Bytes patched = set;
        std::memcpy(patched.data() + 24, w.uid(0).data(), 16);
        expectSet(w, patched, KELMMXF_UL_INDEX_TABLE_SEGMENT, 0, items);
        // Writing the segment with no entries leaves the start position at 48.
        EXPECT_EQ(w.w().index_start_position, 48u);
    }
}

TEST(KelmmxfSetWriters, IndexEntriesAreBoundedByTheBuffer) {
    BuilderPtr b = fixtures::mxfProResBuilder(0);
    ASSERT_TRUE(b);
    Writer w(b.get(), KELMMXF_STATE_INDEX_ENTRY_ARRAY);
    ASSERT_TRUE(w.handle);
    kelmmxf_set_args args{};
    MxfLogCapture log;
    // Pending entries without an entry buffer are refused with INVALID_DATA instead of being
    // written from nowhere.
    w.w().pending_entries = 3;
    EXPECT_EQ(kelmmxf_write_generic_structure(w.handle.get(), &w.wb, KELMMXF_UL_INDEX_TABLE_SEGMENT, KELMMXF_UID_RANDOM,
                                              &args),
              KELMMXF_INVALID_DATA);
    EXPECT_TRUE(log.contains("kelmmxf_write_its: no index buffer present", 0));

    // Two entries held, three pending: the array holds the two.
    uint8_t entries[30] = {};
    for (int i = 0; i < 2; ++i) {
        // Each held entry is 15 bytes: temporal offset, key frame offset, flags, an 8-byte stream
        // offset and a 4-byte slice offset. The offsets are copied in host order and expected
        // big-endian in the set.
        uint8_t* e = entries + 15 * i;
        // For i = 1 this stores 0xFF, which the expected array shows as the first byte of the
        // second entry.
        e[0] = static_cast<uint8_t>(-i);
        e[1] = static_cast<uint8_t>(i);
        e[2] = 0x80;
        const uint64_t stream = 0x1000u * (i + 1);
        const uint32_t slice = 0x20u + i;
        std::memcpy(e + 3, &stream, 8);
        std::memcpy(e + 11, &slice, 4);
    }
    w.w().index_entries = entries;
    // Capacity 2 with 3 pending: the array holds only the two stored entries, with length 8 + 2 x
    // 15 = 38.
    w.w().index_entry_capacity = 2;
    const Bytes set = w.set(KELMMXF_UL_INDEX_TABLE_SEGMENT, KELMMXF_UID_RANDOM);
    const Bytes array = cat({w.tagOf(KELMMXF_UL_INDEX_ENTRY_ARRAY), be(38, 2), be(2, 4), be(15, 4), {0, 0, 0x80},
                             be(0x1000, 8), be(0x20, 4), {0xFF, 1, 0x80}, be(0x2000, 8), be(0x21, 4)});
    ASSERT_GT(set.size(), array.size());
    EXPECT_EQ(raw(set.data() + set.size() - array.size(), array.size()), array);
    // The start position still advances by all three pending entries, not by the two written.
    EXPECT_EQ(w.w().index_start_position, 3u);
    // Cleared before the local entries array goes out of scope.
    w.w().index_entries = nullptr;
}

// ---------------------------------------------------------------------------------------
// Package trees
// ---------------------------------------------------------------------------------------
struct SetSeen {
    const kelmmxf_ul_entry* row;
    // The index is -1 also when the set has no Instance UID, because the bytes at 24 are then not
    // a derived UID.
    int index;  // -1: not derived from the clip UMID
    Bytes bytes;
};

// Walks the sets in [start, end) and names each by its dictionary row and UID index.
std::vector<SetSeen> walk(const Writer& w, const uint8_t* start, const uint8_t* end) {
    // Every UID index the transform accepts is mapped back to its number, so any derived UID found
    // in the bytes can be named.
    std::map<Bytes, int> byUid;
    for (int i = 0; i < 1024; ++i) byUid[w.uid(static_cast<uint64_t>(i))] = i;
    std::vector<SetSeen> out;
    // Sets are assumed to use the long 0x83 length form and follow each other with no gaps; the
    // walk stops when fewer than 20 bytes remain.
    while (start + 20 <= end) {
        const uint32_t length = (uint32_t{start[17]} << 16) | (start[18] << 8) | start[19];
        const kelmmxf_ul_entry* row = nullptr;
        // The dictionary is scanned in full, so a key listed twice resolves to its last row; an
        // unknown key leaves the row null.
        for (const kelmmxf_ul_entry& r : kelmmxf_ul_dictionary)
            if (std::memcmp(r.key, start, 16) == 0) row = &r;
        const auto it = byUid.find(raw(start + 24, 16));
        out.push_back({row, it == byUid.end() ? -1 : it->second, raw(start, 20 + length)});
        start += 20 + length;
    }
    return out;
}

// The UIDs of a batch item in a set.
std::vector<int> batchIndexes(const Writer& w, const SetSeen& set, const kelmmxf_ul_entry* row) {
    std::map<Bytes, int> byUid;
    for (int i = 0; i < 1024; ++i) byUid[w.uid(static_cast<uint64_t>(i))] = i;
    const Bytes tag = w.tagOf(row);
    std::vector<int> out;
    // The scan starts at byte 20, so the Instance UID item is stepped over like any other item
    // whose tag does not match.
    for (size_t at = 20; at + 4 <= set.bytes.size();) {
        const size_t n = (set.bytes[at + 2] << 8) | set.bytes[at + 3];
        if (raw(set.bytes.data() + at, 2) == tag) {
            const uint8_t* v = set.bytes.data() + at + 4;
            // A batch value is a count and an element size (skipped as 16), then the UIDs from
            // offset 8. at() throws for a UID that is not derived from the test UMID.
            const uint32_t count = (uint32_t{v[0]} << 24) | (v[1] << 16) | (v[2] << 8) | v[3];
            for (uint32_t i = 0; i < count; ++i) out.push_back(byUid.at(raw(v + 8 + 16 * i, 16)));
            return out;
        }
        at += 4 + n;
    }
    return out;
}

TEST(KelmmxfPackageTrees, CameraRawWithBayerWrappingAndFourChannels) {
    BuilderPtr b = kelmraw(4, true);
    ASSERT_TRUE(b);
    Writer w(b.get());
    ASSERT_TRUE(w.handle);
    uint8_t* start = w.wb.pointer;
    // Instance indexes are handed out from 9. The material tree uses three per track for six
    // tracks, ending at 27. The source tree's descriptors start there and its tracks at 35, ending
    // at 53.
    w.w().instance_index = 9;
    ASSERT_GT(kelmmxf_write_material_package_tree(w.handle.get(), &w.wb), 0);
    EXPECT_EQ(w.w().instance_index, 27u);
    ASSERT_GT(kelmmxf_write_source_package_tree(w.handle.get(), &w.wb), 0);
    EXPECT_EQ(w.w().instance_index, 53u);
    const std::vector<SetSeen> sets = walk(w, start, w.wb.pointer);

    // Expected order: the package, then track, sequence and component for each track, with the
    // timecode component on the first track. The source package and its descriptors follow, then
    // the file package's tracks.
    std::vector<std::pair<const kelmmxf_ul_entry*, int>> expected = {
        {KELMMXF_UL_STRUCTURAL_METADATA_SET_MATERIAL_PACKAGE, 4}};
    for (int t = 0; t < 6; ++t) {
        expected.push_back({KELMMXF_UL_STRUCTURAL_METADATA_TIMELINE_TRACK, 9 + 3 * t});
        expected.push_back({KELMMXF_UL_STRUCTURAL_METADATA_SEQUENCE, 10 + 3 * t});
        expected.push_back({t == 0 ? KELMMXF_UL_STRUCTURAL_METADATA_TIMECODE_COMPONENT
                                   : KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_CLIP,
                            11 + 3 * t});
    }
    expected.push_back({KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_PACKAGE_DESCRIPTOR, 5});
    expected.push_back({KELMMXF_UL_STRUCTURAL_METADATA_MULTIPLE_ESSENCE_DESCRIPTOR, 27});
    expected.push_back({KELMMXF_UL_CDCI_PICTURE_ESSENCE_DESCRIPTOR, 28});
    expected.push_back({KELMMXF_UL_KELM_RAW_BAYER_PICTURE_SUB_DESCRIPTOR, 34});
    for (int k = 0; k < 4; ++k) expected.push_back({KELMMXF_UL_AES3_SOUND_ESSENCE_DESCRIPTOR, 29 + k});
    for (int t = 0; t < 6; ++t) {
        expected.push_back({KELMMXF_UL_STRUCTURAL_METADATA_TIMELINE_TRACK, 35 + 3 * t});
        expected.push_back({KELMMXF_UL_STRUCTURAL_METADATA_SEQUENCE, 36 + 3 * t});
        expected.push_back({t == 0 ? KELMMXF_UL_STRUCTURAL_METADATA_TIMECODE_COMPONENT
                                   : KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_CLIP,
                            37 + 3 * t});
    }
    ASSERT_EQ(sets.size(), expected.size());
    for (size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sets[i].row, expected[i].first);
        EXPECT_EQ(sets[i].index, expected[i].second);
    }
    // sets[19] is the source package, right after the material package and its 18 track sets;
    // sets[20] and sets[21] are the multiple and CDCI descriptors.
    EXPECT_EQ(batchIndexes(w, sets[0], KELMMXF_UL_PACKAGE_TRACKS), (std::vector<int>{9, 12, 15, 18, 21, 24}));
    EXPECT_EQ(batchIndexes(w, sets[19], KELMMXF_UL_PACKAGE_TRACKS), (std::vector<int>{35, 38, 41, 44, 47, 50}));
    EXPECT_EQ(batchIndexes(w, sets[20], KELMMXF_UL_MULTIPLE_SUBDESCRIPTOR_UIDS),
              (std::vector<int>{28, 29, 30, 31, 32}));
    EXPECT_EQ(batchIndexes(w, sets[21], KELMMXF_UL_SUB_DESCRIPTORS), (std::vector<int>{34}));
    // Material source clips point at the file package's tracks of the same ID; file package
    // source clips end the chain.
    const Bytes fp = w.filePackage();
    // sets[6] is the material picture track's source clip, which must hold the file package UMID.
    // sets[32] is the file package's picture source clip (tracks start at sets[27]), which must
    // not.
    EXPECT_NE(std::search(sets[6].bytes.begin(), sets[6].bytes.end(), fp.begin(), fp.end()), sets[6].bytes.end());
    EXPECT_EQ(std::search(sets[32].bytes.begin(), sets[32].bytes.end(), fp.begin(), fp.end()), sets[32].bytes.end());
    // Sound track numbers 16 04 03 k.
    const Bytes number = cat({w.tagOf(KELMMXF_UL_GENERIC_TRACK_NUMBER), be(4, 2), {0x16, 0x04, 0x03, 0x02}});
    EXPECT_NE(std::search(sets[39].bytes.begin(), sets[39].bytes.end(), number.begin(), number.end()),
              sets[39].bytes.end());
    // sets[30] is the file package's picture track, with its own track number.
    const Bytes picture = cat({w.tagOf(KELMMXF_UL_GENERIC_TRACK_NUMBER), be(4, 2), be(0x15010500, 4)});
    EXPECT_NE(std::search(sets[30].bytes.begin(), sets[30].bytes.end(), picture.begin(), picture.end()),
              sets[30].bytes.end());
}

TEST(KelmmxfPackageTrees, SourcePackageShapes) {
    struct Case {
        const char* name;
        BuilderPtr (*builder)();
        // Descriptor sets expected right after the source package, in order, each with its UID
        // index.
        std::vector<std::pair<const kelmmxf_ul_entry*, int>> descriptors;  // after the source package
        int packageDescriptor;
        std::vector<int> cdciSubDescriptors;
    };
    // The package names the single descriptor when there is one, or else the multiple descriptor.
    // ProRes puts its constraints sub-descriptor at 9, ahead of the descriptor index in one case
    // and after it in the other.
    const Case cases[] = {
        {"camera raw, picture only", [] { return kelmraw(0); },
         {{KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_DESCRIPTOR, 9}}, 9, {}},
        {"ProRes, picture only", [] { return fixtures::mxfProResBuilder(0); },
         {{KELMMXF_UL_CDCI_PICTURE_ESSENCE_DESCRIPTOR, 10}, {KELMMXF_UL_CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR, 9}}, 10,
         {9}},
        {"ProRes with sound", [] { return fixtures::mxfProResBuilder(1); },
         {{KELMMXF_UL_STRUCTURAL_METADATA_MULTIPLE_ESSENCE_DESCRIPTOR, 10},
          {KELMMXF_UL_CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR, 9},
          {KELMMXF_UL_CDCI_PICTURE_ESSENCE_DESCRIPTOR, 11},
          {KELMMXF_UL_AES3_SOUND_ESSENCE_DESCRIPTOR, 12}},
         10, {}},
        {"camera raw with RDD 18", [] { return kelmraw(0, false, KELMMXF_USER_RDD18_METADATA); },
         {{KELMMXF_UL_STRUCTURAL_METADATA_MULTIPLE_ESSENCE_DESCRIPTOR, 9},
          {KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_DESCRIPTOR, 10},
          {KELMMXF_UL_GENERIC_DATA_ESSENCE_DESCRIPTOR, 11}},
         9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuilderPtr b = c.builder();
        ASSERT_TRUE(b);
        Writer w(b.get());
        ASSERT_TRUE(w.handle);
        uint8_t* start = w.wb.pointer;
        // Starting at 9 makes the descriptor indexes in the cases fixed for every builder.
        w.w().instance_index = 9;
        ASSERT_GT(kelmmxf_write_source_package_tree(w.handle.get(), &w.wb), 0);
        const std::vector<SetSeen> sets = walk(w, start, w.wb.pointer);
        ASSERT_GT(sets.size(), c.descriptors.size());
        EXPECT_EQ(sets[0].index, 5);
        const std::vector<int> tracks = batchIndexes(w, sets[0], KELMMXF_UL_PACKAGE_TRACKS);
        ASSERT_FALSE(tracks.empty());
        for (size_t i = 0; i < c.descriptors.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(sets[1 + i].row, c.descriptors[i].first);
            EXPECT_EQ(sets[1 + i].index, c.descriptors[i].second);
            if (sets[1 + i].row == KELMMXF_UL_CDCI_PICTURE_ESSENCE_DESCRIPTOR) {
                EXPECT_EQ(batchIndexes(w, sets[1 + i], KELMMXF_UL_SUB_DESCRIPTORS), c.cdciSubDescriptors);
            }
        }
        // Tracks follow the descriptors directly, and the first track's UID is the first entry of
        // the package's track batch.
        EXPECT_EQ(sets[1 + c.descriptors.size()].row, KELMMXF_UL_STRUCTURAL_METADATA_TIMELINE_TRACK);
        EXPECT_EQ(sets[1 + c.descriptors.size()].index, tracks.front());
        // Each track takes three indexes: track, sequence and component.
        EXPECT_EQ(w.w().instance_index, static_cast<uint32_t>(tracks.front()) + 3 * tracks.size());
        // The package names its descriptor.
        const Bytes descriptor = cat({w.tagOf(KELMMXF_UL_SOURCE_PACKAGE_DESCRIPTOR), be(16, 2),
                                      w.uid(static_cast<uint64_t>(c.packageDescriptor))});
        EXPECT_NE(std::search(sets[0].bytes.begin(), sets[0].bytes.end(), descriptor.begin(), descriptor.end()),
                  sets[0].bytes.end());
    }
}

TEST(KelmmxfPackageTrees, DescriptiveTracksOfSchemeTwoAndStreaming) {
    BuilderPtr b = kelmraw(0, false, KELMMXF_USER_RDD18_METADATA);
    ASSERT_TRUE(b);
    Writer w(b.get(), KELMMXF_STATE_MXF_LIVE);
    ASSERT_TRUE(w.handle);
    uint8_t* start = w.wb.pointer;
    w.w().instance_index = 9;
    ASSERT_GT(kelmmxf_write_material_package_tree(w.handle.get(), &w.wb), 0);
    // Timecode, picture and data tracks (9, 12, 15), the descriptive track 18 with its
    // framework 21 and based set 22, the streaming track 23 and its framework 26.
    EXPECT_EQ(w.w().dm_framework_index, 21u);
    EXPECT_EQ(w.w().live_dm_framework_index, 26u);
    EXPECT_EQ(w.w().instance_index, 27u);
    const std::vector<SetSeen> sets = walk(w, start, w.wb.pointer);
    // 16 sets: the package, three per track for the three essence tracks and the two metadata
    // tracks. The framework sets are not among them; only their indexes are kept in the write
    // state.
    ASSERT_EQ(sets.size(), 16u);
    EXPECT_EQ(batchIndexes(w, sets[0], KELMMXF_UL_PACKAGE_TRACKS), (std::vector<int>{9, 12, 15, 18, 23}));
    EXPECT_EQ(sets[10].row, KELMMXF_UL_STATIC_TRACK_DESCRIPTIVE_METADATA);
    EXPECT_EQ(sets[12].row, KELMMXF_UL_STATIC_TRACK_DESCRIPTIVE_METADATA_DM_SEGMENT);
    const Bytes framework = cat({w.tagOf(KELMMXF_UL_DESCRIPTIVE_METADATA_FRAMEWORK), be(16, 2), w.uid(21)});
    EXPECT_NE(std::search(sets[12].bytes.begin(), sets[12].bytes.end(), framework.begin(), framework.end()),
              sets[12].bytes.end());
}

TEST(KelmmxfPackageTrees, StaticMetadataReservation) {
    {
        BuilderPtr b = kelmraw(0, false, KELMMXF_USER_RDD18_METADATA);
        ASSERT_TRUE(b);
        Writer w(b.get());
        ASSERT_TRUE(w.handle);
        // Reserves are cleared so the totals below depend only on the sizes set in this test.
        for (uint32_t& r : w.w().cpd.md_reserves) r = 0;
        uint8_t* before = w.wb.pointer;
        // The call returns the total space set aside from the given base 1000 without moving the
        // cursor, and records where each block will start relative to that base.
        EXPECT_EQ(kelmmxf_write_static_md(w.handle.get(), &w.wb, 1000), 128 + 60);
        EXPECT_EQ(w.wb.pointer, before);
        // 1128 = 1000 + 128 and 1188 = 1000 + 128 + 60, the two parts reserved with all sizes
        // zero.
        EXPECT_EQ(w.w().md_offset[9], 1128u);
        EXPECT_EQ(w.w().md_offset[KELMMXF_MD_RESERVE_COUNT + 13], 1188u);
        w.w().cpd.md_reserves[9] = 100;
        w.w().cpd.md_reserves[11] = 200;
        w.w().cpd.md_reserves[15] = 50;
        // Nonzero reserves enlarge the total.
        EXPECT_EQ(kelmmxf_write_static_md(w.handle.get(), &w.wb, 1000), 128 + 104 + 224 + 60 + 74);
        // Offsets already set stay.
        EXPECT_EQ(w.w().md_offset[9], 1128u);
    }
    {
        BuilderPtr b = kelmraw(0);
        ASSERT_TRUE(b);
        Writer w(b.get());
        ASSERT_TRUE(w.handle);
        for (uint32_t& r : w.w().cpd.md_reserves) r = 0;
        // Without RDD 18 and with nothing reserved, no space is set aside at all.
        EXPECT_EQ(kelmmxf_write_static_md(w.handle.get(), &w.wb, 500), 0);
        w.w().cpd.md_reserves[0] = 4096;
        w.w().cpd.md_reserves[3] = 100;
        EXPECT_EQ(kelmmxf_write_static_md(w.handle.get(), &w.wb, 500), 4111 + 115 + 42);
        // The first block starts 42 bytes after the base: 542 = 500 + 42.
        EXPECT_EQ(w.w().md_offset[0], 542u);
        w.w().cpd.md_reserves[8] = 1000;
        // The new block follows the previous total of 4268 (4111 + 115 + 42), with 20 bytes before
        // its 1000 data bytes and 20 after. Its offset is therefore 500 + 4268 + 20.
        EXPECT_EQ(kelmmxf_write_static_md(w.handle.get(), &w.wb, 500), 4268 + 20 + 1000 + 20);
        EXPECT_EQ(w.w().md_offset[8], 500u + 4268 + 20);
    }
}

// ---------------------------------------------------------------------------------------
// Primer pack groups
// ---------------------------------------------------------------------------------------
uint32_t primerCount(const uint8_t* pack) {
    // Reads the big-endian entry count at bytes 20 to 23, after the key and the 4-byte length.
    return (uint32_t{pack[20]} << 24) | (pack[21] << 16) | (pack[22] << 8) | pack[23];
}

TEST(KelmmxfPrimerGroups, CountsByScheme) {
    struct Case {
        const char* name;
        BuilderPtr (*builder)();
        uint32_t state;
        uint32_t entries;
    };
    // Counts depend on the builder and state. RDD 18 changes the row groups, and streaming adds 5
    // entries in both cases shown.
    const Case cases[] = {
        {"camera raw", [] { return kelmraw(1); }, 0, 119},
        {"camera raw with RDD 18", [] { return kelmraw(1, false, KELMMXF_USER_RDD18_METADATA); }, 0, 102 + 3 + 4 + 92},
        {"camera raw with RDD 18, streaming", [] { return kelmraw(1, false, KELMMXF_USER_RDD18_METADATA); },
         KELMMXF_STATE_MXF_LIVE, 102 + 3 + 4 + 92 + 5},
        {"MPEG, streaming", [] { return fixtures::mxfMpegBuilder(0); }, KELMMXF_STATE_MXF_LIVE, 102 + 1 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuilderPtr b = c.builder();
        ASSERT_TRUE(b);
        Writer w(b.get(), c.state);
        ASSERT_TRUE(w.handle);
        EXPECT_EQ(primerCount(w.primer), c.entries);
        // Only tags below 0x8000 stay; every other row has a dynamic tag, counted from 0x8000.
        uint16_t next = 0x8000;
        for (uint32_t i = 0; i < c.entries; ++i) {
            const uint8_t* e = w.primer + 28 + 18 * i;
            const uint16_t tag = static_cast<uint16_t>((e[0] << 8) | e[1]);
            if (tag >= 0x8000) {
                EXPECT_EQ(tag, next++);
            }
            EXPECT_NE(tag, 0);
        }
        // A rewrite keeps the pack and writes nothing.
        std::vector<uint8_t> other(8192, 0x55);
        kelmmxf_wbuffer wb{other.data(), other.size()};
        // The call reports the pack's full size and moves the cursor past it without writing, so
        // data after the pack is placed as on the first write.
        EXPECT_EQ(kelmmxf_write_primer_pack(w.handle.get(), &wb), 28 + 18 * int64_t{c.entries});
        EXPECT_EQ(wb.pointer, other.data() + 28 + 18 * c.entries);
        EXPECT_EQ(other[0], 0x55);
        // One byte short of the full size is refused even though nothing would be written.
        kelmmxf_wbuffer tight{other.data(), 27 + 18 * uint64_t{c.entries}};
        EXPECT_EQ(kelmmxf_write_primer_pack(w.handle.get(), &tight), KELMMXF_NO_SPACE);
    }
}

TEST(KelmmxfPrimerGroups, AdoptedPrimerEntries) {
    BuilderPtr b = kelmraw(0);
    ASSERT_TRUE(b);
    int32_t result = 0;
    HandlePtr handle(kelmmxf_file_create(b.get(), fixtures::mxfTestUmid(), &result));
    ASSERT_TRUE(handle);
    // One generation record, then an old primer batch of three entries: one UL the new pack
    // has, one with a dynamic tag, one with a maker tag.
    std::vector<uint8_t> history(52 + 8 + 3 * 18, 0);
    uint8_t* batch = history.data() + 52;
    batch[3] = 3;
    batch[7] = 18;
    uint8_t* e = batch + 8;
    e[0] = 0x3C;
    e[1] = 0x0A;
    // The Instance UID UL is already in the new pack, so this entry is not adopted again.
    std::memcpy(e + 2, KELMMXF_UL_INSTANCE_UID->key, 16);
    e += 18;
    e[0] = 0x80;
    e[1] = 0x44;
    const uint8_t adoptedA[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0E, 1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(e + 2, adoptedA, 16);
    e += 18;
    e[0] = 0xE1;
    e[1] = 0x23;
    const uint8_t adoptedB[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0E, 9, 9, 9, 9, 9, 9, 9, 9};
    std::memcpy(e + 2, adoptedB, 16);
    handle->write.history = history.data();
    handle->write.history_length = history.size();
    handle->write.history_count = 1;
    handle->write.history_primer_length = 8 + 3 * 18;
    handle->write.history_primer_flag = 1;
    // One history record moves the identification set from 7 to 9.
    EXPECT_EQ(kelmmxf_get_identification_uid_index(handle.get()), 9u);
    std::vector<uint8_t> buffer(8192);
    kelmmxf_wbuffer wb{buffer.data(), buffer.size()};
    // 119 entries of the pack plus the two adopted ones, 121 in all, appended after the pack's own
    // entries.
    ASSERT_EQ(kelmmxf_write_primer_pack(handle.get(), &wb), 28 + 18 * 121);
    const uint8_t* last = buffer.data() + 28 + 18 * 119;
    // The dynamic tag is renumbered after the new pack's own (0x8000 to 0x8013 for camera raw).
    uint16_t highest = 0;
    for (uint32_t i = 0; i < 119; ++i) {
        const uint8_t* x = buffer.data() + 28 + 18 * i;
        const uint16_t tag = static_cast<uint16_t>((x[0] << 8) | x[1]);
        if (tag >= 0x8000 && tag > highest) highest = tag;
    }
    // The adopted dynamic tag 0x8044 is renumbered to follow the pack's highest dynamic tag; the
    // maker tag E1 23 is kept as it was.
    EXPECT_EQ(raw(last, 18), cat({be(highest + 1u, 2), raw(adoptedA, 16)}));
    EXPECT_EQ(raw(last + 18, 18), cat({{0xE1, 0x23}, raw(adoptedB, 16)}));
    // Cleared before the local history vector is freed.
    handle->write.history = nullptr;
}

// ---------------------------------------------------------------------------------------
// Frames that fit
// ---------------------------------------------------------------------------------------
TEST(KelmmxfBodyFrames, FramesFromSize) {
    kelmmxf_cp_description cpd{};
    cpd.picture_item_count = 1;
    cpd.edit_unit_alignment = 512;
    cpd.edit_rate_numerator = 25;
    cpd.edit_rate_denominator = 1;
    uint64_t out = 99;
    // Space below the 512-byte alignment is refused, and the output is set to 0, not left at 99.
    EXPECT_EQ(kelmmxf_calc_body_frames_from_size(&cpd, 512, 511, 100000, 1, 0, &out), KELMMXF_NO_SPACE);
    EXPECT_EQ(out, 0u);
    out = 99;
    // Space equal to one frame leaves no room for any overhead, so not even one frame fits.
    EXPECT_EQ(kelmmxf_calc_body_frames_from_size(&cpd, 512, 100000, 100000, 1, 0, &out), KELMMXF_NO_SPACE);
    EXPECT_EQ(out, 0u);
    // 24 frames a segment; a one-entry segment e1 = 135 + 12 + 15 = 162, an entry 15. The
    // partition overhead 15 x 24 + 512 + 147 = 1019 grows to 1536 (at least 20 bytes of fill);
    // the random index pack takes 512. The space: the edit-unit alignment, the KAG, the pack,
    // 10 partitions, and 3 more frames behind a segment of one entry.
    const uint64_t partition = 1536 + 24 * 100000ull;
    // Each term matches the existing comment. The trailing 147 + 3 x 100015 is a one-entry segment
    // and three frames each with its 15-byte entry, so 10 full partitions plus 3 frames fit
    // exactly.
    const uint64_t space = 512 + 512 + 512 + 10 * partition + 147 + 3 * 100015;
    ASSERT_EQ(kelmmxf_calc_body_frames_from_size(&cpd, 512, space, 100000, 1, 0, &out), 0);
    EXPECT_EQ(out, 10u * 24 + 3);
    // The footer copy of each segment (507 bytes, 1024 with its fill) leaves room for 2 frames.
    ASSERT_EQ(kelmmxf_calc_body_frames_from_size(&cpd, 512, space, 100000, 1, 1, &out), 0);
    EXPECT_EQ(out, 10u * 24 + 2);
}

TEST(KelmmxfBodyFrames, RemainingFramesOfVariableSizeBuilders) {
    BuilderPtr builders[] = {fixtures::mxfProResBuilder(2), fixtures::mxfMpegBuilder(0)};
    for (BuilderPtr& b : builders) {
        ASSERT_TRUE(b);
        uint64_t small = 99;
        uint64_t large = 0;
        // A 1 MiB budget and a 4 GiB budget must both succeed, and the larger budget must give
        // more frames for variable-size builders.
        EXPECT_EQ(kelmmxfb_get_remaining_frames(b.get(), 1 << 20, &small), 0);
        EXPECT_EQ(kelmmxfb_get_remaining_frames(b.get(), int64_t{1} << 32, &large), 0);
        EXPECT_GT(large, small);
    }
}

}  // namespace kelmmxf_sets_test
}  // namespace
