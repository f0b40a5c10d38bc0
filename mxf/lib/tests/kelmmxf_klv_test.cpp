/*
 * Tests the KLV parsing routines on hand-built bytes: masked key comparison, BER and fixed-width
 * lengths, scanning a range for a section, finding local tags inside a set, primer pack lookup and
 * tag remapping, and synchronising on a partition pack or a KLV boundary. `readHandle` gives each
 * test a heap handle with its scratch buffer and callbacks from an in-memory source. Searches over
 * a range are run on exact-size heap copies, so a read past the range goes outside the block. The
 * last test runs every truncation and many single-byte flips of the sample KLV files through the
 * searches.
 */
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_klv.h"
#include "testing/mxf/klv_builder.h"
#include "testing/mxf/klv_exercise.h"
#include "testing/mxf/klv_samples.h"
#include "testing/mxf/mxf_memory_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace kelmmxf_klv_test {

using fixtures::MxfLogCapture;
using fixtures::MxfMemorySource;
using namespace fixtures::klv;

using HandlePtr = kelmmxf_handle_ptr;

// A heap handle with its scratch buffer, reading from the source.
HandlePtr readHandle(MxfMemorySource& source, uint32_t minIo = 1) {
    // File init must come before the callbacks are set; the callbacks and min_io given afterwards
    // replace those left by init.
    HandlePtr handle(kelmmxf_alloc_handle(nullptr));
    EXPECT_EQ(kelmmxf_file_init(handle.get(), 4, nullptr), 0);
    handle->callbacks = source.callbacks();
    handle->callbacks.min_io = minIo;
    return handle;
}

// Drops the final byte, so a KLV's value ends one byte short of its stated length.
Bytes cutLast(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

kelmmxf_data_range rangeOf(const Bytes& bytes) { return {bytes.data(), bytes.size()}; }

// `number` is 1-based, so withByte(key, 8, v) replaces key[7].
Bytes withByte(Bytes key, int number, uint8_t value) {
    key[static_cast<size_t>(number - 1)] = value;
    return key;
}

// The primer pack row ignores byte 8 but not byte 9. A wrong byte 3 is a prefix mismatch (-7)
// rather than a key mismatch (-6). The header partition row accepts status 04 and 07 but refuses
// 08. The generic partition row matches header, body and footer packs. The fill row compares byte
// 8 as well, so version 01 is refused.
TEST(KelmmxfCheckKey, MaskedComparison) {
    const Bytes primer = kPrimerPackKey;
    const struct {
        const char* name;
        Bytes key;
        const kelmmxf_ul_entry* row;
        int32_t result;
    } cases[] = {
        {"primer pack", primer, KELMMXF_UL_PRIMER_PACK, 0},
        {"primer pack, other version byte", withByte(primer, 8, 0x07), KELMMXF_UL_PRIMER_PACK, 0},
        {"primer pack, other byte 9", withByte(primer, 9, 0x0E), KELMMXF_UL_PRIMER_PACK, -6},
        {"other prefix", withByte(primer, 3, 0x2C), KELMMXF_UL_PRIMER_PACK, -7},
        {"header partition closed complete", partitionPackKey(0x02, 0x04), KELMMXF_UL_HEADER_PARTITION_PACK, 0},
        {"header partition status 07", partitionPackKey(0x02, 0x07), KELMMXF_UL_HEADER_PARTITION_PACK, 0},
        {"header partition status 08", partitionPackKey(0x02, 0x08), KELMMXF_UL_HEADER_PARTITION_PACK, -6},
        {"body partition as header", partitionPackKey(0x03, 0x01), KELMMXF_UL_HEADER_PARTITION_PACK, -6},
        {"body partition", partitionPackKey(0x03, 0x01), KELMMXF_UL_PARTITION_PACK_GENERIC, 0},
        {"footer partition", partitionPackKey(0x04, 0x04), KELMMXF_UL_PARTITION_PACK_GENERIC, 0},
        {"header partition", partitionPackKey(0x02, 0x02), KELMMXF_UL_PARTITION_PACK_GENERIC, 0},
        {"fill, version 02", kFillKey, KELMMXF_UL_KLV_FILL_ITEM, 0},
        {"fill, version 01", withByte(kFillKey, 8, 0x01), KELMMXF_UL_KLV_FILL_ITEM, -6},
        {"preface with set coding 13", withByte(kPrefaceKey, 6, 0x13), KELMMXF_UL_PREFACE_SET, 0},
    };
    MxfLogCapture capture(6);
    for (const auto& c : cases) EXPECT_EQ(kelmmxf_check_key(c.key.data(), c.row), c.result) << c.name;
    EXPECT_TRUE(capture.contains("kelmmxf_check_key: mismatch in SMPTE header", 6));
    EXPECT_TRUE(capture.contains("kelmmxf_check_key: key does not match", 6));
    EXPECT_EQ(kelmmxf_check_key(nullptr, KELMMXF_UL_PRIMER_PACK), -1);
}

// Width 0 means BER. A byte under 0x80 is the length itself (width 1). 0x81 to 0x87 take 1 to 7
// following bytes (width 2 to 8), so 0x83 01 02 03 gives 0x010203 with width 4. 0x80 and 0x88
// upward give -9. A fixed width of 1 to 8 reads big-endian, so 00 .. 01 00 with width 8 gives 256,
// while width 9 gives -2.
TEST(KelmmxfParseLength, FormsAndWidths) {
    const struct {
        const char* name;
        Bytes bytes;
        uint8_t width;
        int32_t result;
        uint64_t value;
        uint8_t widthAfter;
    } cases[] = {
        {"short form", {0x7F}, 0, 0, 0x7F, 1},
        {"0x81", {0x81, 0xFF}, 0, 0, 0xFF, 2},
        {"0x83", {0x83, 0x01, 0x02, 0x03}, 0, 0, 0x010203, 4},
        {"0x87", {0x87, 1, 2, 3, 4, 5, 6, 7}, 0, 0, 0x01020304050607, 8},
        {"indefinite 0x80", {0x80, 0, 0}, 0, -9, 0, 0},
        {"0x88", {0x88, 1, 2, 3, 4, 5, 6, 7, 8}, 0, -9, 0, 0},
        {"0xFF", {0xFF, 1}, 0, -9, 0, 0},
        {"fixed 2", {0x12, 0x34}, 2, 0, 0x1234, 2},
        {"fixed 8", {0, 0, 0, 0, 0, 0, 1, 0}, 8, 0, 256, 8},
        {"width 9", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 9, -2, 0, 9},
    };
    for (const auto& c : cases) {
        uint64_t value = 0;
        uint8_t width = c.width;
        EXPECT_EQ(kelmmxf_parse_length(c.bytes.data(), &value, &width), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(value, c.value) << c.name;
            EXPECT_EQ(width, c.widthAfter) << c.name;
        }
    }
}

// The search skips whole KLVs until the key matches. Offsets follow from the skipped lengths, for
// example a fill with a 0x87 length and a 1-byte value puts the primer at 16 + 8 + 1 = 25.
// Indefinite and 8-byte lengths end the search with -9. Any key, length or value crossing the
// range end gives -6 with the end-of-range log.
TEST(KelmmxfFindSection, WalksAndStopsAtTheRange) {
    MxfMemorySource source;
    HandlePtr handle = readHandle(source);
    const Bytes primer = primerPack({{0x3C0A, kInstanceUidUl}});
    const Bytes fillFirst = concat({fill(30), klv(kFillKey, Bytes(3), 7), primer});
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t result;
        size_t offset;
        bool endMessage;
    };
    const Case cases[] = {
        {"after two fills", fillFirst, 0, fillFirst.size() - primer.size(), false},
        {"not there", concat({fill(30), fill(40)}), -6, 0, false},
        {"empty range", {}, -6, 0, false},
        {"only a fill", klv(kFillKey, Bytes(10)), -6, 0, false},
        {"value past the range", cutLast(klv(kFillKey, Bytes(10))), -6, 0, true},
        {"key past the range", concat({fill(30), Bytes(kFillKey.begin(), kFillKey.begin() + 10)}), -6, 0, true},
        {"length field past the range", concat({fill(30), kFillKey, Bytes{0x83, 0x00}}), -6, 0, true},
        {"indefinite length", concat({kFillKey, berIndefinite(), Bytes{0, 0, 0}, primer}), -9, 0, false},
        {"eight length bytes", concat({kFillKey, ber(1, 8), Bytes{0}, primer}), -9, 0, false},
        {"seven length bytes", concat({kFillKey, ber(1, 7), Bytes{0}, primer}), 0, 16 + 8 + 1, false},
        {"after a pack", concat({pack(kIndexTableSegmentKey, Bytes(30, 1)), primer}), 0, 16 + 4 + 30, false},
        {"huge length", concat({kFillKey, Bytes{0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, primer}), -6, 0, true},
    };
    for (const Case& c : cases) {
        MxfLogCapture capture(4);
        // A copy of exactly the case's size, so that any read past it is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size()]);
        if (!c.bytes.empty()) std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        // The empty case gives a zero-length range over a zero-size block.
        const kelmmxf_data_range range{exact.get(), c.bytes.size()};
        const uint8_t* klvFound = nullptr;
        EXPECT_EQ(kelmmxf_find_section(handle.get(), &klvFound, &range, KELMMXF_UL_PRIMER_PACK), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(klvFound, exact.get() + c.offset) << c.name;
        }
        if (c.endMessage) {
            EXPECT_TRUE(capture.contains("kelmmxf_find_section: reached end of search range", 4)) << c.name;
        }
    }
}

// The reported BER width counts the leading byte, so with 5 the value starts 16 + 5 bytes past the
// key, after the 24 fill bytes.
TEST(KelmmxfFindSection, WithLengthGivesTheValue) {
    MxfMemorySource source;
    HandlePtr handle = readHandle(source);
    const Bytes bytes = concat({fill(24), klv(kPrimerPackKey, Bytes(300, 1), 4)});
    const kelmmxf_data_range range = rangeOf(bytes);
    kelmmxf_data_range value{};
    uint8_t ber = 0;
    ASSERT_EQ(kelmmxf_find_section_with_len(handle.get(), &value, &ber, &range, KELMMXF_UL_PRIMER_PACK), 0);
    EXPECT_EQ(ber, 5);
    EXPECT_EQ(value.length, 300u);
    EXPECT_EQ(value.start, bytes.data() + 24 + 16 + 5);
}

// The search looks for tag 3B02, the third item, and returns a pointer to its tag. With 2-byte
// lengths the items before it take 20 + 7 = 27 bytes, and with 4-byte lengths 22 + 9 = 31. With
// BER lengths, 19 bytes come first, then 2 + 3 + 300 for the second item, whose 300-byte length
// needs three BER bytes.
TEST(KelmmxfFindLocalTag, ItemsAndDamage) {
    MxfMemorySource source;
    HandlePtr handle = readHandle(source);
    struct Case {
        const char* name;
        Bytes set;
        uint8_t width;
        int32_t result;
        size_t offset;
    };
    const Bytes two = concat({item(0x3C0A, Bytes(16, 1)), item(0x8001, Bytes(3, 2)), item(0x3B02, Bytes(8, 3))});
    const Bytes ber = concat({item(0x3C0A, Bytes(16, 1), 0), item(0x8001, Bytes(300, 2), 0), item(0x3B02, Bytes(8, 3), 0)});
    const Bytes four = concat({item(0x3C0A, Bytes(16, 1), 4), item(0x8001, Bytes(3, 2), 4), item(0x3B02, Bytes(8, 3), 4)});
    const Case cases[] = {
        {"2-byte lengths", two, 2, 0, 20 + 7},
        {"BER lengths", ber, 0, 0, 19 + 2 + 3 + 300},
        {"4-byte lengths", four, 4, 0, 22 + 9},
        {"not there", concat({item(0x3C0A, Bytes(16, 1))}), 2, -6, 0},
        {"last item runs past the set", concat({item(0x3C0A, Bytes(16, 1)), Bytes{0x80, 0x01, 0x00, 0x09, 1, 2}}), 2, -9, 0},
        {"BER item runs past the set", concat({item(0x3C0A, Bytes(16, 1)), Bytes{0x80, 0x01, 0x82, 0x01, 0x00, 1}}), 0, -9, 0},
        {"lone tag byte", concat({item(0x3C0A, Bytes(16, 1)), Bytes{0x80}}), 2, -9, 0},
        {"length field cut", concat({item(0x3C0A, Bytes(16, 1)), Bytes{0x80, 0x01, 0x00}}), 2, -9, 0},
        {"invalid BER", concat({Bytes{0x3C, 0x0A, 0x80}, item(0x3B02, Bytes(8, 3), 0)}), 0, -9, 0},
        {"width 9", two, 9, -2, 0},
    };
    const uint8_t tag[2] = {0x3B, 0x02};
    for (const Case& c : cases) {
        MxfLogCapture capture(4);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.set.size()]);
        std::memcpy(exact.get(), c.set.data(), c.set.size());
        const kelmmxf_data_range range{exact.get(), c.set.size()};
        const uint8_t* found = nullptr;
        EXPECT_EQ(kelmmxf_find_local_tag(handle.get(), &found, &range, tag, c.width), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(found, exact.get() + c.offset) << c.name;
            EXPECT_TRUE(capture.contains("kelmmxf_find_local_tag: found tag 3b 02", 4)) << c.name;
        }
        // The invalid-BER case fails while decoding the length, so it does not log the local tag
        // length message that the range overruns do.
        if (c.result == -9 && std::string(c.name) != "invalid BER") {
            EXPECT_TRUE(capture.contains("found invalid local tag length", 0)) << c.name;
        }
    }
    const kelmmxf_data_range nullStart{nullptr, 4};
    const uint8_t* found = nullptr;
    MxfLogCapture capture(0);
    // A range with a null start is refused with -1 before any byte is read.
    EXPECT_EQ(kelmmxf_find_local_tag(handle.get(), &found, &nullStart, tag, 2), -1);
}

// A header metadata range with a primer pack that maps the two sample ULs.
struct PrimedHandle {
    // `header` is a member, so the handle's header_md_range stays valid for as long as the struct
    // lives. It holds a closed complete header pack, 40 fill bytes, the given primer and one
    // preface set.
    MxfMemorySource source;
    HandlePtr handle;
    Bytes header;
    explicit PrimedHandle(const Bytes& primer) : handle(readHandle(source)) {
        header = concat({partitionPack(0x02, 0x04), fill(40), primer, localSet(kPrefaceKey, {item(0x3C0A, Bytes(16, 9))})});
        handle->header_md_range = rangeOf(header);
    }
};

TEST(KelmmxfPrimerPack, FoundAndUsedForTags) {
    PrimedHandle primed(primerPack({{0x3C0A, kInstanceUidUl}, {0x8001, kDynamicItemUl}}));
    // The primer length is 8 bytes of count and element-size fields plus two 18-byte elements
    // (2-byte tag, 16-byte UL): 44.
    ASSERT_EQ(kelmmxf_find_primer_pack(primed.handle.get()), 0);
    ASSERT_NE(primed.handle->primer_pack, nullptr);
    EXPECT_EQ(primed.handle->primer_pack_length, 8u + 2 * 18);

    const uint8_t* tag = nullptr;
    // With the last argument 1 the tag is looked up through the primer, giving 0x8001. With 0 the
    // dictionary's static tag 0xE027 is returned.
    ASSERT_EQ(kelmmxf_get_local_tag(primed.handle.get(), &tag, KELMMXF_UL_KELM_FAMILY_NAME, 1), 0);
    EXPECT_EQ(tag[0], 0x80);
    EXPECT_EQ(tag[1], 0x01);
    ASSERT_EQ(kelmmxf_get_local_tag(primed.handle.get(), &tag, KELMMXF_UL_KELM_FAMILY_NAME, 0), 0);
    EXPECT_EQ(tag[0], 0xE0);
    EXPECT_EQ(tag[1], 0x27);
    // A key the primer pack does not list keeps its static tag.
    ASSERT_EQ(kelmmxf_get_local_tag(primed.handle.get(), &tag, KELMMXF_UL_THIS_GENERATION_UID, 1), 0);
    EXPECT_EQ(tag[0], 0x3C);
    EXPECT_EQ(tag[1], 0x09);

    const Bytes set = concat({item(0x3C0A, Bytes(16, 1)), item(0x8001, {'K', 'L', 'M'})});
    const kelmmxf_data_range range = rangeOf(set);
    kelmmxf_data_range value{};
    uint8_t width = 2;
    // The value starts after the first 20-byte item plus this item's 2-byte tag and 2-byte length,
    // and is 3 bytes long.
    ASSERT_EQ(kelmmxf_find_local_tag_via_key(primed.handle.get(), &value, &range, KELMMXF_UL_KELM_FAMILY_NAME, &width, 1), 0);
    EXPECT_EQ(value.length, 3u);
    EXPECT_EQ(value.start, set.data() + 20 + 4);

    {
        MxfLogCapture capture(4);
        // The found value is recorded relative to the given base 1000: its offset 24 in the set
        // gives 1024 in the log and in clip_md_offset[25]. The later calls show that a second
        // argument of 2 is refused with -2, and that a write handle is refused with -14.
        ASSERT_EQ(kelmmxf_read_md_section(primed.handle.get(), &range, 1, 2, KELMMXF_UL_KELM_FAMILY_NAME, 1000), 0);
        EXPECT_TRUE(capture.contains("KELM Family Name: 3@1024", 4));
    }
    EXPECT_EQ(primed.handle->clip_md_offset[25], 1000u + 24);
    EXPECT_EQ(primed.handle->clip_md_length[25], 3u);
    EXPECT_EQ(kelmmxf_read_md_section(primed.handle.get(), &range, 2, 0, KELMMXF_UL_KELM_FAMILY_NAME, 0), -2);
    primed.handle->state_flags |= KELMMXF_STATE_WRITE_HANDLE;
    EXPECT_EQ(kelmmxf_read_md_section(primed.handle.get(), &range, 0, 0, KELMMXF_UL_KELM_FAMILY_NAME, 0), -14);
}

// Damage in the count fields stops the primer search with -9 and leaves primer_pack null. Damage
// inside an element is only seen later, when tag lookup walks the elements: a 20-byte element size
// gives -9, and a first element with another prefix gives -7.
TEST(KelmmxfPrimerPack, DamagedPacks) {
    const Bytes otherPrefix = withByte(kInstanceUidUl, 1, 0x07);
    struct Case {
        const char* name;
        Bytes primer;
        int32_t findResult;
        int32_t tagResult;
    };
    const Case cases[] = {
        {"element length 20", klv(kPrimerPackKey, primerValue(1, 20, {{0x3C0A, concat({kInstanceUidUl, Bytes(2)})}})), 0, -9},
        {"count beyond the value", klv(kPrimerPackKey, primerValue(1000, 18, {{0x3C0A, kInstanceUidUl}})), -9, 0},
        {"value shorter than the count fields", klv(kPrimerPackKey, Bytes{0, 0, 0}), -9, 0},
        {"element with another prefix first", primerPack({{0x1111, otherPrefix}, {0x8001, kDynamicItemUl}}), 0, -7},
    };
    for (const Case& c : cases) {
        MxfLogCapture capture(2);
        PrimedHandle primed(c.primer);
        EXPECT_EQ(kelmmxf_find_primer_pack(primed.handle.get()), c.findResult) << c.name;
        if (c.findResult != 0) {
            EXPECT_EQ(primed.handle->primer_pack, nullptr) << c.name;
            EXPECT_TRUE(capture.contains("kelmmxf_find_primer_pack: primer pack error", 2)) << c.name;
            continue;
        }
        const uint8_t* tag = nullptr;
        EXPECT_EQ(kelmmxf_get_local_tag(primed.handle.get(), &tag, KELMMXF_UL_KELM_FAMILY_NAME, 1), c.tagResult) << c.name;
    }
}

TEST(KelmmxfPrimerPack, TagToUl) {
    const Bytes value = primerValue(2, 18, {{0x3C0A, kInstanceUidUl}, {0x8001, kDynamicItemUl}});
    const kelmmxf_data_range primer = rangeOf(value);
    const uint8_t* ul = nullptr;
    const uint8_t dynamicTag[2] = {0x80, 0x01};
    ASSERT_EQ(kelmmxf_find_tag_in_primerpack(&ul, dynamicTag, &primer), 0);
    EXPECT_EQ(Bytes(ul, ul + 16), kDynamicItemUl);
    const uint8_t missing[2] = {0x12, 0x34};
    EXPECT_EQ(kelmmxf_find_tag_in_primerpack(&ul, missing, &primer), -6);
    const Bytes empty = primerValue(0, 18, {});
    const kelmmxf_data_range none = rangeOf(empty);
    EXPECT_EQ(kelmmxf_find_tag_in_primerpack(&ul, dynamicTag, &none), -6);
    // A count that the value cannot hold is refused before any element is read.
    const Bytes lying = primerValue(3, 18, {{0x3C0A, kInstanceUidUl}, {0x8001, kDynamicItemUl}});
    const kelmmxf_data_range cut = rangeOf(lying);
    MxfLogCapture capture(0);
    EXPECT_EQ(kelmmxf_find_tag_in_primerpack(&ul, missing, &cut), -9);
}

// The set's items are rewritten in place from the old primer's tags to the current primer's tags
// for the same UL: 8001 becomes 8005, while 3C0A maps to itself.
TEST(KelmmxfRemapLocalTags, RewritesToTheCurrentPrimer) {
    PrimedHandle primed(primerPack({{0x3C0A, kInstanceUidUl}, {0x8005, kDynamicItemUl}}));
    ASSERT_EQ(kelmmxf_find_primer_pack(primed.handle.get()), 0);
    const Bytes oldValue = primerValue(2, 18, {{0x3C0A, kInstanceUidUl}, {0x8001, kDynamicItemUl}});
    const kelmmxf_data_range oldPrimer = rangeOf(oldValue);

    Bytes set = concat({item(0x3C0A, Bytes(16, 1)), item(0x8001, {'x'})});
    ASSERT_EQ(kelmmxf_remap_local_tags(primed.handle.get(), set.data(), set.size(), &oldPrimer, 2), 0);
    EXPECT_EQ(set[20], 0x80);
    EXPECT_EQ(set[21], 0x05);
    EXPECT_EQ(set[0], 0x3C);

    // The second item claims 5 value bytes but only 1 follows, so remapping stops with -9 before
    // changing that item's tag.
    Bytes overrun = concat({item(0x3C0A, Bytes(16, 1)), Bytes{0x80, 0x01, 0x00, 0x05, 'x'}});
    MxfLogCapture capture(0);
    EXPECT_EQ(kelmmxf_remap_local_tags(primed.handle.get(), overrun.data(), overrun.size(), &oldPrimer, 2), -9);
    EXPECT_EQ(overrun[21], 0x01);  // the refused item keeps its tag
    Bytes unknown = item(0x7777, {'x'});
    // A tag the old primer does not list cannot be remapped and gives -6.
    EXPECT_EQ(kelmmxf_remap_local_tags(primed.handle.get(), unknown.data(), unknown.size(), &oldPrimer, 2), -6);
}

TEST(KelmmxfSynchronize, RunInAndMissingPartition) {
    {
        // 1000 bytes of 0x06 give many false key starts. In partition mode (argument 1) the pack
        // behind them is found, and its position becomes both the read position and the run-in.
        Bytes file(1000, 0x06);  // many false starts of a key
        append(file, partitionPack(0x02, 0x04));
        MxfMemorySource source(file);
        HandlePtr handle = readHandle(source);
        ASSERT_EQ(kelmmxf_synchronize(handle.get(), 1), 0);
        EXPECT_EQ(handle->read_position, 1000);
        EXPECT_EQ(handle->run_in, 1000u);
    }
    {
        // The first read covers 65560 bytes, and a pack starting at 65550 needs eleven bytes to be
        // seen, so the search fails with -5.
        Bytes file(65550, 0);
        append(file, partitionPack(0x02, 0x04));  // its first eleven bytes end past 65560
        MxfMemorySource source(file);
        HandlePtr handle = readHandle(source);
        EXPECT_EQ(kelmmxf_synchronize(handle.get(), 1), -5);
        EXPECT_EQ(source.calls().front().size, 65560u);
    }
    {
        // Any SMPTE key outside partition mode; run-in untouched.
        Bytes file(10, 0);
        append(file, fill(30));
        MxfMemorySource source(file);
        HandlePtr handle = readHandle(source);
        ASSERT_EQ(kelmmxf_synchronize(handle.get(), 0), 0);
        EXPECT_EQ(handle->read_position, 10);
        EXPECT_EQ(handle->run_in, 0u);
    }
    {
        MxfMemorySource source(Bytes(100, 0));
        // The first read is rounded up to whole min_io units: 65560 becomes 17 × 4096 = 69632. A
        // min_io of 1 << 18 would exceed the limit, giving -12. A write handle is refused with -14
        // before any read.
        HandlePtr handle = readHandle(source, 4096);
        ASSERT_EQ(kelmmxf_synchronize(handle.get(), 1), -5);
        EXPECT_EQ(source.calls().front().size, 69632u);  // 65560 rounded up to 4096
        HandlePtr large = readHandle(source, 1 << 18);
        MxfLogCapture capture(0);
        EXPECT_EQ(kelmmxf_synchronize(large.get(), 1), -12);
        EXPECT_TRUE(capture.contains("read amount too large", 0));
        large->state_flags |= KELMMXF_STATE_WRITE_HANDLE;
        EXPECT_EQ(kelmmxf_synchronize(large.get(), 1), -14);
        EXPECT_TRUE(capture.contains("kelmmxf_synchronize: file is no read file", 0));
    }
    {
        MxfMemorySource source(Bytes(100, 0));
        // A failure on the very first read ends synchronisation with -4.
        source.failAtOffset(0);
        HandlePtr handle = readHandle(source);
        MxfLogCapture capture(0);
        EXPECT_EQ(kelmmxf_synchronize(handle.get(), 1), -4);
        EXPECT_TRUE(capture.contains("error during read (", 0));
    }
}

TEST(KelmmxfSyncToKlv, StepsByGranule) {
    Bytes file(5000, 0);
    const Bytes pack = partitionPack(0x03, 0x01);
    std::copy(pack.begin(), pack.end(), file.begin() + 3072);
    MxfMemorySource source(file);
    HandlePtr handle = readHandle(source, 512);
    // The search buffer, its size and the granule are set by hand here; the handle does not set
    // them up itself.
    ASSERT_EQ(kelmmxf_media_alloc(handle.get(), &handle->search, 2048), 2048);
    handle->search_size = 2048;
    handle->kag_granule = 512;

    uint64_t position = 5000;
    // A start at the limit is refused with -7 without any read.
    EXPECT_EQ(kelmmxf_sync_to_klv(handle.get(), &position, 5000), -7);
    EXPECT_EQ(source.callCount(), 0);

    position = 512;
    // From 512 the search reads in 2048-byte steps and finds the pack at 3072 on the second read.
    ASSERT_EQ(kelmmxf_sync_to_klv(handle.get(), &position, 5000), 0);
    EXPECT_EQ(position, 3072u);
    EXPECT_EQ(source.callCount(), 2);  // [512, 2560) and [2560, 4608)

    // Only whole granules from the start are looked at.
    position = 100;
    EXPECT_EQ(kelmmxf_sync_to_klv(handle.get(), &position, 5000), -7);

    position = 0;
    // A limit of 3000 lies before the pack at 3072, so the search ends with -7.
    EXPECT_EQ(kelmmxf_sync_to_klv(handle.get(), &position, 3000), -7);

    HandlePtr failing = readHandle(source, 512);
    ASSERT_EQ(kelmmxf_media_alloc(failing.get(), &failing->search, 2048), 2048);
    failing->search_size = 2048;
    // The failure lies inside the first 2048-byte read from 512, so the search ends with -4 and
    // logs its offset and min_io.
    source.failAtOffset(600);
    MxfLogCapture capture(0);
    position = 512;
    EXPECT_EQ(kelmmxf_sync_to_klv(failing.get(), &position, 5000), -4);
    EXPECT_TRUE(capture.contains("kelmmxf_sync_to_klv: error during read (5/", 0));
    EXPECT_TRUE(capture.contains("offset 512/0x200, mio 512", 0));
}

// Logging is silenced by an empty callback during the loop and set back to level 2 afterwards.
// Every prefix length from 0 to full size, and every 0xFF or 0x80 flip of the first 160 bytes, is
// run through fixtures::exerciseKlvSearches. This test adds no checks of its own.
TEST(KelmmxfKlvDamage, TruncationAndByteFlipsOfEverySample) {
    kelmmxf_set_logging(0, [](const char*, uint32_t) {});
    for (const Sample& sample : klvSamples()) {
        const Bytes& good = sample.bytes;
        for (size_t length = 0; length <= good.size(); ++length) fixtures::exerciseKlvSearches(good.data(), length);
        // A sliding window of flipped bytes over the first 160 bytes (keys, lengths, tags).
        const size_t reach = std::min<size_t>(good.size(), 160);
        for (size_t at = 0; at < reach; ++at) {
            for (uint8_t flip : {uint8_t{0xFF}, uint8_t{0x80}}) {
                Bytes damaged = good;
                damaged[at] ^= flip;
                fixtures::exerciseKlvSearches(damaged.data(), damaged.size());
            }
        }
    }
    kelmmxf_set_logging(2, nullptr);
}

}  // namespace kelmmxf_klv_test
}  // namespace
