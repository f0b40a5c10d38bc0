// Opening small OP1a layouts: partitions and the RIP, header metadata and generations,
// descriptors, the index and the frame lookups, each case changing one thing.
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read.h"
#include "testing/mxf/klv_builder.h"
#include "testing/mxf/mxf_memory_source.h"
#include "testing/mxf_layouts/mxf_layouts.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace kelmmxf_open_test {

using fixtures::IndexAt;
using fixtures::LayoutClip;
using fixtures::LayoutItem;
using fixtures::LayoutOptions;
using fixtures::LayoutPicture;
using fixtures::MxfLogCapture;
using fixtures::MxfMemorySource;

// Deleter for Handle: when a Handle goes out of scope it passes its pointer to kelmmxf_close, and
// std::unique_ptr never calls a deleter for a null pointer, so a failed open closes nothing.
struct Closer {
    void operator()(kelmmxf_file_t* h) const { kelmmxf_close(h); }
};
using Handle = std::unique_ptr<kelmmxf_file_t, Closer>;

// Bundles an open's result. Members are destroyed in reverse order, so the handle is closed before
// the memory source it read through is destroyed.
struct Opened {
    std::unique_ptr<MxfMemorySource> source;
    Handle handle;
    // Holds -100 unless kelmmxf_open_read writes a status through the pointer passed to it.
    int32_t status = -100;
};

// Opens a byte vector through an in-memory source. A maxChunk of 0 leaves the source's read size
// as it is; any other value caps each read at that many bytes. attributes is passed to the
// source's callbacks, and the tests pass false for the "file size unknown" cases.
Opened openBytes(std::vector<uint8_t> bytes, uint32_t flags = KELMMXF_OPEN_OTHER_ESSENCE, bool attributes = true,
                 uint64_t maxChunk = 0) {
    Opened o;
    o.source = std::make_unique<MxfMemorySource>(std::move(bytes));
    if (maxChunk != 0) o.source->setMaxChunk(maxChunk);
    kelmmxf_io_callbacks cb = o.source->callbacks(attributes);
    // On failure the handle is null and the open's status is the only result. The tests check the
    // handle with ASSERT_NE before using it.
    o.handle.reset(kelmmxf_open_read(&cb, flags, &o.status));
    return o;
}

// Builds the layout from the options and opens it with the file size reported, so every test sees
// the bytes that fixtures::buildLayout produced.
Opened openLayout(const LayoutOptions& options, uint32_t flags = KELMMXF_OPEN_OTHER_ESSENCE) {
    return openBytes(fixtures::buildLayout(options).bytes, flags);
}

// Entries are matched by pointer identity against the dictionary entry, so every item with that
// key is erased. A key that is absent leaves the list unchanged.
void removeItem(std::vector<LayoutItem>& items, const kelmmxf_ul_entry* entry) {
    items.erase(std::remove_if(items.begin(), items.end(), [&](const LayoutItem& i) { return i.entry == entry; }),
                items.end());
}
// Replacing an item removes every copy of the key and appends one new copy. The item therefore
// ends up exactly once, at the end of the list.
void setItem(std::vector<LayoutItem>& items, const kelmmxf_ul_entry* entry, std::vector<uint8_t> value) {
    removeItem(items, entry);
    items.push_back({entry, std::move(value)});
}

// Every frame's package, picture span and sound offset as the layout wrote them.
void expectFramesAsBuilt(kelmmxf_file_t* h, const LayoutClip& clip, bool sound) {
    // For each frame, compares the library's answers with the offsets the layout recorded. The
    // sound offset comes back relative to the package, so the package offset is added before
    // comparing it with the absolute sound offset.
    for (size_t f = 0; f < clip.packageOffsets.size(); ++f) {
        SCOPED_TRACE(f);
        uint64_t package = 0;
        // ASSERT_* inside a void helper returns only from this helper. The calling test keeps
        // running, so later expectations in it still execute.
        ASSERT_EQ(kelmmxf_get_cp_offset(h, f, &package), 0);
        EXPECT_EQ(package, clip.packageOffsets[f]);
        uint64_t offset = 0;
        uint64_t size = 0;
        ASSERT_EQ(kelmmxf_get_video_frame_span(h, f, &offset, &size), 0);
        EXPECT_EQ(offset, clip.pictureOffsets[f]);
        EXPECT_EQ(size, clip.pictureSizes[f]);
        if (sound) {
            uint64_t relative = 0;
            ASSERT_EQ(kelmmxf_get_audio_relative_offset(h, f, 0, &relative), 0);
            EXPECT_EQ(package + relative, clip.soundOffsets[f]);
        }
    }
}

// Each case changes one layout option or the read size. Every case must open with status 0, report
// the built frame count as its duration, place every frame as built, give the last package a
// length that ends at the footer, and refuse the first frame past the end.
TEST(KelmmxfLayoutOpen, IndexInEachPartitionAndReadsOfAnySize) {
    // A change of an empty lambda keeps the default layout. A maxChunk of 0 keeps reads unlimited.
    const struct {
        const char* name;
        std::function<void(LayoutOptions&)> change;
        uint64_t maxChunk;
    } cases[] = {
        {"footer index", [](LayoutOptions&) {}, 0},
        {"header index", [](LayoutOptions& o) { o.index = IndexAt::Header; }, 0},
        {"body index", [](LayoutOptions& o) { o.index = IndexAt::Body; }, 0},
        {"short reads", [](LayoutOptions&) {}, 1000},
        {"no system item delta shift", [](LayoutOptions& o) { o.imageStartOffset = 8; o.imageEndOffset = 5; }, 0},
        {"29.97 sound sequence", [](LayoutOptions& o) { o.ntscRate = true; }, 0},
        {"index duration 0 covers the clip", [](LayoutOptions& o) { o.indexDuration = 0; }, 0},
        {"KAG 512 with fills", [](LayoutOptions& o) { o.kag = 512; }, 0},
        {"run-in", [](LayoutOptions& o) { o.runIn = 3000; }, 0},
    };
    // Options are made fresh for each case, so one case's change never carries into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutOptions options;
        c.change(options);
        const LayoutClip clip = fixtures::buildLayout(options);
        // With maxChunk 1000 ("short reads") the source returns at most 1000 bytes per read, so
        // any structure longer than that reaches the parser in several reads.
        Opened o = openBytes(clip.bytes, KELMMXF_OPEN_OTHER_ESSENCE, true, c.maxChunk);
        ASSERT_NE(o.handle, nullptr) << o.status;
        EXPECT_EQ(o.status, 0);
        uint64_t duration = 0;
        ASSERT_EQ(kelmmxf_get_duration(o.handle.get(), &duration), 0);
        EXPECT_EQ(duration, options.frames);
        expectFramesAsBuilt(o.handle.get(), clip, true);
        uint32_t last = 0;
        // The last package has no next index entry to end it, so its length runs to the footer
        // partition and includes any fill before it. Example: a last package at byte X and a
        // footer at byte Y give a length of Y - X.
        ASSERT_EQ(kelmmxf_get_cp_length(o.handle.get(), options.frames - 1, &last), 0);
        EXPECT_EQ(last, clip.footerOffset - clip.packageOffsets.back());
        uint64_t beyond = 0;
        // Frame numbers run from 0 to frames - 1, so asking for frame number frames is one past
        // the end and must be refused.
        EXPECT_EQ(kelmmxf_get_cp_offset(o.handle.get(), options.frames, &beyond), KELMMXF_OUT_OF_RANGE);
        // Only the 29.97 case sets up a sound sample sequence. Per-frame sample counts vary there,
        // and the handle records a five-frame sequence whose smallest count is 1601, along with
        // its mask as stored.
        if (options.ntscRate) {
            EXPECT_EQ(o.handle->sample_sequence_least, 1601u);
            EXPECT_EQ(o.handle->sample_sequence_length, 5u);
            EXPECT_EQ(o.handle->sample_sequence_mask, 0x15u);
        }
    }
}

// With the default layout, the partition list holds exactly one entry, the body partition; the
// header partition is not part of it. Both partition statuses read as 4.
TEST(KelmmxfLayoutOpen, PartitionsAndRip) {
    LayoutOptions options;
    const LayoutClip clip = fixtures::buildLayout(options);
    Opened o = openBytes(clip.bytes);
    ASSERT_NE(o.handle, nullptr) << o.status;
    EXPECT_EQ(o.handle->partition_count, 1u);
    EXPECT_EQ(o.handle->partition_offsets[0], clip.bodyOffset);
    EXPECT_EQ(o.handle->footer_partition_offset, clip.footerOffset);
    EXPECT_EQ(o.handle->header_partition_status, 4u);
    EXPECT_EQ(o.handle->footer_partition_status, 4u);

    // Without the file size the last 12 bytes are read from the end.
    Opened noSize = openBytes(clip.bytes, KELMMXF_OPEN_OTHER_ESSENCE, false);
    // With no file size the open has to find the end by another route, and it still arrives at the
    // same footer offset as the sized open.
    ASSERT_NE(noSize.handle, nullptr) << noSize.status;
    EXPECT_EQ(noSize.handle->footer_partition_offset, clip.footerOffset);
}

// Each case combines a header partition status with whether the footer carries a metadata copy.
// The level-4 log message and the state flag must agree on which copy the open used, and the
// frames must still be found where they were built.
TEST(KelmmxfLayoutOpen, MetadataFromFooterOrHeader) {
    const struct {
        uint8_t headerStatus;
        bool footerMetadata;
        const char* message;
        bool fromFooter;
    } cases[] = {
        {2, true, "kelmmxf_read_init_header: using metadata from footer partition (stat 2/4)", true},
        {4, true, "kelmmxf_read_init_header: using metadata from footer partition (stat 4/4)", true},
        {2, false, "kelmmxf_read_init_header: using metadata from header partition (stat 2/4)", false},
    };
    for (const auto& c : cases) {
        LayoutOptions options;
        options.headerStatus = c.headerStatus;
        options.footerMetadata = c.footerMetadata;
        // The index goes in the footer only when the footer also carries metadata; otherwise it is
        // placed in the header.
        options.index = c.footerMetadata ? IndexAt::Footer : IndexAt::Header;
        const LayoutClip clip = fixtures::buildLayout(options);
        // Captures log output at level 4 while in scope. The "using metadata from" message is
        // expected at that level.
        MxfLogCapture capture(4);
        Opened o = openBytes(clip.bytes);
        ASSERT_NE(o.handle, nullptr) << o.status;
        EXPECT_TRUE(capture.contains(c.message, 4)) << c.message;
        EXPECT_EQ((o.handle->state_flags & KELMMXF_STATE_HEADER_FROM_FOOTER) != 0, c.fromFooter);
        expectFramesAsBuilt(o.handle.get(), clip, true);
    }
}

// The picture essence type follows the layout's picture, whichever order its label takes in the
// container label list. An MPEG clip without flag 4 is not supported, five labels are invalid, and
// label elements of 18 bytes instead of 16 are invalid.
TEST(KelmmxfLayoutOpen, EssenceContainerLabels) {
    const struct {
        const char* name;
        LayoutPicture picture;
        std::vector<std::vector<uint8_t>> labels;
        uint32_t labelLength;
        uint32_t flags;
        int32_t status;
        // The flags field is passed to the open as its flags word: 4 or 0 here.
        uint32_t type;
    } cases[] = {
        {"raw first, MPEG second", LayoutPicture::KelmRaw,
         {fixtures::layoutLabel(LayoutPicture::KelmRaw), fixtures::layoutLabel(LayoutPicture::Mpeg)}, 16, 4, 0,
         KELMMXF_ESSENCE_KELMRAW},
        {"MPEG first, raw second", LayoutPicture::Mpeg,
         {fixtures::layoutLabel(LayoutPicture::Mpeg), fixtures::layoutLabel(LayoutPicture::KelmRaw)}, 16, 4, 0,
         KELMMXF_ESSENCE_MPEG},
        {"MPEG without flag 4", LayoutPicture::Mpeg, {fixtures::layoutLabel(LayoutPicture::Mpeg)}, 16, 0,
         KELMMXF_NOT_SUPPORTED, 0},
        {"five labels", LayoutPicture::ProRes,
         std::vector<std::vector<uint8_t>>(5, fixtures::layoutLabel(LayoutPicture::ProRes)), 16, 4,
         KELMMXF_INVALID_DATA, 0},
        {"18-byte elements", LayoutPicture::ProRes, {fixtures::layoutLabel(LayoutPicture::ProRes)}, 18, 4,
         KELMMXF_INVALID_DATA, 0},
    };
    // Sound is turned off so the container label list holds only the picture labels each case
    // lists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutOptions options;
        options.picture = c.picture;
        options.sound = false;
        options.containerLabels = c.labels;
        options.labelElementLength = c.labelLength;
        Opened o = openLayout(options, c.flags);
        EXPECT_EQ(o.status, c.status);
        // The handle is examined only in the cases that open with status 0.
        if (c.status == 0) {
            ASSERT_NE(o.handle, nullptr);
            EXPECT_EQ(o.handle->picture_essence_type, c.type);
        }
    }
}

// With a KAG of 512, partition_pack_skip comes out as 512 whether or not fill follows the
// partition packs. The level-2 message that the value was guessed from the KAG appears only in the
// case without fill.
TEST(KelmmxfLayoutOpen, PartitionPackSkipWithAndWithoutFill) {
    for (bool fill : {true, false}) {
        LayoutOptions options;
        options.kag = 512;
        options.fillAfterPacks = fill;
        MxfLogCapture capture(2);
        Opened o = openLayout(options);
        ASSERT_NE(o.handle, nullptr) << o.status;
        EXPECT_EQ(o.handle->partition_pack_skip, 512u);
        EXPECT_EQ(capture.contains("kelmmxf_parse_metadata_partition_pack: guessing partition_pack_skip from KAG", 2), !fill);
    }
}

// Three generations with a DM scheme. The active generation is index 2, the last of indices 0 to
// 2, and metadata_scheme reads 2; the plain layout below reads 0 and index 0.
TEST(KelmmxfLayoutOpen, GenerationsAndDmScheme) {
    LayoutOptions options;
    options.generations = 3;
    options.dmScheme = true;
    Opened o = openLayout(options);
    ASSERT_NE(o.handle, nullptr) << o.status;
    EXPECT_EQ(o.handle->active_generation_index, 2);
    EXPECT_EQ(o.handle->metadata_scheme, 2u);
    uint32_t count = 0;
    ASSERT_EQ(kelmmxf_get_number_of_identifications(o.handle.get(), &count), 0);
    EXPECT_EQ(count, 3u);
    // Valid generation indices are 0 to 2, so 3 is refused and the active index stays as it was
    // until 1 is set on the next line.
    EXPECT_EQ(kelmmxf_set_active_generation_index(o.handle.get(), 3), KELMMXF_OUT_OF_RANGE);
    ASSERT_EQ(kelmmxf_set_active_generation_index(o.handle.get(), 1), 0);
    const uint8_t* uid = nullptr;
    kelmmxf_data_range identification{};
    // Looks up the UID of generation 1 and its identification range. The test checks only the
    // UID's last byte.
    ASSERT_EQ(kelmmxf_find_generation_uid_by_index(o.handle.get(), &uid, &identification, 1), 0);
    EXPECT_EQ(uid[15], 0x31);
    // An out-of-range index is refused even with a null identification output.
    EXPECT_EQ(kelmmxf_find_generation_uid_by_index(o.handle.get(), &uid, nullptr, 3), KELMMXF_OUT_OF_RANGE);
    // Sets without Generation UID are the answer of a generation search.
    kelmmxf_data_range set{};
    uint8_t ber = 0;
    // Searches the header metadata range for the Preface set under active generation 1. ber
    // receives the number of bytes in the found set's BER length, 4 here.
    ASSERT_EQ(kelmmxf_find_section_of_active_generation_with_len(o.handle.get(), &set, &ber, &o.handle->header_md_range,
                                                                 KELMMXF_UL_PREFACE_SET),
              0);
    EXPECT_EQ(ber, 4);
    Opened plain = openLayout(LayoutOptions{});
    ASSERT_NE(plain.handle, nullptr);
    EXPECT_EQ(plain.handle->metadata_scheme, 0u);
    EXPECT_EQ(plain.handle->active_generation_index, 0);
}

// Each case edits the picture descriptor's items before the layout is built and gives the expected
// open status, an optional log message, and the expected Bayer pattern value. An unreadable Bayer
// pattern falls back to a default (3) with a message, while a missing one, a 2-byte scanning
// direction, an unknown transfer label, a zero edit-rate denominator and a missing stored height
// all fail the open.
TEST(KelmmxfLayoutOpen, DescriptorValues) {
    const struct {
        const char* name;
        LayoutPicture picture;
        std::function<void(std::vector<LayoutItem>&)> edit;
        int32_t status;
        const char* message;
        // Expected pattern value: 2 for RGGB and 3 for the default used after an invalid pattern.
        uint32_t bayer;
    } cases[] = {
        {"raw with RGGB", LayoutPicture::KelmRaw, nullptr, 0, nullptr, 2},
        {"raw with RGBG", LayoutPicture::KelmRaw,
         [](std::vector<LayoutItem>& i) { setItem(i, KELMMXF_UL_KELMRAW_BAYER_PATTERN_DESCRIPTOR, {'R', 'G', 'B', 'G'}); },
         0, "kelmmxf_parse_picture_essence_descriptor: invalid bayer pattern value 0x52474247, using default", 3},
        {"raw without bayer pattern", LayoutPicture::KelmRaw,
         [](std::vector<LayoutItem>& i) { removeItem(i, KELMMXF_UL_KELMRAW_BAYER_PATTERN_DESCRIPTOR); },
         KELMMXF_NOT_FOUND, nullptr, 0},
        {"2-byte scanning direction", LayoutPicture::ProRes,
         [](std::vector<LayoutItem>& i) { setItem(i, KELMMXF_UL_SCANNINGDIRECTION, {0, 1}); }, KELMMXF_INVALID_DATA,
         "kelmmxf_parse_picture_essence_descriptor: invalid scanning direction descriptor tag", 0},
        {"ProRes with HLG", LayoutPicture::ProRes,
         [](std::vector<LayoutItem>& i) {
             setItem(i, KELMMXF_UL_PICTURE_ESSENCE_TRANSFER_CHARACTERISTIC,
                     fixtures::layoutKey(KELMMXF_UL_SMPTE_HGL_OETF_TRANSFER_CHARACTERISTIC));
         },
         KELMMXF_INVALID_DATA, "kelmmxf_parse_picture_essence_descriptor: unknown transfer characteristics label key", 0},
        {"edit rate 25/0", LayoutPicture::ProRes,
         [](std::vector<LayoutItem>& i) { setItem(i, KELMMXF_UL_FILE_DESCRIPTOR_SAMPLE_RATE, {0, 0, 0, 25, 0, 0, 0, 0}); },
         KELMMXF_INVALID_DATA, "kelmmxf_parse_picture_essence_descriptor: invalid edit rate 25/0", 0},
        {"no stored height", LayoutPicture::ProRes,
         [](std::vector<LayoutItem>& i) { removeItem(i, KELMMXF_UL_PICTURE_ESSENCE_STORED_HEIGHT); }, KELMMXF_NOT_FOUND,
         nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutOptions options;
        options.picture = c.picture;
        options.editPictureDescriptor = c.edit;
        // The messages are matched with contains() without a level argument.
        MxfLogCapture capture(2);
        Opened o = openLayout(options);
        EXPECT_EQ(o.status, c.status);
        if (c.message != nullptr) {
            EXPECT_TRUE(capture.contains(c.message)) << c.message;
        }
        // Failing opens may leave no handle, so only the successful cases query the Bayer pattern.
        if (c.status != 0) continue;
        ASSERT_NE(o.handle, nullptr);
        // Starts at 99, which no case expects, so the check fails unless the getter writes a
        // value.
        uint32_t bayer = 99;
        EXPECT_EQ(kelmmxf_get_video_bayer_pattern(o.handle.get(), &bayer), 0);
        EXPECT_EQ(bayer, c.bayer);
    }
}

// Opens a raw clip with flags 0, no sound and no component depth, then checks the values that
// absent descriptor items default to: 1920 by 1080 for sensor and display, zero offsets, depth and
// scanning direction, a 0/0 aspect ratio, and no picture coding label.
TEST(KelmmxfLayoutOpen, DescriptorDefaults) {
    LayoutOptions options;
    options.picture = LayoutPicture::KelmRaw;
    options.sound = false;
    options.editPictureDescriptor = [](std::vector<LayoutItem>& i) { removeItem(i, KELMMXF_UL_CDCI_COMPONENT_DEPTH); };
    // Without open flag 4 a clip needs the maker's clip header.
    options.makerSets = {{0, {{KELMMXF_UL_KELM_BINARY_METADATA_WRAPPING_KELMRAW_MXF, std::vector<uint8_t>(4096, 1)}}}};
    Opened o = openLayout(options, 0);
    ASSERT_NE(o.handle, nullptr) << o.status;
    kelmmxf_file_t* h = o.handle.get();
    uint32_t w = 0, hgt = 0;
    ASSERT_EQ(kelmmxf_get_video_sensor_res(h, &w, &hgt), 0);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(hgt, 1080u);
    ASSERT_EQ(kelmmxf_get_video_display_res(h, &w, &hgt), 0);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(hgt, 1080u);
    // All four outputs start at 9, so their sum comes to 0 only if each getter writes 0.
    uint32_t x = 9, y = 9, depth = 9, direction = 9;
    ASSERT_EQ(kelmmxf_get_video_display_offset(h, &x, &y), 0);
    // The component depth item was removed, yet the depth getter still succeeds and reports 0.
    ASSERT_EQ(kelmmxf_get_video_bit_depth(h, &depth), 0);
    ASSERT_EQ(kelmmxf_get_video_scanning_direction(h, &direction), 0);
    EXPECT_EQ(x + y + depth + direction, 0u);
    kelmmxf_edit_rate aspect{9, 9};
    ASSERT_EQ(kelmmxf_get_video_aspect_ratio(h, &aspect), 0);
    EXPECT_EQ(aspect.numerator + aspect.denominator, 0u);
    EXPECT_EQ(h->sound_present, 0u);
    // Starts non-null so that the null result shows the getter cleared the output. The other three
    // outputs are passed as null.
    const kelmmxf_ul_entry* coding = KELMMXF_UL_PREFACE_SET;
    ASSERT_EQ(kelmmxf_get_clip_picture_coding_labels(h, &coding, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(coding, nullptr);
    uint64_t timecode = 0;
    ASSERT_EQ(kelmmxf_get_start_timecode(h, &timecode), 0);
    // The start timecode and the UMID byte are compared with what the default layout writes.
    EXPECT_EQ(timecode, 90000u);
    uint8_t umid[32];
    ASSERT_EQ(kelmmxf_get_clip_umid(h, umid), 0);
    EXPECT_EQ(umid[12], 0x13);
}

// A quantization bits value of 0 in the sound descriptor makes the whole open fail with invalid
// data.
TEST(KelmmxfLayoutOpen, SoundDescriptorChecks) {
    LayoutOptions options;
    options.editSoundDescriptor = [](std::vector<LayoutItem>& i) {
        setItem(i, KELMMXF_UL_GENERIC_SOUND_ESSENCE_QUANTIZATION_BITS, {0, 0, 0, 0});
    };
    EXPECT_EQ(openLayout(options).status, KELMMXF_INVALID_DATA);
}

// Four index cases: a constant-size clip found without an entry array; too many delta entries; a
// clip with no stated length; and an element length changed behind the open's back.
TEST(KelmmxfLayoutOpen, IndexVariants) {
    // Constant package size: no entry array, frame n at the first package + n x edit unit size.
    LayoutOptions cbr;
    cbr.constantSize = true;
    cbr.index = IndexAt::Header;
    const LayoutClip clip = fixtures::buildLayout(cbr);
    Opened o = openBytes(clip.bytes);
    ASSERT_NE(o.handle, nullptr) << o.status;
    // With no entry array, every package offset comes from the first package plus f times the edit
    // unit size.
    for (size_t f = 0; f < clip.packageOffsets.size(); ++f) {
        uint64_t package = 0;
        ASSERT_EQ(kelmmxf_get_cp_offset(o.handle.get(), f, &package), 0);
        EXPECT_EQ(package, clip.packageOffsets[f]);
    }
    const uint8_t* entry = nullptr;
    EXPECT_EQ(kelmmxf_get_index_entry(o.handle.get(), 0, &entry), KELMMXF_NOT_AVAILABLE);
    uint64_t unit = 0;
    ASSERT_EQ(kelmmxf_edit_unit_size(o.handle.get(), &unit), 0);
    // The edit unit size equals the spacing of the first two packages, which is the step the
    // constant-size lookup uses.
    EXPECT_EQ(unit, clip.packageOffsets[1] - clip.packageOffsets[0]);

    // 14 delta entries do not fit.
    LayoutOptions deltas;
    // The default delta entries plus these 11 make the 14 of the comment above, so the default
    // layout carries 3.
    deltas.extraDeltaEntries = 11;
    EXPECT_EQ(openLayout(deltas).status, KELMMXF_NO_SPACE);

    // A clip without length opens with status 1; the duration is not available.
    LayoutOptions unfinished;
    unfinished.timecodeDuration = 0;
    Opened u = openLayout(unfinished);
    ASSERT_NE(u.handle, nullptr);
    EXPECT_EQ(u.status, KELMMXF_RECOVERY_NEEDED);
    // Starts at 7 to show that the refusing getter still writes 0 to its output.
    uint64_t duration = 7;
    EXPECT_EQ(kelmmxf_get_duration(u.handle.get(), &duration), KELMMXF_NOT_AVAILABLE);
    EXPECT_EQ(duration, 0u);

    // An element length that differs from the first segment's.
    Opened changed = openLayout(LayoutOptions{});
    ASSERT_NE(changed.handle, nullptr);
    // Overwrites the handle's stored entry length after the open, so it no longer matches the
    // segment the lookup reads.
    changed.handle->index_entry_length = 11;
    uint64_t package = 0;
    // Level-0 capture starts after the open, so it holds only the lookup's message.
    MxfLogCapture capture(0);
    EXPECT_EQ(kelmmxf_get_cp_offset_nocheck(changed.handle.get(), 1, &package), KELMMXF_INVALID_DATA);
    EXPECT_TRUE(capture.contains("kelmmxf_get_index_entry: can not handle index array element length 15!"));
}

// A duration that the timecode component states beyond the file is limited to the frames the
// file holds, in every layout; a clip the file holds whole keeps its duration.
// Ten frames in body partitions of two, each partition's index segment (in the footer, with
// a copy of the header metadata, so that the index is looked for there) stating an Index
// Duration of a million; the clip's timecode states five million.
void twoEntrySegmentsStatingAMillion(LayoutOptions& o) {
    o.framesPerPartition = 2;
    o.footerMetadata = true;
    o.indexDuration = 1000000;
    o.timecodeDuration = 5000000;
}

// For every case that opens, the duration is the 10 frames the file holds, while the stated
// duration keeps the header's value. The "duration ..., but the file holds 10 frames" message
// appears exactly when the two differ. Every frame must be in the index and placed as built.
TEST(KelmmxfLayoutOpen, DurationIsLimitedToTheFramesTheFileHolds) {
    constexpr uint64_t kMillion = 1000000;
    const struct {
        const char* name;
        std::function<void(LayoutOptions&)> change;
        bool attributes;
        // The duration that kelmmxf_get_stated_duration must report.
        uint64_t stated;
        int32_t status;
    } cases[] = {
        {"whole clip", [](LayoutOptions&) {}, true, 10, 0},
        {"whole constant-size clip", [](LayoutOptions& o) { o.constantSize = true; }, true, 10, 0},
        {"constant size",
         [](LayoutOptions& o) {
             o.constantSize = true;
             o.timecodeDuration = kMillion;
         },
         true, kMillion, 0},
        // Without the file size the packages end at the footer partition.
        {"constant size, file size unknown",
         [](LayoutOptions& o) {
             o.constantSize = true;
             o.timecodeDuration = kMillion;
         },
         false, kMillion, 0},
        {"constant size, index in the header",
         [](LayoutOptions& o) {
             o.constantSize = true;
             o.index = IndexAt::Header;
             // INT32_MAX stated against 10 frames: the duration is limited here too, and the index
             // in the header is used for a constant-size clip.
             o.timecodeDuration = INT32_MAX;
         },
         true, INT32_MAX, 0},
        {"index arrays, Index Duration as stated",
         [](LayoutOptions& o) { o.timecodeDuration = o.indexDuration = kMillion; }, true, kMillion, 0},
        {"index arrays, Index Duration 0",
         [](LayoutOptions& o) {
             o.timecodeDuration = kMillion;
             o.indexDuration = 0;
         },
         true, kMillion, 0},
        {"index arrays in the header, Index Duration 0",
         [](LayoutOptions& o) {
             o.index = IndexAt::Header;
             o.timecodeDuration = kMillion;
             o.indexDuration = 0;
         },
         true, kMillion, 0},
        // One segment of ten entries that states a million edit units, in the header or the
        // body partition.
        {"index arrays in the header, Index Duration above its entries",
         [](LayoutOptions& o) {
             o.index = IndexAt::Header;
             o.timecodeDuration = o.indexDuration = kMillion;
         },
         true, kMillion, 0},
        {"index arrays in the body, Index Duration above its entries",
         [](LayoutOptions& o) {
             o.index = IndexAt::Body;
             o.timecodeDuration = o.indexDuration = kMillion;
         },
         true, kMillion, 0},
        // Segments of two entries, one per body partition, that state a million edit units
        // each, and five times that as the clip's duration: all five are loaded, and each
        // covers the two frames it holds entries for.
        {"segments of two entries state a million each", twoEntrySegmentsStatingAMillion, true, 5 * kMillion, 0},
        {"segments of two entries state a million each, file size unknown", twoEntrySegmentsStatingAMillion, false,
         5 * kMillion, 0},
        // Segments of ten frames cannot index a million: the open fails as before.
        {"index arrays, Index Duration of the frames", [](LayoutOptions& o) { o.timecodeDuration = kMillion; }, true,
         kMillion, KELMMXF_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutOptions options;
        c.change(options);
        const LayoutClip clip = fixtures::buildLayout(options);
        MxfLogCapture capture(2);
        // attributes false in the "file size unknown" cases, so the packages have to be bounded
        // without the file size.
        Opened o = openBytes(clip.bytes, KELMMXF_OPEN_OTHER_ESSENCE, c.attributes);
        ASSERT_EQ(o.status, c.status);
        if (c.status != 0) continue;
        uint64_t duration = 0;
        uint64_t stated = 0;
        ASSERT_EQ(kelmmxf_get_duration(o.handle.get(), &duration), 0);
        ASSERT_EQ(kelmmxf_get_stated_duration(o.handle.get(), &stated), 0);
        EXPECT_EQ(duration, options.frames);
        EXPECT_EQ(stated, c.stated);
        // The expected message embeds the stated number. Example: stated 1000000 gives "duration
        // 1000000, but the file holds 10 frames". In the whole-clip cases stated equals 10, so the
        // message must be absent.
        EXPECT_EQ(capture.contains(
                      "kelmmxf_open_read: duration " + std::to_string(c.stated) + ", but the file holds 10 frames", 2),
                  c.stated != duration);
        expectFramesAsBuilt(o.handle.get(), clip, true);
        // Every frame below the limited duration has an index entry, even where the segments
        // stated far more edit units.
        for (uint64_t f = 0; f < duration; ++f) EXPECT_EQ(kelmmxf_frame_in_index(o.handle.get(), f), 0) << f;
        uint32_t last = 0;
        // As in the first test, the last package's length reaches the footer, which shows the
        // limited duration ends at the last real package.
        ASSERT_EQ(kelmmxf_get_cp_length(o.handle.get(), duration - 1, &last), 0);
        EXPECT_EQ(last, clip.footerOffset - clip.packageOffsets.back());
        uint64_t beyond = 0;
        EXPECT_EQ(kelmmxf_get_cp_offset(o.handle.get(), duration, &beyond), KELMMXF_OUT_OF_RANGE);
        // Both lookups agree on where the clip ends: frame number duration is out of range for
        // each of them.
        EXPECT_EQ(kelmmxf_frame_in_index(o.handle.get(), duration), KELMMXF_OUT_OF_RANGE);
    }
}

// An index that places frames closer together than one content package is not believed: the
// clip's frames are the packages the file holds, each where the layout wrote it, whatever the
// clip's header states, the file size known or not. Edit units of a whole package, and entries
// one KLV item apart, are believed as they stand. Without a package the check can read, the
// clip is refused with the reason.
TEST(KelmmxfLayoutOpen, AnIndexOfFramesSmallerThanAPackageIsNotBelieved) {
    constexpr uint64_t kMillion = 1000000;
    LayoutOptions constant;
    constant.constantSize = true;
    const LayoutClip measured = fixtures::buildLayout(constant);
    // A constant-size build supplies the real package size as the spacing of its first two
    // packages. The edit-unit cases compare against it.
    const uint32_t package = static_cast<uint32_t>(measured.packageOffsets[1] - measured.packageOffsets[0]);
    const LayoutClip entryArrays = fixtures::buildLayout(LayoutOptions{});
    // Distance from the first package to the fourth in the default layout. This is the stream
    // offset of edit unit 3 that the repeating-entries message prints.
    const std::string third = std::to_string(entryArrays.packageOffsets[3] - entryArrays.packageOffsets[0]);
    // Returns an option change giving a constant-size clip whose index states the given edit unit
    // byte count and a million frames.
    const auto editUnits = [](uint32_t bytes) {
        return [bytes](LayoutOptions& o) {
            o.constantSize = true;
            o.editUnitByteCount = bytes;
            o.timecodeDuration = kMillion;
        };
    };
    // Returns an option change that rewrites each index entry's stream offset through the
    // callback, which receives the frame number and the offset as built. The stated duration stays
    // at the 10 frames held.
    const auto entries = [](std::function<uint64_t(uint64_t, uint64_t)> offset) {
        return [offset](LayoutOptions& o) {
            o.entryStreamOffset = offset;
            o.timecodeDuration = 10;
        };
    };
    const std::string smaller = "kelmmxf_open_read: index segments state edit units of ";
    const std::string closer = "kelmmxf_open_read: index entries state stream offset ";
    const struct {
        const char* name;
        std::function<void(LayoutOptions&)> change;
        int32_t status;
        // When non-empty, the message prefix that must appear at level 2 because the index was not
        // believed.
        std::string notBelieved;  // empty: believed
    } cases[] = {
        {"edit units of one byte", editUnits(1), 0,
         smaller + "1 bytes, but the content package at the essence start holds " + std::to_string(package) + " bytes"},
        {"edit units a byte short of the package", editUnits(package - 1), 0,
         smaller + std::to_string(package - 1) + " bytes, but the content package at the essence start holds " +
             std::to_string(package) + " bytes"},
        {"edit units of one byte, KAG 512",
         [&](LayoutOptions& o) {
             editUnits(1)(o);
             o.kag = 512;
         },
         0, smaller + "1 bytes"},
        {"edit units of one byte, body partitions of three frames",
         [&](LayoutOptions& o) {
             editUnits(1)(o);
             o.framesPerPartition = 3;
             o.index = IndexAt::Header;
         },
         0, smaller + "1 bytes"},
        {"edit units of one byte, packages without a system item",
         [&](LayoutOptions& o) {
             editUnits(1)(o);
             o.systemItem = false;
         },
         KELMMXF_INVALID_DATA, smaller + "1 bytes"},
        {"edit units of the package", editUnits(package), 0, ""},
        {"every entry at stream offset 0", entries([](uint64_t, uint64_t) { return uint64_t{0}; }), 0,
         closer + "0 for edit unit 1, but 0 for the one before"},
        {"entries after the fourth repeat it", entries([fourth = uint64_t{0}](uint64_t f, uint64_t at) mutable {
             if (f == 3) fourth = at;
             return f <= 3 ? at : fourth;
         }),
         0, closer + third + " for edit unit 4, but " + third + " for the one before"},
        {"an entry going back", entries([](uint64_t f, uint64_t at) { return f == 6 ? 1 : at; }), 0,
         closer + "1 for edit unit 6, but "},
        {"entries 16 bytes apart", entries([](uint64_t f, uint64_t) { return 16 * f; }), 0,
         closer + "16 for edit unit 1, but 0 for the one before"},
        {"every entry at 0, body partitions of four frames",
         [&](LayoutOptions& o) {
             entries([](uint64_t, uint64_t) { return uint64_t{0}; })(o);
             o.framesPerPartition = 4;
             o.footerMetadata = true;
         },
         0, closer},
        {"entries 17 bytes apart", entries([](uint64_t f, uint64_t) { return 17 * f; }), 0, ""},
    };
    for (const auto& c : cases) {
        // Each case runs twice, with the file size reported and without it, and must give the same
        // result both times.
        for (const bool attributes : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (attributes ? "" : ", file size unknown"));
            LayoutOptions options;
            c.change(options);
            const LayoutClip clip = fixtures::buildLayout(options);
            MxfLogCapture capture(2);
            Opened o = openBytes(clip.bytes, KELMMXF_OPEN_OTHER_ESSENCE, attributes);
            ASSERT_EQ(o.status, c.status);
            if (c.notBelieved.empty()) {
                // A believed index logs neither the edit-unit message nor the stream-offset
                // message.
                EXPECT_FALSE(capture.contains(smaller) || capture.contains(closer));
            } else {
                EXPECT_TRUE(capture.contains(c.notBelieved, 2));
            }
            // A refused clip logs at level 0 why no frames could be taken.
            if (c.status != 0) {
                EXPECT_TRUE(
                    capture.contains("kelmmxf_open_read: the index is not believed, and no content package was "
                                     "read from the essence start",
                                     0));
                continue;
            }
            uint64_t duration = 0;
            ASSERT_EQ(kelmmxf_get_duration(o.handle.get(), &duration), 0);
            EXPECT_EQ(duration, options.frames);
            // When the index is not believed, the frames are counted from the packages starting at
            // the essence start, and that count is logged at level 2.
            EXPECT_EQ(
                capture.contains("kelmmxf_open_read: the file holds 10 content packages from the essence start", 2),
                !c.notBelieved.empty());
            // Only the believed edit-units-of-the-package case reaches the checks below with an
            // index that was believed. Believed entry offsets 17 bytes apart do not lie at the
            // packages.
            if (c.notBelieved.empty() && !options.constantSize) continue;  // its frames are no packages
            expectFramesAsBuilt(o.handle.get(), clip, true);
            uint32_t last = 0;
            ASSERT_EQ(kelmmxf_get_cp_length(o.handle.get(), duration - 1, &last), 0);
            EXPECT_EQ(last, clip.footerOffset - clip.packageOffsets.back());
            uint64_t beyond = 0;
            EXPECT_EQ(kelmmxf_get_cp_offset(o.handle.get(), duration, &beyond), KELMMXF_OUT_OF_RANGE);
        }
    }
}

// A constant-size clip cut short inside its packages, opened where recovery is allowed: the
// partitions the open makes up for it do not lead to the first package, so no frame can be
// found, and the clip has none instead of the million its header states.
TEST(KelmmxfLayoutOpen, AConstantSizeClipWithoutAFirstPackageHasNoFrames) {
    LayoutOptions options;
    options.constantSize = true;
    options.index = IndexAt::Header;
    options.timecodeDuration = 1000000;
    const LayoutClip clip = fixtures::buildLayout(options);
    // Keeps the bytes up to 10 bytes into the fifth package, at packageOffsets[4], so the footer,
    // the rest of the packages and the end of the file are gone.
    const std::vector<uint8_t> cut(clip.bytes.begin(),
                                   clip.bytes.begin() + static_cast<std::ptrdiff_t>(clip.packageOffsets[4] + 10));
    // Recovery is allowed, so the open succeeds with status 0 even though the clip has been cut.
    Opened o = openBytes(cut, KELMMXF_OPEN_OTHER_ESSENCE | KELMMXF_OPEN_RECOVERY_ALLOWED, true);
    ASSERT_EQ(o.status, 0);
    uint64_t duration = 0;
    ASSERT_EQ(kelmmxf_get_duration(o.handle.get(), &duration), 0);
    EXPECT_EQ(duration, 0u);
}

// A segment whose value ends before its last index entry: that frame cannot be found (quietly
// for kelmmxf_frame_in_index), the later segments' frames can, and the duration stays.
TEST(KelmmxfLayoutOpen, EntriesMissingInsideTheIndex) {
    LayoutOptions options;
    options.frames = 6;
    options.framesPerPartition = 2;
    options.sound = false;
    options.footerMetadata = true;
    LayoutClip clip = fixtures::buildLayout(options);
    // Cuts the last entry of segment 1. That segment holds frames 2 and 3, so only frame 3 loses
    // its entry.
    ASSERT_TRUE(fixtures::cutLastIndexEntry(clip.bytes, 1));

    Opened o = openBytes(clip.bytes);
    ASSERT_NE(o.handle, nullptr) << o.status;
    uint64_t duration = 0;
    ASSERT_EQ(kelmmxf_get_duration(o.handle.get(), &duration), 0);
    // Losing one entry does not shorten the clip: the duration stays 6.
    EXPECT_EQ(duration, 6u);
    // Capture at level 0 begins after the open, so it sees only the lookups' messages.
    MxfLogCapture capture(0);
    for (uint64_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        uint64_t package = 0;
        if (f == 3) {
            // frame_in_index reports the missing entry without logging anything, while the offset
            // lookup below logs that segment 1 failed to load.
            EXPECT_EQ(kelmmxf_frame_in_index(o.handle.get(), f), KELMMXF_NOT_AVAILABLE);
            EXPECT_TRUE(capture.messages().empty());
            EXPECT_EQ(kelmmxf_get_cp_offset(o.handle.get(), f, &package), KELMMXF_NOT_AVAILABLE);
            EXPECT_TRUE(capture.contains("kelmmxf_get_index_entry: load of segment 1 failed", 0));
            continue;
        }
        EXPECT_EQ(kelmmxf_frame_in_index(o.handle.get(), f), 0);
        ASSERT_EQ(kelmmxf_get_cp_offset(o.handle.get(), f, &package), 0);
        EXPECT_EQ(package, clip.packageOffsets[f]);
    }
}

// Offsets of every occurrence of the bytes.
std::vector<uint64_t> offsetsOf(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern) {
    // After each match the search resumes one byte later, so overlapping occurrences are found as
    // well.
    std::vector<uint64_t> found;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), pattern.begin(), pattern.end())) != bytes.end();
         ++at)
        found.push_back(static_cast<uint64_t>(at - bytes.begin()));
    return found;
}

// The kept inputs mxf_index_gap_*.mxf: a ProRes clip of six frames in three body partitions
// whose footer index segments hold two entries each but state an Index Duration of a million
// (a billion), its timecode three times that. The clip has its six frames where their
// packages lie, the open says once what the header states and what the file holds, and
// nothing it allocates is larger than the file. With Index Start Positions that put the
// segments a million frames apart, the segments do cover a million frames each: the clip
// then has as many frames as entries, and those without one are not in the index.
TEST(KelmmxfKeptInputs, IndexSegmentsThatStateMoreEditUnitsThanTheyHoldEntriesFor) {
    // The 16-byte key of the first item in each package. Its six occurrences give the package
    // offsets the lookups must return.
    const std::vector<uint8_t> systemMetadataPack = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                                     0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};
    // Four bytes that precede each segment's 8-byte Index Start Position value. The loop below
    // writes the value at offset +4 from them.
    const std::vector<uint8_t> indexStartPosition = {0x3F, 0x0C, 0x00, 0x08};
    const struct {
        const char* file;
        uint64_t perSegment;
        bool startsAsStated;  // Index Start Positions moved to segment x Index Duration
        bool attributes;
        std::vector<uint64_t> inIndex;
    } cases[] = {
        {"mxf_index_gap_1m.mxf", 1000000, false, true, {0, 1, 2, 3, 4, 5}},
        {"mxf_index_gap_1m.mxf", 1000000, false, false, {0, 1, 2, 3, 4, 5}},
        {"mxf_index_gap_1g.mxf", 1000000000, false, true, {0, 1, 2, 3, 4, 5}},
        {"mxf_index_gap_1g.mxf", 1000000000, false, false, {0, 1, 2, 3, 4, 5}},
        {"mxf_index_gap_1m.mxf", 1000000, true, false, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.startsAsStated ? ", starts as stated" : "") +
                     (c.attributes ? "" : ", file size unknown"));
        std::vector<uint8_t> bytes =
            fixtures::readFile(std::string(FERRULE_SOURCE_DIR "/fuzz/mxf/lib/inputs/") + c.file);
        const std::vector<uint64_t> packages = offsetsOf(bytes, systemMetadataPack);
        ASSERT_EQ(packages.size(), 6u);
        // Rewrites each of the three start values big-endian as s times perSegment. With a
        // million, segment 1 gets 00 00 00 00 00 0F 42 40, which is 1000000, and segment 2 gets
        // 2000000.
        if (c.startsAsStated) {
            const std::vector<uint64_t> starts = offsetsOf(bytes, indexStartPosition);
            ASSERT_EQ(starts.size(), 3u);
            for (size_t s = 0; s < starts.size(); ++s)
                for (int b = 0; b < 8; ++b)
                    bytes[starts[s] + 4 + b] = static_cast<uint8_t>((s * c.perSegment) >> (56 - 8 * b));
        }
        MxfLogCapture capture(2);
        Opened o = openBytes(bytes, KELMMXF_OPEN_OTHER_ESSENCE, c.attributes);
        ASSERT_EQ(o.status, 0);
        uint64_t duration = 0;
        uint64_t stated = 0;
        ASSERT_EQ(kelmmxf_get_duration(o.handle.get(), &duration), 0);
        ASSERT_EQ(kelmmxf_get_stated_duration(o.handle.get(), &stated), 0);
        EXPECT_EQ(duration, 6u);
        // Three segments each stating perSegment make the stated duration three times perSegment,
        // while the duration stays at the 6 frames held.
        EXPECT_EQ(stated, 3 * c.perSegment);
        EXPECT_TRUE(capture.contains(
            "kelmmxf_open_read: duration " + std::to_string(stated) + ", but the file holds 6 frames", 2));
        // The message about segments stating more than their 2 entries is logged only while the
        // start positions are left unmoved.
        EXPECT_EQ(capture.contains("kelmmxf_open_read: index segments state " + std::to_string(c.perSegment) +
                                       " edit units, but hold 2 entries each",
                                   2),
                  !c.startsAsStated);
        for (uint64_t f = 0; f < duration; ++f) {
            SCOPED_TRACE(f);
            // With starts moved apart, segment 0 covers frames 0 and 1 and the other segments
            // begin at a million and two million. Frames 2 to 5 therefore have no entry.
            const bool inIndex = std::find(c.inIndex.begin(), c.inIndex.end(), f) != c.inIndex.end();
            EXPECT_EQ(kelmmxf_frame_in_index(o.handle.get(), f), inIndex ? 0 : KELMMXF_NOT_AVAILABLE);
            if (!inIndex) continue;
            uint64_t package = 0;
            ASSERT_EQ(kelmmxf_get_cp_offset(o.handle.get(), f, &package), 0);
            EXPECT_EQ(package, packages[f]);
        }
        // The index table and header metadata buffers are no larger than the file, whatever
        // edit-unit counts the segments state.
        EXPECT_LE(o.handle->index_table_size, bytes.size());
        EXPECT_LE(o.handle->header_md_size, bytes.size());
    }
}

TEST(KelmmxfLayoutOpen, CountFrames) {
    const LayoutClip clip = fixtures::buildLayout(LayoutOptions{});
    Opened o = openBytes(clip.bytes);
    ASSERT_NE(o.handle, nullptr);
    uint64_t frames = 0;
    // Counting the undamaged clip stops past the last frame with KELMMXF_OUT_OF_RANGE, after all
    // 10 frames have been counted.
    EXPECT_EQ(kelmmxf_count_frames(o.handle.get(), &frames), KELMMXF_OUT_OF_RANGE);
    EXPECT_EQ(frames, 10u);

    // A damaged continuity count in frame 4 ends the count there.
    std::vector<uint8_t> bytes = clip.bytes;
    // Package 4's first item has a 16-byte key and a 4-byte BER length, so its value starts at
    // +20. Value byte 6 is the low byte of the count, as in the wrap test below.
    bytes[clip.packageOffsets[4] + 20 + 6] ^= 0x01;
    Opened damaged = openBytes(bytes);
    ASSERT_NE(damaged.handle, nullptr);
    EXPECT_EQ(kelmmxf_count_frames(damaged.handle.get(), &frames), KELMMXF_NOT_FOUND);
    // Frames 0 to 3 pass the check before frame 4 fails it, so the count is 4 and the result is
    // KELMMXF_NOT_FOUND.
    EXPECT_EQ(frames, 4u);
}

// The span is not always the rate itself: 25/1 gives 24, 50/1 gives 48 and 250/1 gives 192. The
// multiplier scales it, as in 30/1 times 2 giving 60. A zero denominator or a null rate gives 0.
TEST(KelmmxfSegmentSpan, NominalRates) {
    const struct {
        uint32_t numerator;
        uint32_t denominator;
        uint32_t multiplier;
        uint32_t span;
    } cases[] = {
        {24000, 1001, 1, 24}, {25, 1, 1, 24},   {30000, 1001, 1, 30}, {30, 1, 2, 60},  {50, 1, 1, 48},
        {60000, 1001, 1, 60}, {120, 1, 1, 120}, {120, 1, 10, 1200},   {250, 1, 1, 192}, {25, 0, 1, 0},
    };
    for (const auto& c : cases) {
        const kelmmxf_edit_rate rate{c.numerator, c.denominator};
        EXPECT_EQ(kelmmxf_segment_span(&rate, c.multiplier), c.span) << c.numerator << "/" << c.denominator;
    }
    EXPECT_EQ(kelmmxf_segment_span(nullptr, 1), 0u);
    MxfLogCapture capture(2);
    const kelmmxf_edit_rate fast{250, 1};
    kelmmxf_segment_span(&fast, 1);
    // For 250/1 the multiplier is limited, and this is logged at level 2.
    EXPECT_TRUE(capture.contains("implausible frame rate 250/1, limiting multiplier to 8", 2));
}

TEST(KelmmxfFrameChecks, ContinuityCountWrapsAt65536) {
    Opened o = openLayout(LayoutOptions{});
    ASSERT_NE(o.handle, nullptr);
    // A 57-byte value whose bytes 5 and 6, read big-endian, hold 0x0005.
    std::vector<uint8_t> smp(57, 0);
    smp[5] = 0x00;
    smp[6] = 0x05;
    const std::vector<uint8_t> bytes = fixtures::klv::pack(
        fixtures::klv::key({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00}),
        smp);
    const kelmmxf_window window{bytes.data(), bytes.size()};
    // 65541 minus 65536 is 5, so the count matches both frame 65541 and frame 5, and fails for
    // frame 6.
    EXPECT_EQ(kelmmxf_check_smp_cont_count(o.handle.get(), 65536 + 5, &window), 0);
    EXPECT_EQ(kelmmxf_check_smp_cont_count(o.handle.get(), 5, &window), 0);
    EXPECT_EQ(kelmmxf_check_smp_cont_count(o.handle.get(), 6, &window), KELMMXF_NOT_FOUND);
}

// Faults mended: each damage gives a clean code instead of a wrong answer.
TEST(KelmmxfLayoutOpen, DamagedStructures) {
    const LayoutClip base = fixtures::buildLayout(LayoutOptions{});
    // The next-to-last boundary is where the RIP's KLV begins. Its key takes 16 bytes and its BER
    // length bytes 16 to 19.
    const uint64_t ripAt = base.boundaries[base.boundaries.size() - 2];
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        int32_t status;
    } cases[] = {
        // HeaderByteCount (value offset 32 of the header pack) beyond the file.
        {"header byte count above file size", [](std::vector<uint8_t>& b) { b[20 + 32] = 0x7F; }, KELMMXF_INVALID_DATA},
        // The RIP's stated overall length one too big.
        {"RIP length mismatch", [](std::vector<uint8_t>& b) { b.back() += 1; }, KELMMXF_INVALID_DATA},
        // A RIP value that is not 4 modulo 12: its BER length one short, the stated length adjusted.
        {"RIP of odd length",
         [ripAt](std::vector<uint8_t>& b) {
             // Inserts one byte before the last 12-byte entry and 4-byte length, so a value of
             // 12n+4 bytes becomes 12n+5. Byte 19 is the BER length's low byte.
             b.insert(b.end() - 16, 0x00);
             b[ripAt + 19] += 1;
             b.back() += 1;
         },
         KELMMXF_INVALID_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = base.bytes;
        c.damage(bytes);
        Opened o = openBytes(bytes);
        // Each of these three damages refuses the open outright: no handle is returned.
        EXPECT_EQ(o.handle, nullptr);
        EXPECT_EQ(o.status, c.status);
    }

    // A picture item whose length runs past its package.
    std::vector<uint8_t> bytes = base.bytes;
    // The picture value begins 20 bytes after its key: 16 key bytes, then 0x83 and three length
    // bytes. Byte +17 is the high length byte.
    const uint64_t item = base.pictureOffsets[2] - 20;
    bytes[item + 17] = 0x01;  // BER 83 xx xx xx: +65536 bytes
    Opened o = openBytes(bytes);
    ASSERT_NE(o.handle, nullptr);
    uint64_t offset = 0;
    uint64_t size = 0;
    EXPECT_EQ(kelmmxf_get_video_frame_span(o.handle.get(), 2, &offset, &size), KELMMXF_INVALID_DATA);
    // Only the damaged frame 2 is refused. Frame 1 still gives its span.
    EXPECT_EQ(kelmmxf_get_video_frame_span(o.handle.get(), 1, &offset, &size), 0);
}

// A HeaderByteCount beyond the file is refused before its buffer is allocated, also when the
// caller reports no file size: the end of the random index pack bounds it, and without a pack
// the byte where the header metadata would end is read first.
TEST(KelmmxfLayoutOpen, HeaderByteCountBeyondAFileOfUnknownSize) {
    // The test runs with and without a random index pack, with the file size unreported and
    // recovery allowed.
    for (bool rip : {true, false}) {
        SCOPED_TRACE(rip ? "random index pack" : "no random index pack");
        LayoutOptions options;
        options.noRip = !rip;
        std::vector<uint8_t> bytes = fixtures::buildLayout(options).bytes;
        // HeaderByteCount, value offset 32 of the header partition pack: 64 MiB.
        std::fill(bytes.begin() + 20 + 32, bytes.begin() + 20 + 40, 0);
        // After zeroing the 8 bytes, value byte 36 carries weight 2 to the power 24, so 0x04 there
        // makes the count 67108864 (64 MiB).
        bytes[20 + 36] = 0x04;
        MxfLogCapture capture(0);
        Opened o = openBytes(bytes, KELMMXF_OPEN_OTHER_ESSENCE | KELMMXF_OPEN_RECOVERY_ALLOWED, false);
        EXPECT_EQ(o.handle, nullptr);
        EXPECT_EQ(o.status, KELMMXF_INVALID_DATA);
        // The refusal is logged at level 0 with the implausible count.
        EXPECT_TRUE(capture.contains("header byte count 67108864 not plausible", 0));
    }
}

// Truncation at every KLV boundary and byte flips over the clip end every open with a code.
TEST(KelmmxfLayoutOpen, DamageSweep) {
    // Three frames with 40-byte pictures keep the clip small enough to cut at every boundary and
    // flip every seventh byte.
    LayoutOptions options;
    options.frames = 3;
    options.pictureBytes = 40;
    const LayoutClip clip = fixtures::buildLayout(options);
    // Captures log output at level 0 for the whole sweep.
    MxfLogCapture quiet(0);
    // A failed open must return a negative status. An opened clip runs the accessors for frames 0
    // to 3, one past the three frames, with their results ignored.
    auto exercise = [](const std::vector<uint8_t>& bytes) {
        Opened o = openBytes(bytes);
        if (o.handle == nullptr) {
            EXPECT_LT(o.status, 0);
            return;
        }
        kelmmxf_file_t* h = o.handle.get();
        uint64_t duration = 0;
        kelmmxf_get_duration(h, &duration);
        for (uint64_t f = 0; f < 4; ++f) {
            uint64_t a = 0;
            uint64_t b = 0;
            kelmmxf_get_video_frame_span(h, f, &a, &b);
            kelmmxf_get_audio_relative_offset(h, f, 0, &a);
        }
    };
    for (uint64_t cut : clip.boundaries) {
        // Boundaries at or beyond the file size are skipped, so every cut leaves the file shorter
        // than it was.
        if (cut >= clip.bytes.size()) continue;
        exercise(std::vector<uint8_t>(clip.bytes.begin(), clip.bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    for (size_t at = 0; at < clip.bytes.size(); at += 7) {
        std::vector<uint8_t> bytes = clip.bytes;
        // XOR with 0xFF inverts every bit of every seventh byte, one byte per copy.
        bytes[at] ^= 0xFF;
        exercise(bytes);
    }
}

}  // namespace kelmmxf_open_test
}  // namespace
