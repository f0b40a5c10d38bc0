// The maker item writers: typed front ends against items laid out by hand, clips of the clip
// builder read back through the library's reader, the block helpers, adopted generations,
// and a damage sweep over a clip holding every item.
#include "mxf/lib/kelmmxf_maker_write.h"

#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_writer.h"
#include "testing/header_builder.h"
#include "testing/mxf/mxf_builder_presets.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/mxf/mxf_memory_source.h"
#include "testing/mxf/maker_items.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace kelmmxf_maker_write_test {

using Bytes = std::vector<uint8_t>;
using fixtures::MxfLogCapture;

void be16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
void be32(Bytes& b, uint32_t v) {
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}

// Stored items laid out field by field.
Bytes clipHeaderItem() {
    // The builder's calls set chosen fields and fill a region with 0x5A; the read-back tests
    // compare this against a 4096-byte buffer, so the item is 4096 bytes long.
    return fixtures::HeaderBuilder(0x00).prefix(3).text(204, 32, "Look").u32(236, 7).fill(1000, 200, 0x5A).toBytes();
}

// Keeps every entry in 0 to 4095, the value scale written below; for example, i = 111 gives 4107 %
// 4096 = 11.
uint16_t lutEntry(uint32_t i) { return static_cast<uint16_t>(i * 37 % 4096); }

// Lays out a stored LUT item in big-endian order: a 28-byte fixed part, ending in mesh size and
// text length, then the text padded to 4 bytes, then mesh³ × 3 16-bit entries. For mesh 3 and the
// 12-byte "rec1886 look", that is 28 + 12 = 40 bytes of header plus 81 entries of 2 bytes, 202
// bytes in all.
Bytes lutItem(uint32_t mesh, const std::string& text) {
    Bytes b;
    be32(b, 0x11223344);
    be32(b, 2);
    be16(b, 3);
    be16(b, 4);
    be32(b, 4095);
    be32(b, 5);
    be32(b, 6);
    be16(b, mesh);
    be16(b, static_cast<uint32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    while (b.size() % 4 != 0) b.push_back(0);
    for (uint32_t i = 0; i < mesh * mesh * mesh * 3; ++i) be16(b, lutEntry(i));
    return b;
}

// The first word is the item's total size: 4 + 2 + 2 + 19 × 4 + 2 = 86 bytes of fields, then the
// text, then 2 zero bytes. A 10-byte text gives 98, which equals 10 + 88.
Bytes videoParamsItem(const std::string& text) {
    Bytes b;
    be32(b, static_cast<uint32_t>(text.size()) + 88);
    be16(b, 1);
    be16(b, 2);
    for (uint32_t i = 0; i < 19; ++i) be32(b, 100 + i);
    be16(b, static_cast<uint32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    // These two trailing zeros make the byte count match the size word written first.
    b.push_back(0);
    b.push_back(0);
    return b;
}

Bytes lookInfoItem(const std::string& name, const std::string& note) {
    return fixtures::lookFileInformationItem(name, note);
}

// A 64-byte pattern from 0xA0 to 0xDF, so no byte wraps and each position is distinct.
Bytes designData() {
    Bytes b(64);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(0xA0 + i);
    return b;
}

// The frame's dynamic block: a byte pattern of the frame number.
Bytes dynamicBlock(uint32_t frame) {
    Bytes b(256);
    // The byte is truncated to 8 bits; frame 1 starts at 11, so blocks of different frames differ.
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(frame * 11 + i);
    return b;
}

// Holds the clip items of types 0 to 7 except 4 and 6, and a per-frame item of type 17. Types 3
// and 5 are the LUT items that the reader returns as LUT keys 0 and 2, leaving key 1 unwritten.
fixtures::MxfClipOptions everyOlderItem() {
    fixtures::MxfClipOptions o;
    o.frames = 4;
    o.clipItems = {{0, clipHeaderItem()},
                   {1, videoParamsItem("video text")},
                   {2, designData()},
                   {3, lutItem(3, "rec1886 look")},
                   {5, lutItem(5, "second")},
                   {7, lookInfoItem("look name", "a note")}};
    // The generator is called with each frame number to make that frame's block.
    o.frameItems = {{17, dynamicBlock}};
    return o;
}

using fixtures::TempFile;

Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary mode; an unopened stream gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A clip opened for reading from its bytes (the source outlives the handle).
struct Opened {
    // Declared before handle, so it is destroyed after it: members are destroyed in reverse order,
    // and the handle reads through the source's callbacks.
    std::unique_ptr<fixtures::MxfMemorySource> source;
    kelmmxf_handle_ptr handle;
    int32_t status = 0;
    explicit Opened(Bytes bytes, uint32_t flags = KELMMXF_OPEN_OTHER_ESSENCE)
        : source(std::make_unique<fixtures::MxfMemorySource>(std::move(bytes))) {
        kelmmxf_io_callbacks cb = source->callbacks(true);
        // On failure the handle stays null and status holds the code, which the tests print.
        handle.reset(kelmmxf_open_read(&cb, flags, &status));
    }
    kelmmxf_file_t* h() const { return handle.get(); }
};

// Writes the clip to a temporary file and returns its bytes, read while the file object is still
// in scope. Any nonzero writer or maker code is reported as a test failure, but the bytes are
// still returned.
Bytes writeClip(const fixtures::MxfClipOptions& o, const std::string& name, fixtures::MxfClipResult* result = nullptr) {
    const TempFile file(name);
    const fixtures::MxfClipResult r = fixtures::writeMxfClip(file.path, o);
    if (result != nullptr) *result = r;
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.makerCode, 0);
    return readAll(file.path);
}

// A write handle from a preset with the given reserves, not started.
struct WriteHandle {
    fixtures::BuilderPtr builder;
    kelmmxf_handle_ptr handle;
    // Builds a preset with the given user flags, reserves space per item type as (type, size)
    // pairs, and creates the file. Metadata is not started here.
    explicit WriteHandle(const std::vector<std::pair<uint32_t, uint32_t>>& reserves, uint32_t userFlags = 0) {
        fixtures::MxfBuilderPreset preset;
        preset.user_flags = userFlags;
        builder = fixtures::mxfBuilderPreset(preset);
        for (const auto& [type, size] : reserves) kelmmxfb_metadata_reserve(builder.get(), type, size);
        // Resets the UUID counter right before creation, so every handle made here starts from the
        // same counter value.
        fixtures::mxfResetUuidCounter();
        int32_t code = 0;
        // The create code is dropped; callers check only that the handle is non-null.
        handle.reset(kelmmxf_file_create(builder.get(), fixtures::mxfTestUmid(), &code));
    }
    kelmmxf_file_t* h() const { return handle.get(); }
    // The stored value of a placed item of types 0 to 7.
    Bytes value(uint32_t type) const {
        // md_offset is where the item's block starts, and md_delta is the distance from there to
        // the value (its header plus any fill). clip_md_length is the value's length.
        const kelmmxf_write_state& w = handle->write;
        const uint8_t* v = w.header_buffer.data + w.md_offset[type] + w.md_delta[type];
        return Bytes(v, v + handle->clip_md_length[type]);
    }
};

// ---------------------------------------------------------------------------------------
// Typed front ends
// ---------------------------------------------------------------------------------------
TEST(KelmmxfMakerWrite, TypedFrontEndsBuildTheStoredItems) {
    // Expected stored forms, built by the hand-written layouts above, that the typed calls must
    // reproduce from host records.
    const Bytes lut = lutItem(3, "rec1886 look");
    const Bytes video = videoParamsItem("video text");
    const Bytes look = lookInfoItem("look name", "a note");
    WriteHandle w({{1, 1000}, {2, 100}, {3, 1000}, {6, 1000}, {7, 200}});
    ASSERT_NE(w.h(), nullptr);

    // The host records, as the reader gives them.
    Bytes lutRecord(lut.size() + 4, 0);
    // The record is 4 bytes longer than the stored item. The chunk holds the fixed fields, mesh 3
    // and text length 12; its text goes at byte 28, and its entries go, in host order, after the
    // header size.
    auto* chunk = reinterpret_cast<kelmmxf_lut_chunk*>(lutRecord.data());
    *chunk = kelmmxf_lut_chunk{0x11223344, 2, 3, 4, 4095, 5, 6, 3, 12, {}};
    std::memcpy(lutRecord.data() + 28, "rec1886 look", 12);
    // 28 fixed bytes plus 12 text bytes is 40, already a multiple of 4, so no padding is added.
    const uint32_t h = kelmmxf_lut_header_size(chunk);
    ASSERT_EQ(h, 40u);
    std::vector<uint16_t> entries(81);
    for (uint32_t i = 0; i < 81; ++i) entries[i] = lutEntry(i);
    std::memcpy(lutRecord.data() + h, entries.data(), 162);
    // Key 0 is stored as the type 3 item, converted to the big-endian stored layout.
    EXPECT_EQ(kelmmxf_put_clip_lut(w.h(), 0, chunk), 0);
    EXPECT_EQ(w.value(3), lut);
    // The separate-entries variant takes the table as its own pointer; key 3 lands in type 6 with
    // the same bytes.
    EXPECT_EQ(kelmmxf_put_clip_lut_sep(w.h(), 3, chunk, entries.data()), 0);
    EXPECT_EQ(w.value(6), lut);

    Bytes videoRecord(88 + 10, 0);
    auto* params = reinterpret_cast<kelmmxf_video_params*>(videoRecord.data());
    // Must equal 88 plus text_length (98 here), or the call refuses with a size mismatch, as the
    // next test shows.
    params->item_size = 98;
    params->half0 = 1;
    params->half1 = 2;
    for (uint32_t i = 0; i < 19; ++i) params->words[i] = 100 + i;
    params->text_length = 10;
    // In the record the text sits at byte 86, right after the 86 bytes of fixed fields.
    std::memcpy(videoRecord.data() + 86, "video text", 10);
    EXPECT_EQ(kelmmxf_put_clip_look_params(w.h(), params), 0);
    EXPECT_EQ(w.value(1), video);

    Bytes lookRecord(82, 0);
    auto* info = reinterpret_cast<kelmmxf_look_file_info*>(lookRecord.data());
    // In this record the note starts at byte 76, so the item size is 76 plus the note length: 76 +
    // 6 = 82.
    info->item_size = 82;
    info->version = 1;
    info->name_length = 9;
    std::memcpy(info->name, "look name", 9);
    info->note_length = 6;
    std::memcpy(lookRecord.data() + 76, "a note", 6);
    EXPECT_EQ(kelmmxf_put_clip_look_file_information(w.h(), info), 0);
    EXPECT_EQ(w.value(7), look);

    const Bytes design = designData();
    EXPECT_EQ(kelmmxf_put_clip_lut_design_data(w.h(), design.data(), 64), 0);
    EXPECT_EQ(w.value(2), design);
    // Every value still where its item says, after the moves the later items caused.
    EXPECT_EQ(w.value(3), lut);
    EXPECT_EQ(w.value(1), video);
    // Every value starts on a 4-byte boundary of the header buffer.
    for (uint32_t t : {1u, 2u, 3u, 6u, 7u}) EXPECT_EQ((w.h()->write.md_offset[t] + w.h()->write.md_delta[t]) % 4, 0u) << t;
}

TEST(KelmmxfMakerWrite, FrontEndRefusals) {
    WriteHandle w({{1, 1000}, {7, 200}, {8, 40}, {18, 32}});
    ASSERT_NE(w.h(), nullptr);
    Bytes videoRecord(100, 0);
    auto* params = reinterpret_cast<kelmmxf_video_params*>(videoRecord.data());
    // One byte short of 88 + 10 = 98, so the call must refuse it and log both numbers.
    params->item_size = 97;
    params->text_length = 10;
    {
        MxfLogCapture log;
        EXPECT_EQ(kelmmxf_put_clip_look_params(w.h(), params), KELMMXF_INVALID_DATA);
        EXPECT_TRUE(log.contains("kelmmxf_put_clip_look_params: size mismatch 98 != 97"));
    }
    // A name of 10 bytes: bytes 20 to 73 of the item stay zero.
    Bytes lookRecord(90, 0xEE);
    auto* info = reinterpret_cast<kelmmxf_look_file_info*>(lookRecord.data());
    info->item_size = 80;
    info->version = 1;
    info->half = 0;
    info->name_length = 10;
    info->note_length = 4;
    ASSERT_EQ(kelmmxf_put_clip_look_file_information(w.h(), info), 0);
    const Bytes stored = w.value(7);
    ASSERT_EQ(stored.size(), 80u);
    for (size_t i = 20; i < 74; ++i) EXPECT_EQ(stored[i], 0) << i;
    const struct {
        uint16_t name;
        uint16_t note;
        uint32_t size;
    } bad[] = {{70, 4, 80}, {10, 5, 80}, {10, 4, 60}};
    for (const auto& b : bad) {
        info->name_length = b.name;
        info->note_length = b.note;
        info->item_size = b.size;
        EXPECT_EQ(kelmmxf_put_clip_look_file_information(w.h(), info), KELMMXF_INVALID_DATA) << b.name;
        // A refused write leaves the previously stored value untouched.
        EXPECT_EQ(w.value(7), stored);
    }
    MxfLogCapture log;
    const Bytes data(40, 1);
    // Type 8 is reserved but belongs to another scheme than this handle's scheme 0, so the type
    // check refuses it before any size check.
    EXPECT_EQ(kelmmxf_put_clip_metadata(w.h(), 8, data.data(), 4), KELMMXF_BAD_PARAM);
    EXPECT_TRUE(log.contains("kelmmxf_put_clip_metadata: type 8 and scheme 0 do not match"));
    // A zero-length value is accepted even though data is given.
    EXPECT_EQ(kelmmxf_put_clip_metadata(w.h(), 1, data.data(), 0), 0);
    EXPECT_EQ(kelmmxf_put_clip_metadata(w.h(), 1, nullptr, 4), KELMMXF_BAD_PARAM);
    // Type 2 has no reserve in this handle, so any nonzero size is too big.
    EXPECT_EQ(kelmmxf_put_clip_metadata(w.h(), 2, data.data(), 4), KELMMXF_BAD_PARAM);
    EXPECT_TRUE(log.contains("kelmmxf_put_clip_metadata: size 4 for type 2 bigger than reserve 0"));
    // Key 4 is refused, while keys 0 and 3 were accepted in the previous test.
    EXPECT_EQ(kelmmxf_put_clip_lut(w.h(), 4, reinterpret_cast<const kelmmxf_lut_chunk*>(data.data())),
              KELMMXF_BAD_PARAM);
    // Frame items: the reserve's size only, and types 17 to 22.
    EXPECT_EQ(kelmmxf_put_frame_metadata(w.h(), 18, data.data(), 31), KELMMXF_INVALID_DATA);
    EXPECT_EQ(kelmmxf_put_frame_metadata(w.h(), 18, data.data(), 32), 0);
    // Type 23 is outside 17 to 22 and is a bad parameter; type 19 is in range but unreserved, so
    // it is invalid data.
    EXPECT_EQ(kelmmxf_put_frame_metadata(w.h(), 23, data.data(), 32), KELMMXF_BAD_PARAM);
    EXPECT_EQ(kelmmxf_put_frame_metadata(w.h(), 19, data.data(), 32), KELMMXF_INVALID_DATA);

    // The maker area's rest must be 0 or hold a fill item (20 bytes at least).
    kelmmxf_write_state& ws = w.h()->write;
    // Saved so that the area size can be restored after it is overwritten below.
    const uint32_t area = ws.static_md_size;
    // The bytes in use: 42 fixed bytes, plus each placed item's (types 7 and 1) distance to its
    // value and its value length.
    const uint32_t used = 42 + ws.md_delta[7] + w.h()->clip_md_length[7] + ws.md_delta[1] + w.h()->clip_md_length[1];
    const struct {
        uint32_t rest;
        int32_t code;
    } rests[] = {{0, 0}, {10, KELMMXF_NO_SPACE}, {19, KELMMXF_NO_SPACE}, {20, 0}};
    for (const auto& r : rests) {
        ws.static_md_size = used + r.rest;
        EXPECT_EQ(kelmmxf_update_clip_md_sizes(w.h()), r.code) << r.rest;
    }
    ws.static_md_size = area;

    // With this flag the handle uses scheme 2, under which the older type 1 no longer matches.
    WriteHandle newer({{1, 16}, {9, 16}}, KELMMXF_USER_RDD18_METADATA);
    ASSERT_NE(newer.h(), nullptr);
    EXPECT_EQ(kelmmxf_put_clip_metadata(newer.h(), 1, data.data(), 4), KELMMXF_BAD_PARAM);
    EXPECT_TRUE(log.contains("kelmmxf_put_clip_metadata: type 1 and scheme 2 do not match"));
    uint8_t prefix[16];
    // Fills 16 bytes; a null buffer is refused.
    EXPECT_EQ(kelmmxf_get_umid_prefix(prefix), 0);
    EXPECT_EQ(prefix[12], 0x13);
    EXPECT_EQ(kelmmxf_get_umid_prefix(nullptr), KELMMXF_BAD_PARAM);
}

// ---------------------------------------------------------------------------------------
// Block helpers
// ---------------------------------------------------------------------------------------
TEST(KelmmxfMakerWrite, MovedBlocksKeepTheirValuesOnFourByteBoundaries) {
    // Reserves 64 bytes for types 0 and 1, so both items are placed and item 1 follows item 0.
    WriteHandle w({{0, 64}, {1, 64}});
    ASSERT_NE(w.h(), nullptr);
    Bytes a(16), b(8);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(0x30 + i);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(0x70 + i);
    ASSERT_EQ(kelmmxf_put_clip_metadata(w.h(), 0, a.data(), 16), 0);
    ASSERT_EQ(kelmmxf_put_clip_metadata(w.h(), 1, b.data(), 8), 0);
    kelmmxf_write_state& ws = w.h()->write;
    uint8_t* buffer = ws.header_buffer.data;
    const struct {
        uint32_t start;
        uint32_t value;
    } cases[] = {{44, 56}, {43, 56}, {42, 48}, {41, 56}};
    // Start 42 is the item header alone (value at 48); 43 needs a fill item with one value byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // Item 0 somewhere well inside the header buffer, at a chosen 4-byte phase.
        const uint32_t base = (ws.static_md_start + 200) & ~63u;
        kelmmxf_move_md_block(w.h(), buffer, 0, base + c.start);
        EXPECT_EQ(ws.md_offset[0], base + c.start);
        // The delta is the distance from the chosen start to the aligned value, for example 56 −
        // 43 = 13.
        EXPECT_EQ(ws.md_delta[0], c.value - c.start);
        EXPECT_EQ(w.value(0), a);
        EXPECT_EQ(w.value(1), b);
        // Moving item 0 carries item 1 along, so item 1's block starts right after item 0's 16
        // value bytes.
        EXPECT_EQ(ws.md_offset[1], base + c.value + 16);
        if (c.start == 43) {
            const uint8_t* p = buffer + base + 43;
            EXPECT_EQ(p[2], 0x83);
            EXPECT_EQ(p[5], 1);  // fill value length 1: bytes 43 to 49
            EXPECT_EQ(p[6], 0);
            EXPECT_EQ(p[9], 0x83);  // the item's BER length, bytes 52 to 55
            EXPECT_EQ(p[12], 16);
        }
    }
    // Type 7 moves alone.
    const uint32_t before = ws.md_offset[1];
    // Type 7 was never reserved in this handle; moving it must leave item 1's block where it was.
    kelmmxf_move_md_block(w.h(), buffer, 7, ws.md_offset[7] + 8);
    EXPECT_EQ(ws.md_offset[1], before);
}

TEST(KelmmxfMakerWrite, OldBlockCopyRefusesItemsPastTheBlockAndSmallSpace) {
    WriteHandle w({{0, 64}});
    ASSERT_NE(w.h(), nullptr);
    const Bytes a(16, 0x42);
    ASSERT_EQ(kelmmxf_put_clip_metadata(w.h(), 0, a.data(), 16), 0);  // lays out the primer pack
    const uint8_t* tag = nullptr;
    // The 2-byte local tag that the primer pack gives the look file information key.
    ASSERT_EQ(kelmmxf_get_local_tag(w.h(), &tag, KELMMXF_UL_KELM_LOOK_FILE_INFORMATION, 1), 0);
    // A block of 11 bytes: the tag, a 4-byte BER length of 5, and 5 value bytes.
    Bytes block = {tag[0], tag[1], 0x83, 0, 0, 5, 1, 2, 3, 4, 5};
    Bytes out(64, 0xCC);
    // At offset 0 the tag and length would end at 6, which is not a multiple of 4, so a 6-byte
    // fill goes first: 6 + 11 = 17 bytes written.
    EXPECT_EQ(kelmmxf_prev_md_block_write(w.h(), out.data(), block.data(), static_cast<uint32_t>(block.size()), 0, 64),
              static_cast<int64_t>(block.size()) + 6);  // a 6-byte fill item puts the value on 4 bytes
    // At offset 2 the value lands at 2 + 6 = 8, already aligned, so only the 11 block bytes are
    // written.
    EXPECT_EQ(kelmmxf_prev_md_block_write(w.h(), out.data(), block.data(), static_cast<uint32_t>(block.size()), 2, 64),
              static_cast<int64_t>(block.size()));
    // Ten bytes of space cannot hold the 11-byte block.
    EXPECT_EQ(kelmmxf_prev_md_block_write(w.h(), out.data(), block.data(), static_cast<uint32_t>(block.size()), 2, 10),
              KELMMXF_NO_SPACE);
    Bytes past = block;
    // The length now claims 6 value bytes where the block has only 5.
    past[5] = 6;
    EXPECT_EQ(kelmmxf_prev_md_block_write(w.h(), out.data(), past.data(), static_cast<uint32_t>(past.size()), 2, 64),
              KELMMXF_INVALID_DATA);
    // A BER long-form length announcing 8 length bytes, in a block of only 3 bytes.
    past = {tag[0], tag[1], 0x88};
    EXPECT_EQ(kelmmxf_prev_md_block_write(w.h(), out.data(), past.data(), 3, 2, 64), KELMMXF_INVALID_DATA);
}

// ---------------------------------------------------------------------------------------
// Clips through writer and reader
// ---------------------------------------------------------------------------------------
TEST(KelmmxfMakerWrite, EveryOlderItemReadsBackFromAFinishedClip) {
    const fixtures::MxfClipOptions o = everyOlderItem();
    const Opened clip(writeClip(o, "older.mxf"));
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    kelmmxf_file_t* h = clip.h();
    EXPECT_EQ(h->header_partition_status, 4);  // the header rewritten closed and complete

    uint8_t header[4096];
    // Returns the 4096-byte type 0 item, which must match the laid-out header byte for byte.
    ASSERT_EQ(kelmmxf_get_clip_kelm_4k_header(h, header), 0);
    EXPECT_EQ(Bytes(header, header + 4096), clipHeaderItem());

    for (const auto& [type, value] : o.clipItems) {
        SCOPED_TRACE(type);
        const uint8_t* stored = nullptr;
        // The reference call returns the value's length and points at its stored bytes.
        ASSERT_EQ(kelmmxf_get_clip_metadata_ref(h, static_cast<int32_t>(type), &stored),
                  static_cast<int32_t>(value.size()));
        EXPECT_EQ(Bytes(stored, stored + value.size()), value);
    }
    const kelmmxf_lut_chunk* lut = nullptr;
    kelmmxf_lut3d_head head{};
    ASSERT_EQ(kelmmxf_get_clip_lut(h, 0, &lut, &head), 0);
    EXPECT_EQ(lut->word0, 0x11223344u);
    EXPECT_EQ(lut->value_scale, 4095u);
    EXPECT_EQ(lut->mesh_size, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lut->text), lut->text_length), "rec1886 look");
    // The entries follow the 40-byte header and may be unaligned, so each is copied out before
    // being compared as a host-order value.
    const auto* entries = reinterpret_cast<const uint8_t*>(lut) + kelmmxf_lut_header_size(lut);
    for (uint32_t i = 0; i < 81; ++i) {
        uint16_t e = 0;
        std::memcpy(&e, entries + 2 * i, 2);
        ASSERT_EQ(e, lutEntry(i)) << i;
    }
    ASSERT_EQ(kelmmxf_get_clip_lut(h, 2, &lut, &head), 0);
    EXPECT_EQ(lut->mesh_size, 5);
    // Key 1 would be type 4, which the options never write.
    EXPECT_EQ(kelmmxf_get_clip_lut(h, 1, &lut, &head), KELMMXF_NOT_AVAILABLE);

    const kelmmxf_video_params* params = nullptr;
    ASSERT_EQ(kelmmxf_get_clip_look_params(h, &params), 0);
    EXPECT_EQ(params->item_size, 98u);
    // The last of the 19 words: 100 + 18.
    EXPECT_EQ(params->words[18], 118u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(params->text), params->text_length), "video text");
    const uint8_t* design = nullptr;
    int32_t designSize = 0;
    ASSERT_EQ(kelmmxf_get_clip_lut_design_data(h, &design, &designSize), 0);
    EXPECT_EQ(Bytes(design, design + designSize), designData());
    const kelmmxf_look_file_info* info = nullptr;
    ASSERT_EQ(kelmmxf_get_clip_look_information(h, &info), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->name), info->name_length), "look name");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->note), info->note_length), "a note");

    for (uint32_t f = 0; f < o.frames; ++f) {
        uint8_t block[256];
        // Each frame's type 17 block comes back as the 256 bytes the generator made for it.
        ASSERT_EQ(kelmmxf_get_frame_dyn_metadata(h, f, block), 0) << f;
        EXPECT_EQ(Bytes(block, block + 256), dynamicBlock(f)) << f;
    }
}

TEST(KelmmxfMakerWrite, TheSameItemsGiveTheSameBytesAndZeroFills) {
    const fixtures::MxfClipOptions o = everyOlderItem();
    // Two writes of the same options must match byte for byte, so the output depends on the
    // options alone.
    const Bytes first = writeClip(o, "same_a.mxf");
    const Bytes second = writeClip(o, "same_b.mxf");
    EXPECT_EQ(first, second);
    // A clip without maker items lays its maker area as one fill, as before.
    fixtures::MxfClipOptions none;
    none.frames = 2;
    // Only the open is checked: a clip with no maker items must still be readable.
    const Opened plain(writeClip(none, "none.mxf"));
    ASSERT_NE(plain.h(), nullptr);
}

TEST(KelmmxfMakerWrite, NewerLayoutItemsAreFoundWhereTheyWereWritten) {
    fixtures::MxfClipOptions o;
    o.frames = 3;
    // A CDCI picture descriptor lists the track's set in its Sub Descriptors.
    o.preset.picture_type = KELMMXF_PICTURE_PRORES;
    o.preset.user_flags = KELMMXF_USER_RDD18_METADATA;
    const auto pattern = [](uint8_t seed, size_t n) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i);
        return b;
    };
    // Types 13 and up are track items read per track below; the others are clip items.
    o.clipItems = {{9, pattern(0x10, 24)},  {10, pattern(0x20, 13)}, {11, pattern(0x30, 40)},
                   {13, pattern(0x40, 8)},  {14, pattern(0x50, 5)},  {15, pattern(0x60, 32)}};
    o.frameItems = {{20, [](uint32_t f) { return Bytes(10, static_cast<uint8_t>(0x20 + f)); }},
                    {21, [](uint32_t f) { return Bytes(12, static_cast<uint8_t>(0x40 + f)); }},
                    {22, [](uint32_t f) { return Bytes(14, static_cast<uint8_t>(0x60 + f)); }}};
    const Opened clip(writeClip(o, "newer.mxf"));
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    kelmmxf_file_t* h = clip.h();
    EXPECT_EQ(h->metadata_scheme, 2u);
    for (const auto& [type, value] : o.clipItems) {
        SCOPED_TRACE(type);
        const uint8_t* stored = nullptr;
        // The UDAM items' values begin with their 20-byte set identifier item.
        const uint32_t extra = (type == 11 || type == 15) ? 20 : 0;
        // Track items are read from track 0.
        const int32_t length = type >= 13 ? kelmmxf_get_track_metadata_ref(h, static_cast<int32_t>(type), 0, &stored)
                                          : kelmmxf_get_clip_metadata_ref(h, static_cast<int32_t>(type), &stored);
        ASSERT_EQ(length, static_cast<int32_t>(value.size() + extra));
        EXPECT_EQ(Bytes(stored + extra, stored + extra + value.size()), value);
    }
    for (uint32_t f = 0; f < o.frames; ++f) {
        SCOPED_TRACE(f);
        uint64_t package = 0;
        uint32_t length = 0;
        // Locates frame f's content package in the clip's bytes and points the record at it, so
        // the per-frame items can be found within that package.
        ASSERT_EQ(kelmmxf_get_cp_offset(h, f, &package), 0);
        ASSERT_EQ(kelmmxf_get_cp_length(h, f, &length), 0);
        kelmmxf_cp_record record{};
        record.package.data = clip.source->bytes().data() + package;
        record.total_length = length;
        ASSERT_EQ(kelmmxf_get_cp_data(h, f, &record), 0);
        for (const auto& [type, make] : o.frameItems) {
            const uint8_t* value = nullptr;
            const Bytes expected = make(f);
            // Only type 22 carries the identifier item ahead of its value.
            const uint32_t extra = type == 22 ? 20 : 0;  // the UDAM set's identifier item first
            ASSERT_EQ(kelmmxf_dynmeta_ref_from_cp(h, &record, type, &value),
                      static_cast<int32_t>(expected.size() + extra))
                << type;
            EXPECT_EQ(Bytes(value + extra, value + extra + expected.size()), expected) << type;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Adopted generations
// ---------------------------------------------------------------------------------------
TEST(KelmmxfMakerWrite, AnAdoptedClipKeepsTheOlderGenerationsItems) {
    fixtures::MxfClipOptions first;
    first.frames = 2;
    first.clipItems = {{0, clipHeaderItem()}, {3, lutItem(3, "older key 0")}, {5, lutItem(3, "older key 2")},
                       {7, lookInfoItem("older look", "older note")}};
    const Opened old(writeClip(first, "gen1.mxf"));
    ASSERT_NE(old.h(), nullptr) << old.status;

    fixtures::MxfClipOptions second;
    second.frames = 2;
    // Rewrites only type 5 (LUT key 2); every other item must come from the adopted clip.
    second.clipItems = {{5, lutItem(4, "newer key 2")}};
    second.adoptFrom = old.h();
    const Opened clip(writeClip(second, "gen2.mxf"));
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    kelmmxf_file_t* h = clip.h();
    uint32_t count = 0;
    ASSERT_EQ(kelmmxf_get_number_of_identifications(h, &count), 0);
    // One identification for each generation: the adopted clip's and this one's.
    EXPECT_EQ(count, 2u);
    const kelmmxf_lut_chunk* lut = nullptr;
    kelmmxf_lut3d_head head{};
    // The newer key 2 replaces the older one, while key 0 is still the first generation's.
    ASSERT_EQ(kelmmxf_get_clip_lut(h, 2, &lut, &head), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lut->text), lut->text_length), "newer key 2");
    ASSERT_EQ(kelmmxf_get_clip_lut(h, 0, &lut, &head), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lut->text), lut->text_length), "older key 0");
    uint8_t header[4096];
    ASSERT_EQ(kelmmxf_get_clip_kelm_4k_header(h, header), 0);
    EXPECT_EQ(Bytes(header, header + 4096), clipHeaderItem());
    const kelmmxf_look_file_info* info = nullptr;
    ASSERT_EQ(kelmmxf_get_clip_look_information(h, &info), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->name), info->name_length), "older look");

    // A third generation keeps both older ones.
    fixtures::MxfClipOptions third;
    third.frames = 1;
    // Type 6 is LUT key 3, a key that neither older generation wrote.
    third.clipItems = {{6, lutItem(2, "third key 3")}};
    third.adoptFrom = h;
    const Opened latest(writeClip(third, "gen3.mxf"));
    ASSERT_NE(latest.h(), nullptr) << latest.status;
    ASSERT_EQ(kelmmxf_get_number_of_identifications(latest.h(), &count), 0);
    // Each adoption adds one identification, so the third generation holds three.
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(kelmmxf_get_clip_lut(latest.h(), 2, &lut, &head), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lut->text), lut->text_length), "newer key 2");
    ASSERT_EQ(kelmmxf_get_clip_lut(latest.h(), 3, &lut, &head), 0);
    ASSERT_EQ(kelmmxf_get_clip_kelm_4k_header(latest.h(), header), 0);
}

TEST(KelmmxfMakerWrite, AdoptionRefusesAShortInstanceUidAndKeepsNoHistory) {
    fixtures::MxfClipOptions first;
    first.frames = 1;
    first.clipItems = {{0, clipHeaderItem()}};
    Bytes bytes = writeClip(first, "short_uid.mxf");
    // The Identification set's Instance UID item made 8 bytes long, a spare item taking the rest.
    const uint8_t key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                             0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x30, 0x00};
    size_t at = 0;
    // Searches for the set key, stopping 40 bytes early so the item read at offset 20 lies within
    // the buffer.
    for (; at + 40 < bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, key, 16) == 0) break;
    ASSERT_LT(at + 40, bytes.size());
    // Twenty bytes past the key start is the Instance UID item, whose 2-byte tag is checked next.
    uint8_t* item = bytes.data() + at + 20;
    ASSERT_EQ(item[0], 0x3C);
    ASSERT_EQ(item[1], 0x0A);
    // Shrinks the 2-byte length to 8. The 16-byte UID becomes 8 value bytes plus a 4-byte spare
    // header and 4 spare value bytes, so the set's size is unchanged.
    item[3] = 8;
    const uint8_t spare[4] = {0x7F, 0xF0, 0x00, 0x04};
    std::memcpy(item + 12, spare, 4);
    const Opened old(bytes);
    // The test only applies if the reader still accepts the damaged clip.
    if (old.h() == nullptr) GTEST_SKIP() << "the damaged clip does not open: " << old.status;
    fixtures::BuilderPtr builder = fixtures::mxfBuilderPreset({});
    MxfLogCapture log;
    // A refused adoption must leave the builder with no history at all, not a partial one.
    EXPECT_EQ(kelmmxfb_adopt_metadata_history(builder.get(), old.h()), KELMMXF_INVALID_DATA);
    EXPECT_EQ(builder->history, nullptr);
    EXPECT_EQ(builder->history_count, 0u);
    EXPECT_EQ(builder->history_length, 0u);
}

// ---------------------------------------------------------------------------------------
// Damage
// ---------------------------------------------------------------------------------------
TEST(KelmmxfMakerWrite, DamageSweepOverAClipWithEveryItem) {
    fixtures::MxfClipResult r;
    const Bytes good = writeClip(everyOlderItem(), "sweep.mxf", &r);
    ASSERT_FALSE(r.packagePositions.empty());
    // The first content package's position: everything before it is header data, where the maker
    // items live.
    const size_t end = static_cast<size_t>(r.packagePositions[0]);
    MxfLogCapture quiet;
    // Opens damaged bytes and runs each maker getter, ignoring every result; the only requirement
    // is that each call returns.
    const auto exercise = [](const Bytes& bytes) {
        const Opened clip(bytes);
        if (clip.h() == nullptr) return;
        uint8_t header[4096];
        kelmmxf_get_clip_kelm_4k_header(clip.h(), header);
        const kelmmxf_lut_chunk* lut = nullptr;
        kelmmxf_lut3d_head head{};
        for (int32_t k = 0; k < 4; ++k) kelmmxf_get_clip_lut(clip.h(), k, &lut, &head);
        const kelmmxf_video_params* params = nullptr;
        kelmmxf_get_clip_look_params(clip.h(), &params);
        const kelmmxf_look_file_info* info = nullptr;
        kelmmxf_get_clip_look_information(clip.h(), &info);
        uint8_t frame[4096];
        kelmmxf_get_frame_kelm_metadata(clip.h(), 0, frame);
    };
    // Bytes flipped in a window sliding over the header partition, where the items live.
    for (size_t at = 0; at < end; at += 97) {
        Bytes bad = good;
        for (size_t i = at; i < at + 4 && i < bad.size(); ++i) bad[i] ^= 0xA5;
        exercise(bad);
    }
    // Cut at a spread of places.
    for (size_t length = 0; length < good.size(); length += good.size() / 23 + 1)
        exercise(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
}

}  // namespace kelmmxf_maker_write_test
}  // namespace
