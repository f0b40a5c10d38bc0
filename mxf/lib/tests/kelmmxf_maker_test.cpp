// The maker's clip items: the clip header, LUTs, video parameters, design data and look file
// information of the older layout across generations, the RDD 18 sets of the newer layout,
// the getters and the LUT atom head, and the MD5 digest.
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_maker.h"
#include "mxf/lib/kelmmxf_read.h"
#include "testing/mxf/klv_builder.h"
#include "testing/mxf/mxf_memory_source.h"
#include "testing/mxf_layouts/mxf_layouts.h"
#include "testing/mxf/maker_items.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::LayoutItem;
using fixtures::LayoutMakerSet;
using fixtures::LayoutOptions;
using fixtures::MxfLogCapture;
using fixtures::MxfMemorySource;
namespace klv = fixtures::klv;

// Encodes v as w big-endian bytes; the item builders use it for every multi-byte field, so stored
// items stay big-endian while the getters are expected to return host order.
Bytes be(uint64_t v, int w) { return klv::bigEndian(v, w); }
void add(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }

// Byte i is (i * 13 + 1) mod 256, e.g. 1, 14, 27, and byte 20 gives 261 mod 256 = 5. The pattern
// never stays constant, so a shifted or partial copy fails the byte comparisons.
Bytes headerItem(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + 1);
    return b;
}

// A LUT item: head, text, zero padding to H, N^3 x 3 entries (entry i holds 7 i).
Bytes lutItem(uint16_t n, const std::string& text, uint32_t entriesShort = 0) {
    Bytes b;
    // The head is 28 bytes: word0, a second word, two halves (the second read back as half1),
    // value scale 4095, two more words (the second read back as word3), then N and the text
    // length.
    add(b, be(0x01020304, 4));
    add(b, be(0x05060708, 4));
    add(b, be(0x090A, 2));
    add(b, be(0x0B0C, 2));
    add(b, be(4095, 4));
    add(b, be(0x11121314, 4));
    add(b, be(0x15161718, 4));
    add(b, be(n, 2));
    add(b, be(text.size(), 2));
    b.insert(b.end(), text.begin(), text.end());
    // Resizes the whole buffer, head included: (text + 31) & ~3 rounds 28 + text up to a multiple
    // of 4. For the 36-character kRec1886 this gives 64, and for the LutHeaderSize lengths 0, 35
    // and 63 it gives 28, 64 and 92.
    b.resize((text.size() + 31) & ~size_t{3}, 0);
    // For N = 3 this is 27 x 3 = 81 entries of 2 bytes, 162 bytes in all; entriesShort = 1 drops
    // the last entry, giving an item 2 bytes shorter than its head claims.
    const uint32_t entries = uint32_t{n} * n * n * 3 - entriesShort;
    // The value is masked to 16 bits so large tables wrap instead of overflowing the field; entry
    // 80 holds 560.
    for (uint32_t i = 0; i < entries; ++i) add(b, be((7 * i) & 0xFFFF, 2));
    return b;
}

// Fields: total length, two halves, 19 words, text length, text, two zero bytes. That is 4 + 2 + 2
// + 76 + 2 + text + 2 = 88 + text, so the leading word states the whole item size. 0xFFFF means
// the real text length is written.
Bytes videoParamsItem(const std::string& text, uint16_t statedLength = 0xFFFF) {
    Bytes b;
    add(b, be(88 + text.size(), 4));
    add(b, be(0x0102, 2));
    add(b, be(0x0304, 2));
    // Word i holds 1000 i + 1, so words[0] is 1 and words[18] is 18001.
    for (uint32_t i = 0; i < 19; ++i) add(b, be(1000 * i + 1, 4));
    // A stated length other than the real one lets a test claim text past the item. "abc" with 40
    // claims bytes 86 to 126 of a 91-byte item.
    add(b, be(statedLength == 0xFFFF ? text.size() : statedLength, 2));
    b.insert(b.end(), text.begin(), text.end());
    add(b, {0, 0});
    return b;
}

// Fixes version 3 and flags 0x0506 and passes the two lengths through; the tests use them to state
// a name of 70 or a note of 50 that the item does not hold.
Bytes lookInfoItem(const std::string& name, const std::string& note, uint16_t nameLength = 0xFFFF,
                   uint16_t noteLength = 0xFFFF) {
    return fixtures::lookFileInformationItem(
        name, note, {.version = 3, .flags = 0x0506, .nameLength = nameLength, .noteLength = noteLength});
}

// Byte 15 of the LUT key carries the LUT index, so lut(2, ...) is what kelmmxf_get_clip_lut
// fetches for index 2.
Bytes lutKey(uint8_t k) {
    Bytes key = fixtures::layoutKey(KELMMXF_UL_KELM_LOOK_3D_LUT_DATA);
    key[15] = k;
    return key;
}

// Gives the item the UL and also an explicit key with the index written into it.
LayoutItem lut(uint8_t k, const Bytes& value) { return {KELMMXF_UL_KELM_LOOK_3D_LUT_DATA, value, lutKey(k)}; }

// 36 characters, so a LUT carrying it has a 64-byte head.
const std::string kRec1886 = "com.apple.proapps.colorspace.rec1886";

// Deleter for the handle, so kelmmxf_close runs when a Clip goes out of scope, also after a failed
// ASSERT.
struct Closer {
    void operator()(kelmmxf_file_t* h) const { kelmmxf_close(h); }
};

// Builds the layout bytes, wraps them as an in-memory source and opens them. Members are destroyed
// in reverse order, so the handle is closed before the source it reads from is freed.
struct Clip {
    std::unique_ptr<MxfMemorySource> source;
    std::unique_ptr<kelmmxf_file_t, Closer> handle;
    // Starts at -100 and is streamed into the failure message of every ASSERT on the handle.
    int32_t status = -100;
    // Opens with KELMMXF_OPEN_OTHER_ESSENCE unless the test passes its own flags; several tests
    // pass 0 to open without it.
    Clip(const LayoutOptions& o, uint32_t flags = KELMMXF_OPEN_OTHER_ESSENCE) {
        source = std::make_unique<MxfMemorySource>(fixtures::buildLayout(o).bytes);
        kelmmxf_io_callbacks cb = source->callbacks(true);
        handle.reset(kelmmxf_open_read(&cb, flags, &status));
    }
    kelmmxf_file_t* h() const { return handle.get(); }
};

// Two frames of KelmRaw picture. Each set's first number is the generation it goes into, and
// generations must count past the highest one used.
LayoutOptions withMaker(std::vector<LayoutMakerSet> sets, uint32_t generations = 1) {
    LayoutOptions o;
    o.frames = 2;
    o.picture = fixtures::LayoutPicture::KelmRaw;
    o.generations = generations;
    o.makerSets = std::move(sets);
    return o;
}

// Reads the stored value back as big-endian, to show that the header metadata keeps the bytes
// unswapped.
uint32_t be32At(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }

// One generation holding every older-layout item; each getter must return host-order fields while
// kelmmxf_get_clip_metadata_ref still points at the big-endian bytes.
TEST(KelmmxfMaker, OlderLayoutItemsReadBackInHostOrder) {
    const Bytes header = headerItem(4096);
    const Bytes design = headerItem(300);
    const Clip clip(withMaker({{0,
                                {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, header},
                                 lut(0, lutItem(3, kRec1886)),
                                 {KELMMXF_UL_KELM_LOOK_VIDEO_PARAMETERS_V2, videoParamsItem("look text")},
                                 {KELMMXF_UL_KELM_LOOK_LUT_DESIGN_DATA, design},
                                 {KELMMXF_UL_KELM_LOOK_FILE_INFORMATION, lookInfoItem("day.look", "a note")}}}}),
                    0);
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    kelmmxf_file_t* h = clip.h();

    Bytes block(4096);
    ASSERT_EQ(kelmmxf_get_clip_kelm_4k_header(h, block.data()), 0);
    EXPECT_EQ(block, header);

    const kelmmxf_lut_chunk* chunk = nullptr;
    ASSERT_EQ(kelmmxf_get_clip_lut(h, 0, &chunk, nullptr), 0);
    EXPECT_EQ(chunk->word0, 0x01020304u);
    EXPECT_EQ(chunk->half1, 0x0B0Cu);
    EXPECT_EQ(chunk->value_scale, 4095u);
    EXPECT_EQ(chunk->word3, 0x15161718u);
    EXPECT_EQ(chunk->mesh_size, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk->text), chunk->text_length), kRec1886);
    // 64 = 28-byte head plus the 36-character text, rounded to 4; the entries start right after
    // it.
    const uint32_t entriesAt = kelmmxf_lut_header_size(chunk);
    EXPECT_EQ(entriesAt, 64u);
    const auto* entries = reinterpret_cast<const uint8_t*>(chunk) + entriesAt;
    // Entries 0, 1 and 80 should hold 0, 7 and 560. 80 is the last of the 81 entries. memcpy reads
    // them in host order without assuming alignment.
    for (uint32_t i : {0u, 1u, 80u}) {
        uint16_t e = 0;
        std::memcpy(&e, entries + 2 * i, 2);
        EXPECT_EQ(e, 7 * i);
    }

    const kelmmxf_video_params* params = nullptr;
    ASSERT_EQ(kelmmxf_get_clip_look_params(h, &params), 0);
    EXPECT_EQ(params->half0, 0x0102u);
    EXPECT_EQ(params->text_length, 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(params->text), 9), "look text");
    const uint32_t* words = nullptr;
    // The 19 words come back in host order: words[18] = 1000 x 18 + 1.
    ASSERT_EQ(kelmmxf_get_clip_video_params(h, &words), 0);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[18], 18001u);

    const uint8_t* data = nullptr;
    int32_t size = 0;
    // Design data is returned whole, 300 bytes, with no header of its own.
    ASSERT_EQ(kelmmxf_get_clip_lut_design_data(h, &data, &size), 0);
    EXPECT_EQ(Bytes(data, data + size), design);

    const kelmmxf_look_file_info* info = nullptr;
    ASSERT_EQ(kelmmxf_get_clip_look_information(h, &info), 0);
    EXPECT_EQ(info->version, 3u);
    EXPECT_EQ(info->name_length, 8u);
    // The name is read as a C string, so the test relies on a terminator after the 8 characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->name)), "day.look");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->note), info->note_length), "a note");

    // The stored values stay big-endian in the header metadata.
    const uint8_t* stored = nullptr;
    // Returns the stored length, here the whole LUT item: 64 head bytes plus 162 entry bytes, 226.
    ASSERT_EQ(kelmmxf_get_clip_metadata_ref(h, KELMMXF_MD_LUT0, &stored), static_cast<int32_t>(lutItem(3, kRec1886).size()));
    EXPECT_EQ(be32At(stored), 0x01020304u);
    EXPECT_EQ(kelmmxf_get_clip_metadata_size(h, KELMMXF_MD_CLIP_HEADER), 4096);
    Bytes copy(10);
    // Copies only the 10 requested bytes but still returns the full stored size, 300.
    EXPECT_EQ(kelmmxf_get_clip_metadata(h, KELMMXF_MD_LUT_DESIGN_DATA, 10, copy.data()), 300);
    EXPECT_EQ(copy, Bytes(design.begin(), design.begin() + 10));
    // In this clip type 12 is refused by the ref getter and type 9 by the size getter.
    EXPECT_EQ(kelmmxf_get_clip_metadata_ref(h, 12, &stored), KELMMXF_BAD_PARAM);
    EXPECT_EQ(kelmmxf_get_clip_metadata_size(h, 9), KELMMXF_BAD_PARAM);
}

TEST(KelmmxfMaker, ClipHeaderSizes) {
    // 3000 is below the expected 4096-byte clip header and 5000 above it.
    for (size_t n : {size_t{3000}, size_t{5000}}) {
        SCOPED_TRACE(n);
        MxfLogCapture log;
        const Clip clip(withMaker({{0, {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, headerItem(n)}}}}));
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        Bytes block(4096);
        const int32_t rc = kelmmxf_get_clip_kelm_4k_header(clip.h(), block.data());
        if (n == 3000) {
            ASSERT_EQ(rc, 0);
            EXPECT_TRUE(log.contains("kelmmxf_read_kelm_4k_header: metadata block smaller (3000) than expected (4096))", 2));
            EXPECT_EQ(Bytes(block.begin(), block.begin() + 3000), headerItem(3000));
            // The 1096 bytes past a short header are filled with 0xFF, not left as the caller's
            // zeros.
            EXPECT_EQ(Bytes(block.begin() + 3000, block.end()), Bytes(1096, 0xFF));
        } else {
            EXPECT_EQ(rc, KELMMXF_NOT_AVAILABLE);
            EXPECT_TRUE(log.contains("kelmmxf_read_kelm_4k_header: metadata block is too big (5000 > 4096)"));
            // The whole older-layout read fails too, not just the header getter.
            EXPECT_EQ(kelmmxf_read_kelm_metadata(clip.h()), KELMMXF_NOT_AVAILABLE);
            // Without open flag 4 the clip does not open.
            const Clip strict(withMaker({{0, {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, headerItem(n)}}}}), 0);
            EXPECT_EQ(strict.h(), nullptr);
            EXPECT_EQ(strict.status, KELMMXF_NOT_AVAILABLE);
        }
    }
}

// Generation 1 holds only a new LUT 2. That LUT wins, while LUT 0 and the look file name still
// come from generation 0, so each item is taken from the newest generation that holds it.
TEST(KelmmxfMaker, NewestGenerationHoldingEachItem) {
    const Bytes older = lutItem(2, "com.apple.proapps.colorspace.older");
    const Bytes newer = lutItem(2, "com.apple.proapps.colorspace.newer");
    const Clip clip(withMaker({{0,
                                {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, headerItem(4096)},
                                 lut(2, older),
                                 lut(0, lutItem(2, "com.apple.proapps.colorspace.zero")),
                                 {KELMMXF_UL_KELM_LOOK_FILE_INFORMATION, lookInfoItem("old.look", "")}}},
                               {1, {lut(2, newer)}}},
                              2));
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    kelmmxf_lut3d_head head{};
    const kelmmxf_lut_chunk* chunk = nullptr;
    ASSERT_EQ(kelmmxf_get_clip_lut(clip.h(), 2, &chunk, &head), 0);
    // color_space is the text after its 29-character prefix, here "newer" from generation 1.
    EXPECT_STREQ(head.color_space, "newer");
    EXPECT_STREQ(head.lut_file_name, "old.look");
    ASSERT_EQ(kelmmxf_get_clip_lut(clip.h(), 0, &chunk, &head), 0);
    EXPECT_STREQ(head.color_space, "zero");
    Bytes block(4096);
    EXPECT_EQ(kelmmxf_get_clip_kelm_4k_header(clip.h(), block.data()), 0);
    MxfLogCapture log;
    // Index 1 is in range but stored in no generation, so the answer is NOT_AVAILABLE; index 4 is
    // refused as a parameter.
    EXPECT_EQ(kelmmxf_get_clip_lut(clip.h(), 1, &chunk, nullptr), KELMMXF_NOT_AVAILABLE);
    EXPECT_TRUE(log.contains("kelmmxf_get_clip_lut: no LUT data for 1 available", 2));
    EXPECT_EQ(kelmmxf_get_clip_lut(clip.h(), 4, &chunk, nullptr), KELMMXF_BAD_PARAM);
    EXPECT_TRUE(log.contains("kelmmxf_get_clip_lut: called with invalid key 4"));
    const uint8_t* stored = nullptr;
    // No generation holds video parameters.
    EXPECT_EQ(kelmmxf_get_clip_metadata_ref(clip.h(), KELMMXF_MD_VIDEO_PARAMS, &stored), KELMMXF_NOT_AVAILABLE);
}

TEST(KelmmxfMaker, LutAtomHead) {
    const std::string exactPrefix = "com.apple.proapps.colorspace.";
    // 29 + 64 = 93 characters, one past the 92 the case name names.
    const std::string tooLong = exactPrefix + std::string(64, 'x');
    // Each case gives the LUT text, whether video parameters and look information are present, and
    // the colour space, file name and design size the head should report.
    const struct {
        const char* name;
        std::string text;
        bool videoParams;
        std::string lookName;
        uint16_t nameLength;
        std::string colorSpace;
        std::string fileName;
        uint32_t designSize;
    } cases[] = {
        {"rec1886", kRec1886, true, "night.look", 0xFFFF, "rec1886", "night.look", 140},
        {"prefix only", exactPrefix, false, "", 0xFFFF, "", "", 64},
        {"text above 92", tooLong, false, "n", 0xFFFF, "", "n", 64},
        {"name length 70", kRec1886, false, std::string(64, 'a'), 70, "rec1886", std::string(63, 'a'), 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LayoutItem> items = {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, headerItem(4096)},
                                         lut(1, lutItem(3, c.text))};
        if (c.videoParams) items.push_back({KELMMXF_UL_KELM_LOOK_VIDEO_PARAMETERS_V2, videoParamsItem("v")});
        if (!c.lookName.empty())
            items.push_back({KELMMXF_UL_KELM_LOOK_FILE_INFORMATION, lookInfoItem(c.lookName, "note!", c.nameLength)});
        const Clip clip(withMaker({{0, items}}));
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        MxfLogCapture log;
        kelmmxf_lut3d_head head{};
        // Filling the head with 0x5A shows which fields the getter writes and which keep the fill.
        std::memset(&head, 0x5A, sizeof head);
        const kelmmxf_lut_chunk* chunk = nullptr;
        ASSERT_EQ(kelmmxf_get_clip_lut(clip.h(), 1, &chunk, &head), 0);
        EXPECT_EQ(std::memcmp(head.magic, "KRFLUT3D", 8), 0);
        EXPECT_EQ(head.version, 1u);
        EXPECT_EQ(head.revision, 0u);
        EXPECT_EQ(head.size, 192u);
        EXPECT_EQ(head.md5[0], 0x5A);  // left for the caller
        // A prefix with nothing after it and a text above 92 characters both give an empty colour
        // space.
        EXPECT_EQ(std::string(head.color_space), c.colorSpace);
        // A stated name length of 70 is logged and the file name is cut to 63 characters.
        EXPECT_EQ(std::string(head.lut_file_name), c.fileName);
        EXPECT_EQ(head.lut_block_offset, 0xFFFFFFFFu);
        EXPECT_EQ(head.lut_block_size, 176u);  // 27 x 6 rounded to 164, plus 12
        EXPECT_EQ(head.design_data_size, c.designSize);
        // 5 is the length of "note!"; with no look information the note size is 0xFFFFFFFF.
        EXPECT_EQ(head.note_size, c.lookName.empty() ? 0xFFFFFFFFu : 5u);
        EXPECT_EQ(log.contains("kelmmxf_get_clip_lut: look file name length too long (70)", 2), c.nameLength == 70);
    }
}

TEST(KelmmxfMaker, LutHeaderSize) {
    // Head size is 28 + text length rounded up to 4: 28 + 35 = 63 gives 64, and 28 + 63 = 91 gives
    // 92.
    for (const auto& [length, size] : {std::pair{0u, 28u}, {35u, 64u}, {63u, 92u}}) {
        kelmmxf_lut_chunk chunk{};
        chunk.text_length = static_cast<uint16_t>(length);
        EXPECT_EQ(kelmmxf_lut_header_size(&chunk), size);
    }
    EXPECT_EQ(kelmmxf_lut_header_size(nullptr), 0u);
}

// Each case holds one item whose stated fields run past its end: 2 missing entry bytes, a 20-byte
// head below 28, video text of 40, a note of 50.
TEST(KelmmxfMaker, ItemsShorterThanTheirFieldsAreRefused) {
    const struct {
        const char* name;
        LayoutItem item;
        int32_t metadataType;
    } cases[] = {
        {"LUT without its last entry", lut(0, lutItem(3, kRec1886, 1)), KELMMXF_MD_LUT0},
        {"LUT head cut", lut(0, Bytes(20, 0)), KELMMXF_MD_LUT0},
        {"video text past the item", {KELMMXF_UL_KELM_LOOK_VIDEO_PARAMETERS_V2, videoParamsItem("abc", 40)},
         KELMMXF_MD_VIDEO_PARAMS},
        {"look note past the item",
         {KELMMXF_UL_KELM_LOOK_FILE_INFORMATION, lookInfoItem("a", "note", 0xFFFF, 50)}, KELMMXF_MD_LOOK_FILE_INFO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Clip clip(withMaker({{0,
                                    {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, headerItem(4096)},
                                     c.item,
                                     {KELMMXF_UL_KELM_LOOK_LUT_DESIGN_DATA, Bytes(64, 1)}}}}));
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        const uint8_t* stored = nullptr;
        // Only the damaged item is refused; the design data (64) and clip header (4096) beside it
        // still read.
        EXPECT_EQ(kelmmxf_get_clip_metadata_ref(clip.h(), c.metadataType, &stored), KELMMXF_NOT_AVAILABLE);
        EXPECT_EQ(kelmmxf_get_clip_metadata_size(clip.h(), KELMMXF_MD_LUT_DESIGN_DATA), 64);
        EXPECT_EQ(kelmmxf_get_clip_metadata_size(clip.h(), KELMMXF_MD_CLIP_HEADER), 4096);
    }
}

TEST(KelmmxfMaker, GettersWithoutClipHeader) {
    // Every getter reads the older layout again and answers its code; nothing leaks.
    const Clip clip(withMaker({{0, {lut(0, lutItem(2, kRec1886))}}}));
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    for (int i = 0; i < 3; ++i) {
        const kelmmxf_lut_chunk* chunk = nullptr;
        EXPECT_EQ(kelmmxf_get_clip_lut(clip.h(), 0, &chunk, nullptr), KELMMXF_NOT_AVAILABLE);
        const kelmmxf_look_file_info* info = nullptr;
        EXPECT_EQ(kelmmxf_get_clip_look_information(clip.h(), &info), KELMMXF_NOT_AVAILABLE);
    }
    // A null destination buffer is refused before any read.
    EXPECT_EQ(kelmmxf_get_clip_kelm_4k_header(clip.h(), nullptr), KELMMXF_BAD_PARAM);
}

TEST(KelmmxfMaker, NewerLayoutSets) {
    LayoutOptions o;
    o.frames = 2;
    o.picture = fixtures::LayoutPicture::KelmRaw;
    // Selects the newer descriptive-metadata layout; the clip sets and per-track sets are placed
    // through basedSets and trackItems.
    o.dmScheme = true;
    o.basedSets = {{0,
                    {{KELMMXF_UL_RDD_18_CAMERA_UNIT_METADATA_SET, Bytes(30, 0x09)},
                     {KELMMXF_UL_RDD_18_LENS_UNIT_METADATA_SET, Bytes(20, 0x0A)},
                     {KELMMXF_UL_USER_DEFINED_ACQUISITION_METADATA_SET, Bytes(40, 0x0B)}}}};
    o.trackItems = {{KELMMXF_UL_RDD_18_CAMERA_UNIT_METADATA_SET, Bytes(13, 0x0D)},
                    {KELMMXF_UL_RDD_18_LENS_UNIT_METADATA_SET, Bytes(14, 0x0E)},
                    {KELMMXF_UL_USER_DEFINED_ACQUISITION_METADATA_SET, Bytes(15, 0x0F)}};
    const Clip clip(o, 0);
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    // The clip reports metadata scheme 2 for this layout.
    EXPECT_EQ(clip.h()->metadata_scheme, 2u);
    // Clip metadata types 9, 10 and 11 map to the camera unit, lens unit and user-defined
    // acquisition sets.
    for (const auto& [type, length, fill] : {std::tuple{9, 30, 0x09}, {10, 20, 0x0A}, {11, 40, 0x0B}}) {
        const uint8_t* value = nullptr;
        ASSERT_EQ(kelmmxf_get_clip_metadata_ref(clip.h(), type, &value), length);
        EXPECT_EQ(Bytes(value, value + length), Bytes(length, static_cast<uint8_t>(fill)));
    }
    // The fill bytes 0x0D to 0x0F equal the lengths 13 to 15, so value[0] checks both the set
    // chosen and its start.
    for (const auto& [type, length] : {std::pair{13, 13}, {14, 14}, {15, 15}}) {
        const uint8_t* value = nullptr;
        ASSERT_EQ(kelmmxf_get_track_metadata_ref(clip.h(), type, 0, &value), length);
        EXPECT_EQ(value[0], length);
        // Track 1 exists but holds no set, while track 2 is out of range.
        EXPECT_EQ(kelmmxf_get_track_metadata_ref(clip.h(), type, 1, &value), KELMMXF_NOT_AVAILABLE);
        EXPECT_EQ(kelmmxf_get_track_metadata_ref(clip.h(), type, 2, &value), KELMMXF_OUT_OF_RANGE);
    }
    const uint8_t* value = nullptr;
    EXPECT_EQ(kelmmxf_get_track_metadata_ref(clip.h(), 12, 0, &value), KELMMXF_BAD_PARAM);
    // The older-layout getters answer through their lazy read.
    const kelmmxf_lut_chunk* chunk = nullptr;
    // The LUT getter still answers in this layout, with NOT_AVAILABLE.
    EXPECT_EQ(kelmmxf_get_clip_lut(clip.h(), 0, &chunk, nullptr), KELMMXF_NOT_AVAILABLE);

    // Without the track set the newer read is incomplete.
    o.trackItems.clear();
    // With the default flags this clip still opens; only the explicit newer read reports the
    // missing track sets.
    const Clip noTrack(o);
    ASSERT_NE(noTrack.h(), nullptr) << noTrack.status;
    EXPECT_EQ(kelmmxf_read_kelm_metadata_new(noTrack.h()), KELMMXF_NOT_AVAILABLE);
}

TEST(KelmmxfMaker, ExternalReferenceByIdentifier) {
    const Clip clip(withMaker({{0, {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, headerItem(4096)}}}}, 2));
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    kelmmxf_file_t* h = clip.h();
    // The Preface, found by the first 16 bytes of its value.
    kelmmxf_data_range range = h->header_md_range;
    kelmmxf_data_range preface{};
    uint8_t ber = 0;
    ASSERT_EQ(kelmmxf_find_section_with_len(h, &preface, &ber, &range, KELMMXF_UL_PREFACE_SET), 0);
    const uint8_t* value = nullptr;
    // The Preface's own first 16 bytes serve as its identifier, so the lookup returns the same
    // start and length the section search found.
    EXPECT_EQ(kelmmxf_get_extref_metadata_ref(h, KELMMXF_UL_PREFACE_SET, preface.start, &value),
              static_cast<int32_t>(preface.length));
    EXPECT_EQ(value, preface.start);
    const Bytes other(16, 0xAB);
    // An identifier matching no set of the named type gives NOT_AVAILABLE, and a null UL is
    // refused.
    EXPECT_EQ(kelmmxf_get_extref_metadata_ref(h, KELMMXF_UL_IDENTIFICATION_SET, other.data(), &value),
              KELMMXF_NOT_AVAILABLE);
    EXPECT_EQ(kelmmxf_get_extref_metadata_ref(h, nullptr, other.data(), &value), KELMMXF_BAD_PARAM);
}

TEST(KelmmxfMd5, MatchesMd5sum) {
    const struct {
        size_t length;
        const char* digest;
    } cases[] = {
        {0, "d41d8cd98f00b204e9800998ecf8427e"},    {55, "c9e512626618c9980ef21a96597af94c"},
        {56, "ecde7caa08e9f5657c863df107cac60a"},   {63, "2f0301069e1c40af7f6c8f843b1b13f2"},
        {64, "b6bf87c24b1bc334e2541387a92b981b"},   {1000, "2b1e78d5765de9e10495a01412a1cf22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes input(c.length);
        // Byte i is (i * 31 + 7) mod 256.
        for (size_t i = 0; i < c.length; ++i) input[i] = static_cast<uint8_t>(i * 31 + 7);
        // In two pieces, the first ending inside a block.
        kelmmxf_md5_context context;
        kelmmxf_md5_init(&context);
        // For 1000 the split is 333 = 5 x 64 + 13, so 13 bytes stay buffered across the two
        // updates.
        const size_t split = c.length / 3;
        kelmmxf_md5_update(&context, input.data(), split);
        kelmmxf_md5_update(&context, input.data() + split, c.length - split);
        EXPECT_EQ(context.count, c.length);
        // After the updates, waiting holds length % 64 bytes, e.g. 1000 % 64 = 40.
        EXPECT_EQ(context.waiting, c.length % 64);
        uint8_t digest[16];
        kelmmxf_md5_final(&context, digest);
        char text[33];
        // Two lowercase hex digits per byte; snprintf with size 3 also writes the terminator, so
        // text ends at index 32.
        for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
        EXPECT_STREQ(text, c.digest);
    }
}

}  // namespace

namespace {

// A dynamic block whose fields are recognisable by frame.
Bytes dynamicBlock(uint64_t frame, uint16_t encoderFocal = 0xFFFF) {
    // 256 bytes, zero except the tagged fields. Most values add the frame number to a distinct
    // base, so a field from the wrong offset or frame is caught.
    Bytes b(256, 0);
    auto put = [&](size_t at, uint64_t v, int w) {
        const Bytes x = be(v, w);
        std::copy(x.begin(), x.end(), b.begin() + static_cast<long>(at));
    };
    put(0, 0xA1B2C3D4, 4);
    put(80, 1000 + frame, 4);
    put(164, 2000 + frame, 4);
    put(168, 3000 + frame, 4);
    put(172, 4000 + frame, 4);
    // Three 2-byte encoder values at 176, 180 and 184; only the middle one varies, through
    // encoderFocal.
    put(176, 0xFFFF, 2);
    put(180, encoderFocal, 2);
    put(184, 0xFFFF, 2);
    b[188] = 7;
    b[189] = static_cast<uint8_t>(frame);
    put(224, 5000 + frame, 4);
    put(228, 6000 + frame, 4);
    put(232, 7000 + frame, 4);
    put(236, 8000 + frame, 4);
    return b;
}

// Reads the fields written into the 4096-byte frame header as little-endian.
uint32_t le32At(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24); }

// Clip header: Project FPS 25000 at 420, encoder values 0x1111 at 952, 956, 960.
Bytes frameClipHeader() {
    Bytes h(4096, 0x5C);
    const uint32_t fps = 25000;
    std::memcpy(h.data() + 420, &fps, 4);
    // 25 at offset 432, next to the frame rate 25000 at 420; both are copied in host order.
    const uint32_t tb = 25;
    std::memcpy(h.data() + 432, &tb, 4);
    // Bytes 952, 953, 956, 957, 960 and 961 become 0x11, so each encoder value reads 0x1111 and
    // the bytes between keep 0x5C.
    for (size_t at : {952, 956, 960}) h[at] = h[at + 1] = 0x11;
    return h;
}

}  // namespace

TEST(KelmmxfDynamic, FrameHeaderFromClipHeaderAndBlock) {
    LayoutOptions o = withMaker({{0, {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, frameClipHeader()}}}});
    o.frames = 4;
    o.pictureMetadataValue = [](uint64_t f) {
        // A first entry without lens unit set, then the block (frame 2 changes one encoder value).
        Bytes v = {0x88, 0x00, 0x04, 1, 2, 3, 4};
        add(v, fixtures::layoutDynamicEntry(dynamicBlock(f, f == 2 ? 0x0123 : 0xFFFF)));
        return v;
    };
    const Clip clip(o, KELMMXF_OPEN_OTHER_ESSENCE | KELMMXF_OPEN_FRAME_CHECKS);
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    for (uint64_t f = 0; f < o.frames; ++f) {
        SCOPED_TRACE(f);
        Bytes header(4096);
        ASSERT_EQ(kelmmxf_get_frame_kelm_metadata(clip.h(), f, header.data()), 0);
        const uint8_t* h = header.data();
        // Block offsets land at new places: 232 and 236 at 100 and 108, 0 at 312, 80 at 396, 164
        // to 172 at 888 to 900, 188 and 189 at 988 and 989, and 224 and 228 at 1116 and 1120.
        EXPECT_EQ(le32At(h + 100), 7000 + f);
        EXPECT_EQ(le32At(h + 108), 8000 + f);
        EXPECT_EQ(le32At(h + 308), 1u);
        EXPECT_EQ(Bytes(h + 312, h + 316), (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));
        EXPECT_EQ(le32At(h + 396), 1000 + f);
        EXPECT_EQ(le32At(h + 888), 2000 + f);
        EXPECT_EQ(le32At(h + 892), 3000 + f);
        EXPECT_EQ(le32At(h + 900), 4000 + f);
        // In frame 2 all three encoder values come from the block: 0xFFFF, 0x0123 stored as 23 01,
        // 0xFFFF. In the other frames the block holds only 0xFFFF and the clip header's 0x1111
        // stays.
        if (f == 2) {
            EXPECT_EQ(Bytes(h + 952, h + 962), (Bytes{0xFF, 0xFF, 0x5C, 0x5C, 0x23, 0x01, 0x5C, 0x5C, 0xFF, 0xFF}));
        } else {
            EXPECT_EQ(Bytes(h + 952, h + 962), (Bytes{0x11, 0x11, 0x5C, 0x5C, 0x11, 0x11, 0x5C, 0x5C, 0x11, 0x11}));
        }
        EXPECT_EQ(h[988], 7);
        EXPECT_EQ(h[989], f);
        EXPECT_EQ(le32At(h + 1116), 5000 + f);
        EXPECT_EQ(le32At(h + 1120), 6000 + f);
        // Start timecode 01:00:00:00 at 25 fps.
        EXPECT_EQ(le32At(h + 428), 90000 + f);
        EXPECT_EQ(le32At(h + 424), 0x01000000u + f);
        EXPECT_EQ(h[2000], 0x5C);  // other bytes keep the clip header's
        // The package in memory gives the same block.
        uint64_t package = 0;
        // Reads the block straight from the content package at its file offset in the memory
        // source; it must match what was written.
        ASSERT_EQ(kelmmxf_get_cp_offset(clip.h(), f, &package), 0);
        kelmmxf_media_buffer buffer{};
        buffer.data = clip.source->bytes().data() + package;
        Bytes block(256);
        ASSERT_EQ(kelmmxf_get_cp_dyn_metadata(clip.h(), &buffer, block.data()), 0);
        EXPECT_EQ(block, dynamicBlock(f, f == 2 ? 0x0123 : 0xFFFF));
    }
    kelmmxf_media_buffer unmapped{};
    Bytes block(256);
    // A buffer with no data is refused as invalid data.
    EXPECT_EQ(kelmmxf_get_cp_dyn_metadata(clip.h(), &unmapped, block.data()), KELMMXF_INVALID_DATA);
}

TEST(KelmmxfDynamic, DamagedPictureMetadataSets) {
    Bytes lensWithoutBlock = {0x88};
    const Bytes emptyLens = klv::pack(fixtures::layoutKey(KELMMXF_UL_RDD_18_LENS_UNIT_METADATA_SET), {0x83, 0x00, 0x00, 0x00});
    // A 0x88 entry with a 2-byte length that holds a lens unit set whose value is only a 0x83 tag
    // of length zero.
    add(lensWithoutBlock, be(emptyLens.size(), 2));
    add(lensWithoutBlock, emptyLens);
    Bytes longEntry = fixtures::layoutDynamicEntry(dynamicBlock(0));
    // Raising the entry's length by 10 makes it claim bytes past the end of the set.
    longEntry[2] = static_cast<uint8_t>(longEntry[2] + 10);  // runs past the set
    const struct {
        const char* name;
        Bytes value;
        int32_t code;
        const char* message;
    } cases[] = {
        {"tag 0x83", {0x83, 0x00, 0x01, 0x00}, KELMMXF_INVALID_DATA, "parse error in picture metadata set"},
        {"no lens unit set", {0x88, 0x00, 0x02, 0x01, 0x02}, KELMMXF_NOT_FOUND, nullptr},
        {"lens unit set without block", lensWithoutBlock, KELMMXF_NOT_FOUND, nullptr},
        {"255-byte block", fixtures::layoutDynamicEntry(Bytes(255, 1)), KELMMXF_INVALID_DATA,
         "kelmmxf_dyn_metadata: dynamic metadata block has wrong size 255"},
        {"entry past the set", longEntry, KELMMXF_INVALID_DATA, "parse error in picture metadata set"},
        {"head cut", {0x88, 0x00}, KELMMXF_INVALID_DATA, "parse error in picture metadata set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutOptions o = withMaker({{0, {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, frameClipHeader()}}}});
        // Every frame gets the same damaged value; o and c both live only within this iteration.
        o.pictureMetadataValue = [&](uint64_t) { return c.value; };
        const Clip clip(o);
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        MxfLogCapture log;
        Bytes header(4096);
        // Parse errors give INVALID_DATA, while a missing lens set or block gives NOT_FOUND with
        // no message checked.
        EXPECT_EQ(kelmmxf_get_frame_kelm_metadata(clip.h(), 0, header.data()), c.code);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message));
        }
    }
    // Without a system item there is no block.
    LayoutOptions bare = withMaker({{0, {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, frameClipHeader()}}}});
    // With neither a system item nor sound, the frame has no picture metadata to read.
    bare.systemItem = false;
    bare.sound = false;
    const Clip clip(bare);
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    Bytes block(256);
    EXPECT_EQ(kelmmxf_get_frame_dyn_metadata(clip.h(), 0, block.data()), KELMMXF_NOT_FOUND);
    EXPECT_EQ(kelmmxf_overlay_dynamic_metadata(nullptr, block.data()), KELMMXF_BAD_PARAM);
}

TEST(KelmmxfDynamic, RddSetsOfTheDataItem) {
    LayoutOptions o;
    o.frames = 3;
    o.dataItem = true;
    // Three KLV sets in the data item; the lens set grows by one byte per frame, so each frame's
    // own record is shown to be read.
    o.dataValue = [](uint64_t f) {
        Bytes v = klv::pack(fixtures::layoutKey(KELMMXF_UL_RDD_18_CAMERA_UNIT_METADATA_SET), Bytes(10, 0x20));
        add(v, klv::pack(fixtures::layoutKey(KELMMXF_UL_RDD_18_LENS_UNIT_METADATA_SET), Bytes(12 + f, 0x21)));
        add(v, klv::pack(fixtures::layoutKey(KELMMXF_UL_USER_DEFINED_ACQUISITION_METADATA_SET), Bytes(14, 0x22)));
        return v;
    };
    const Clip clip(o);
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    for (uint64_t f = 0; f < o.frames; ++f) {
        SCOPED_TRACE(f);
        uint64_t package = 0;
        uint32_t length = 0;
        ASSERT_EQ(kelmmxf_get_cp_offset(clip.h(), f, &package), 0);
        ASSERT_EQ(kelmmxf_get_cp_length(clip.h(), f, &length), 0);
        kelmmxf_cp_record record{};
        record.package.data = clip.source->bytes().data() + package;
        // Fills the record with the package in memory and its length before kelmmxf_get_cp_data
        // completes it.
        record.total_length = length;
        ASSERT_EQ(kelmmxf_get_cp_data(clip.h(), f, &record), 0);
        const uint8_t* value = nullptr;
        // Types 20, 21 and 22 give the camera, lens and user-defined sets of the data item.
        EXPECT_EQ(kelmmxf_dynmeta_ref_from_cp(clip.h(), &record, 20, &value), 10);
        EXPECT_EQ(value[0], 0x20);
        EXPECT_EQ(kelmmxf_dynmeta_ref_from_cp(clip.h(), &record, 21, &value), static_cast<int32_t>(12 + f));
        EXPECT_EQ(value[0], 0x21);
        EXPECT_EQ(kelmmxf_dynmeta_ref_from_cp(clip.h(), &record, 22, &value), 14);
        MxfLogCapture log;
        // With a data item, type 18 does not match the clip's dmds 1 and is refused with a logged
        // message.
        EXPECT_EQ(kelmmxf_dynmeta_ref_from_cp(clip.h(), &record, 18, &value), KELMMXF_BAD_PARAM);
        EXPECT_TRUE(log.contains("kelmmxf_dynmeta_ref_from_cp: dmds 1 and type 18 do not match"));
        kelmmxf_cp_record small = record;
        // A data item size of 19 is smaller than the three sets, so the search reports invalid
        // data.
        small.data_item_size = 19;
        EXPECT_EQ(kelmmxf_dynmeta_ref_from_cp(clip.h(), &small, 20, &value), KELMMXF_INVALID_DATA);
    }
    // Without a data item, the frame item types are not read.
    LayoutOptions plain;
    plain.frames = 1;
    const Clip without(plain);
    ASSERT_NE(without.h(), nullptr) << without.status;
    MxfLogCapture log;
    kelmmxf_cp_record record{};
    const uint8_t* value = nullptr;
    // A clip without a data item has dmds 0, and every type is refused for it.
    EXPECT_EQ(kelmmxf_dynmeta_ref_from_cp(without.h(), &record, 18, &value), KELMMXF_BAD_PARAM);
    EXPECT_TRUE(log.contains("kelmmxf_dynmeta_ref_from_cp: not yet implemented for dmds 0"));
}

TEST(KelmmxfMaker, StaticModeLutReserve) {
    // A 40-character text and N = 33 fill the LUT reserve (68 + 215622 bytes); N = 34 does not.
    const std::string text = "com.apple.proapps.colorspace.abcdefghijk";
    ASSERT_EQ(text.size(), 40u);
    // Static mode must be set up before the clip opens; the clip then takes a static slot, and
    // kelmmxf_static_deinit ends the test.
    ASSERT_EQ(kelmmxf_static_init(1, 240), 0);
    for (uint16_t n : {uint16_t{33}, uint16_t{34}}) {
        SCOPED_TRACE(n);
        MxfLogCapture log;
        const Clip clip(withMaker({{0,
                                    {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, headerItem(4096)},
                                     lut(0, lutItem(n, text))}}}));
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        EXPECT_NE(clip.h()->static_slot, 0);
        const kelmmxf_lut_chunk* chunk = nullptr;
        if (n == 33) {
            ASSERT_EQ(kelmmxf_get_clip_lut(clip.h(), 0, &chunk, nullptr), 0);
            EXPECT_EQ(chunk->mesh_size, 33u);
        } else {
            EXPECT_EQ(kelmmxf_get_clip_lut(clip.h(), 0, &chunk, nullptr), KELMMXF_NOT_AVAILABLE);
            // For N = 34: 34^3 = 39304 entries x 3 x 2 bytes = 235824, plus the 68-byte head gives
            // 235892, above the 215720 reserved.
            EXPECT_TRUE(log.contains("kelmmxf_read_kelm_lut_data: reserved size for 3D LUT too small, 235892 > 215720"));
        }
    }
    kelmmxf_static_deinit();
}
