// One frame's content package: the record of its items, the stored checksums, the system
// item check; sound with several channels, the data item after the sound, and clips of
// several body partitions with their index in the footer.
#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_read.h"
#include "testing/mxf/mxf_clip_builder.h"
#include "testing/mxf/mxf_memory_source.h"
#include "testing/mxf_layouts/mxf_layouts.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {
namespace kelmmxf_cp_data_test {

using fixtures::IndexAt;
using fixtures::LayoutClip;
using fixtures::LayoutOptions;
using fixtures::MxfLogCapture;
using fixtures::MxfMemorySource;

// Deleter for the handle: `kelmmxf_close` runs whenever a `Handle` is reset or goes out of scope,
// so an early `ASSERT` return still closes the file.
struct Closer {
    void operator()(kelmmxf_file_t* h) const { kelmmxf_close(h); }
};
using Handle = std::unique_ptr<kelmmxf_file_t, Closer>;

// Copy-in from the clip bytes: the media buffer's address is a file position.
int32_t copyIn(void* destination, const kelmmxf_media_buffer* buffer, uint64_t offset, uint32_t count, void* user) {
    // A record is either in memory (`data` set, `offset` counted from `data`) or a file position
    // (`address` set). The callback serves both, so a reader given a file record can still read
    // the clip's bytes.
    auto* source = static_cast<MxfMemorySource*>(user);
    if (buffer->data != nullptr) {
        std::memcpy(destination, buffer->data + offset, count);
        return static_cast<int32_t>(count);
    }
    // For a file record the read starts at `address + offset` in the clip bytes; for example,
    // `address` 1000 with `offset` 256 and `count` 20 copies bytes 1256 to 1275.
    const uint64_t at = buffer->address + offset;
    // An address not marked valid, or a range that runs past the end of the clip bytes, returns -4
    // and copies nothing.
    if (!buffer->address_valid || at + count > source->bytes().size()) return -4;
    std::memcpy(destination, source->bytes().data() + at, count);
    return static_cast<int32_t>(count);
}

// Holds one clip open for a test: the built layout, a memory source over its bytes, and the read
// handle. The order of the fields matters: `source` is built from `layout.bytes`, and `handle` is
// declared after `source`, so it is destroyed first and the file is closed before its source goes
// away.
struct Clip {
    LayoutClip layout;
    std::unique_ptr<MxfMemorySource> source;
    Handle handle;
    // Stays at -100 unless `kelmmxf_open_read` writes a status; tests print it when the open
    // fails.
    int32_t status = -100;

    explicit Clip(const LayoutOptions& options, bool withCopyIn = false)
        : Clip(fixtures::buildLayout(options), withCopyIn) {}
    Clip(LayoutClip clip, bool withCopyIn) : layout(std::move(clip)) {
        source = std::make_unique<MxfMemorySource>(layout.bytes);
        kelmmxf_io_callbacks cb = source->callbacks(true);
        // Only with `withCopyIn` can the reader resolve records whose `data` is null; without it
        // such records are refused with `KELMMXF_BAD_PARAM`.
        if (withCopyIn) cb.cpyin = copyIn;
        handle.reset(kelmmxf_open_read(&cb, KELMMXF_OPEN_OTHER_ESSENCE, &status));
    }
    kelmmxf_file_t* h() const { return handle.get(); }
    // Pointer into the clip bytes at a file offset; `at(0)` is the base that `offsetIn` subtracts.
    const uint8_t* at(uint64_t offset) const { return source->bytes().data() + offset; }

    // The package of the frame in memory, with its length from the index.
    kelmmxf_cp_record record(uint64_t frame, uint32_t shorten = 0) const {
        // Zero-initialised, so `sound`, `data` and `address` stay empty until
        // `kelmmxf_get_cp_data` fills them. `EXPECT` rather than `ASSERT` lets a failed length
        // lookup continue with length 0.
        kelmmxf_cp_record r{};
        // The clip bytes are const, but the record's package pointer is not, hence the cast.
        r.package.data = const_cast<uint8_t*>(at(layout.packageOffsets[frame]));
        uint32_t length = 0;
        EXPECT_EQ(kelmmxf_get_cp_length(h(), frame, &length), 0);
        r.total_length = length - shorten;
        return r;
    }
    // The same package as a file position that only the copy-in callback reads.
    kelmmxf_cp_record fileRecord(uint64_t frame) const {
        // Starts from the in-memory record so `total_length` comes from the index in the same way.
        kelmmxf_cp_record r = record(frame);
        // Clearing `data` forces the reader to use `address`, which it can only follow through the
        // copy-in callback.
        r.package.data = nullptr;
        r.package.address = layout.packageOffsets[frame];
        r.package.address_valid = 1;
        return r;
    }
};

// Turns a buffer from either kind of record into a file offset, so one expectation covers both
// modes: the pointer difference from `at(0)` for memory, or the address itself.
uint64_t offsetIn(const Clip& c, const kelmmxf_media_buffer& b) {
    return b.data != nullptr ? static_cast<uint64_t>(b.data - c.at(0)) : b.address;
}

// Each layout variant is opened with six frames, and every frame's content package is split into
// items by `kelmmxf_get_cp_data`. The item positions are checked against the offsets the layout
// builder recorded.
TEST(KelmmxfCpData, ItemsOfEveryFrame) {
    const struct {
        const char* name;
        std::function<void(LayoutOptions&)> change;
        bool copyIn;
    } cases[] = {
        {"mono sound", [](LayoutOptions&) {}, false},
        {"four channels with fills", [](LayoutOptions& o) { o.soundChannels = 4; o.soundFill = true; }, false},
        {"two channels without fills", [](LayoutOptions& o) { o.soundChannels = 2; }, false},
        {"data item with fill", [](LayoutOptions& o) { o.dataItem = true; o.dataFill = true; o.soundChannels = 2; }, false},
        {"data item without sound", [](LayoutOptions& o) { o.dataItem = true; o.sound = false; }, false},
        {"no sound", [](LayoutOptions& o) { o.sound = false; }, false},
        {"image offsets", [](LayoutOptions& o) { o.imageStartOffset = 8; o.imageEndOffset = 5; }, false},
        {"copy-in", [](LayoutOptions& o) { o.soundChannels = 3; o.soundFill = true; o.dataItem = true; }, true},
    };
    // Each case builds its own clip from default options plus the case's change, so settings never
    // carry over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutOptions options;
        options.frames = 6;
        c.change(options);
        const Clip clip(options, c.copyIn);
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        for (uint64_t f = 0; f < options.frames; ++f) {
            SCOPED_TRACE(f);
            // The copy-in case uses file records, so every returned item comes back as an address
            // instead of a pointer.
            kelmmxf_cp_record r = c.copyIn ? clip.fileRecord(f) : clip.record(f);
            ASSERT_EQ(kelmmxf_get_cp_data(clip.h(), f, &r), 0);
            const uint64_t package = clip.layout.packageOffsets[f];
            // The layout puts the picture item's value 256 bytes into every package, whatever the
            // sound and data options are.
            EXPECT_EQ(offsetIn(clip, r.picture), package + 256);
            EXPECT_EQ(static_cast<uint64_t>(r.picture_data_size), clip.layout.pictureSizes[f]);
            // The sound item's 20-byte header sits just before its samples. For example, samples
            // at 5020 put the end of the picture at 5000.
            const uint64_t afterPicture = clip.layout.soundOffsets[f] - 20;
            // `after_picture_offset` is relative to the package start, so it is added to the
            // package position before comparing.
            EXPECT_EQ(package + r.after_picture_offset, afterPicture);
            if (options.sound) {
                EXPECT_EQ(offsetIn(clip, r.sound), afterPicture);
                EXPECT_EQ(r.samples_per_channel, 1920u);
                // A stride is reported only with more than one channel; mono sound gives 0.
                EXPECT_EQ(r.sound_channel_stride, options.soundChannels > 1 ? clip.layout.soundStride : 0u);
            } else {
                EXPECT_EQ(r.sound.data, nullptr);
                EXPECT_EQ(r.samples_per_channel, 0u);
            }
            if (options.dataItem) {
                EXPECT_EQ(offsetIn(clip, r.data), clip.layout.dataOffsets[f]);
                // The reported data item size includes its 20-byte header; for example,
                // `dataBytes` 40 gives 60.
                EXPECT_EQ(static_cast<uint32_t>(r.data_item_size), 20 + options.dataBytes);
            } else {
                EXPECT_EQ(r.data_item_size, 0);
            }
            // Every frame of these layouts is expected to carry flags 0x80 and zero temporal and
            // key-frame offsets.
            EXPECT_EQ(r.flags, 0x80);
            EXPECT_EQ(r.temporal_offset, 0);
            EXPECT_EQ(r.key_frame_offset, 0);
        }
    }
}

// Frame 1's `total_length` is cut to end at, or just inside, each item boundary. A length that
// does not cover the picture, the sound channels or the data item must be refused with a specific
// error and log message.
TEST(KelmmxfCpData, ItemsOutsideThePackageAreRefused) {
    LayoutOptions options;
    options.frames = 3;
    options.soundChannels = 2;
    options.dataItem = true;
    const Clip clip(options);
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    const uint64_t package = clip.layout.packageOffsets[1];
    const uint32_t full = clip.record(1).total_length;
    // This length and `dataAt` are counted from the package start, like `total_length`.
    const uint32_t afterPicture = static_cast<uint32_t>(clip.layout.soundOffsets[1] - 20 - package);
    const uint32_t dataAt = static_cast<uint32_t>(clip.layout.dataOffsets[1] - package);
    const struct {
        const char* name;
        uint32_t total;
        int32_t code;
        const char* message;
    } cases[] = {
        {"ends inside the picture", afterPicture - 1, KELMMXF_INVALID_DATA, "total_length does not cover video! ("},
        {"ends after the picture", afterPicture, KELMMXF_INVALID_DATA, "kelmmxf_get_cp_data: CP incomplete ("},
        {"ends inside channel 1", afterPicture + clip.layout.soundStride + 100, KELMMXF_INVALID_DATA, "CP incomplete"},
        {"ends before the data item", dataAt, KELMMXF_INVALID_DATA, "CP incomplete"},
        {"ends inside the data item", full - 1, KELMMXF_INVALID_DATA, "CP incomplete"},
        {"ends before the picture key", 200, KELMMXF_NOT_FOUND, "structure error: video wrapping key not found (-6)\n"},
    };
    // Each case starts from a fresh record and a fresh log capture, so a message logged by one
    // case cannot satisfy the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MxfLogCapture log;
        kelmmxf_cp_record r = clip.record(1);
        r.total_length = c.total;
        EXPECT_EQ(kelmmxf_get_cp_data(clip.h(), 1, &r), c.code);
        EXPECT_TRUE(log.contains(c.message));
    }
    // A package that starts elsewhere has no picture key where the layout puts it.
    kelmmxf_cp_record shifted = clip.record(1);
    // Moving the start by 4 bytes and shortening by 4 keeps the same end, but the picture key is
    // no longer at its expected place; only a negative result is required.
    shifted.package.data += 4;
    shifted.total_length -= 4;
    EXPECT_LT(kelmmxf_get_cp_data(clip.h(), 1, &shifted), 0);
    // A null record is rejected before any reading.
    EXPECT_EQ(kelmmxf_get_cp_data(clip.h(), 1, nullptr), KELMMXF_BAD_PARAM);
    // Without memory and without a copy-in callback there is nothing to read.
    kelmmxf_cp_record file = clip.fileRecord(1);
    // The clip was opened without copy-in, so a record holding only a file address cannot be read.
    EXPECT_EQ(kelmmxf_get_cp_data(clip.h(), 1, &file), KELMMXF_BAD_PARAM);
}

// The layout stores checksums with known values: picture `0xC0DE0000 + frame` and sound
// `0x50000000 + frame*16 + channel`. For example, frame 2 gives picture 0xC0DE0002 and channel 1
// 0x50000021. With one checksum entry only the picture checksum is found, and without a checksum
// set neither is found.
TEST(KelmmxfCpData, StoredChecksums) {
    const struct {
        const char* name;
        bool checksums;
        uint32_t entries;
        bool pictureFound;
        bool soundFound;
    } cases[] = {
        {"picture and both channels", true, 0, true, true},
        {"picture only", true, 1, true, false},
        {"no checksum set", false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is read both through in-memory records and through file records resolved by
        // copy-in.
        for (bool copyIn : {false, true}) {
            LayoutOptions options;
            options.frames = 4;
            options.soundChannels = 2;
            options.checksums = c.checksums;
            options.checksumEntries = c.entries;
            const Clip clip(options, copyIn);
            ASSERT_NE(clip.h(), nullptr) << clip.status;
            for (uint64_t f = 0; f < options.frames; ++f) {
                // Only `r.package` is passed on; the checksum calls take no total length.
                const kelmmxf_cp_record r = copyIn ? clip.fileRecord(f) : clip.record(f);
                MxfLogCapture log;
                uint32_t picture = 0;
                const int32_t rc = kelmmxf_get_cp_picture_checksum(clip.h(), &r.package, &picture);
                if (c.pictureFound) {
                    ASSERT_EQ(rc, 0);
                    EXPECT_EQ(picture, 0xC0DE0000u + f);
                } else {
                    EXPECT_EQ(rc, KELMMXF_NOT_AVAILABLE);
                    EXPECT_TRUE(log.contains("kelmmxf_get_cp_picture_checksum: no CRC in content package!"));
                }
                // Sized for the two channels the layout is built with.
                uint32_t sound[2] = {};
                const int32_t src = kelmmxf_get_cp_audio_checksums(clip.h(), &r.package, sound);
                if (c.soundFound) {
                    ASSERT_EQ(src, 0);
                    EXPECT_EQ(sound[0], 0x50000000u + f * 16);
                    EXPECT_EQ(sound[1], 0x50000000u + f * 16 + 1);
                } else {
                    EXPECT_EQ(src, KELMMXF_NOT_AVAILABLE);
                }
            }
        }
    }
}

// Checksums that our own clip writer stores are found by the reader.
TEST(KelmmxfCpData, ChecksumsOfTheClipWriterReadBack) {
    // A clip written by the fixture writer with checksums turned on is reread from disk through a
    // memory source. The checksums in each package must match the values the fixture functions
    // give for that frame and channel.
    fixtures::TempFile file("checksums.mxf");
    fixtures::MxfClipOptions options = fixtures::cameraRawClip(3, 2);
    options.checksums = true;
    const fixtures::MxfClipResult written = fixtures::writeMxfClip(file.path, options);
    ASSERT_EQ(written.code, 0);
    std::vector<uint8_t> bytes = fixtures::readFile(file.path);
    fixtures::MxfMemorySource source(bytes);
    kelmmxf_io_callbacks callbacks = source.callbacks(true);
    int32_t status = -1;
    kelmmxf_handle_ptr h(kelmmxf_open_read(&callbacks, KELMMXF_OPEN_OTHER_ESSENCE, &status));
    ASSERT_TRUE(h) << status;
    for (uint32_t f = 0; f < options.frames; ++f) {
        SCOPED_TRACE(f);
        // The package buffer holds only a pointer into the file bytes at the position the writer
        // reported; no length is set.
        kelmmxf_media_buffer package{};
        package.data = bytes.data() + written.packagePositions[f];
        uint32_t picture = 0;
        ASSERT_EQ(kelmmxf_get_cp_picture_checksum(h.get(), &package, &picture), 0);
        EXPECT_EQ(picture, fixtures::mxfClipPictureChecksum(f));
        uint32_t sound[2] = {};
        ASSERT_EQ(kelmmxf_get_cp_audio_checksums(h.get(), &package, sound), 0);
        EXPECT_EQ(sound[0], fixtures::mxfClipSoundChecksum(f, 0));
        EXPECT_EQ(sound[1], fixtures::mxfClipSoundChecksum(f, 1));
    }
}

// The window starts at frame 0's sound item header and ends at frame 2's package. A successful
// check returns 256 and moves the window to frame 1's system item. A frame id passed through a
// pointer must agree with the item's continuity count, while null means the frame is unknown.
TEST(KelmmxfCpData, SystemItemCheck) {
    LayoutOptions options;
    options.frames = 3;
    const Clip clip(options);
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    // A window from frame 0's sound item: the check moves it to frame 1's system item.
    const uint64_t from = clip.layout.soundOffsets[0] - 20;
    const uint64_t package = clip.layout.packageOffsets[1];
    // The window copy ends where frame 2's package begins, so frame 1's package is the only system
    // item inside it.
    std::vector<uint8_t> bytes(clip.at(from), clip.at(clip.layout.packageOffsets[2]));
    const uint64_t one = 1;
    const uint64_t two = 2;
    // 65537 has the same low 16 bits as 1, and the case expects it to match the continuity count
    // 0x0001 carried by frame 1.
    const uint64_t wrap = 65536 + 1;
    const struct {
        const char* name;
        const uint64_t* frame;
        std::function<void(std::vector<uint8_t>&)> damage;
        int32_t code;
        const char* message;
    } cases[] = {
        {"frame 1", &one, nullptr, 256, nullptr},
        {"frame unknown", nullptr, nullptr, 256, nullptr},
        {"continuity wraps", &wrap, nullptr, 256, nullptr},
        {"wrong frame", &two, nullptr, KELMMXF_NOT_FOUND, "cont_count 0x0001 does not match frame_id 0x0000000000000002"},
        {"UMID differs", nullptr, [&](std::vector<uint8_t>& b) { b[package - from + 77 + 20 + 3 + 20] ^= 1; },
         KELMMXF_NOT_FOUND, "UMID does not match @frame_id <unknown>"},
        {"UMID header", &one, [&](std::vector<uint8_t>& b) { b[package - from + 77 + 20] = 0x84; },
         KELMMXF_INVALID_DATA, "incorrect UMID header @frame_id 0x0000000000000001"},
        {"no pack", &one, [&](std::vector<uint8_t>& b) { b[package - from + 5] = 0x77; }, KELMMXF_NOT_FOUND,
         "system metadata pack not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case damages its own copy of the untouched window.
        std::vector<uint8_t> window = bytes;
        if (c.damage) c.damage(window);
        MxfLogCapture log;
        kelmmxf_window w{window.data(), window.size()};
        const int32_t rc = kelmmxf_check_skip_to_system_items(clip.h(), c.frame, &w);
        EXPECT_EQ(rc, c.code);
        // The window is moved only on success: its start advances by `package - from` and its
        // length shrinks by the same amount.
        if (rc > 0) {
            EXPECT_EQ(w.data, window.data() + (package - from));
            EXPECT_EQ(w.length, window.size() - (package - from));
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message, 2));
        }
    }
    // With a checksum set after the Package Metadata Set the system items end there.
    LayoutOptions withSums = options;
    withSums.checksums = true;
    const Clip summed(withSums);
    ASSERT_NE(summed.h(), nullptr) << summed.status;
    // This window begins exactly at frame 0's package and the frame is unknown, so there is
    // nothing to skip. The expected result is the sum 77 + 87.
    kelmmxf_window w{summed.at(summed.layout.packageOffsets[0]), 256};
    EXPECT_EQ(kelmmxf_check_skip_to_system_items(summed.h(), nullptr, &w), 77 + 87);
}

// Across several channel counts, fill settings, the NTSC rate and a data item, the clip's reported
// sound layout is checked. For every frame, each channel's relative offset must land on samples
// filled with that channel's marker byte.
TEST(KelmmxfSoundChannels, OffsetsSequenceAndCount) {
    const struct {
        const char* name;
        uint32_t channels;
        bool fill;
        bool ntsc;
        bool data;
    } cases[] = {
        {"two channels", 2, false, false, false},
        {"four channels with fills", 4, true, false, false},
        {"eight channels at 29.97", 8, true, true, false},
        {"two channels and data", 2, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutOptions options;
        options.frames = 7;
        options.soundChannels = c.channels;
        options.soundFill = c.fill;
        options.ntscRate = c.ntsc;
        options.dataItem = c.data;
        options.dataFill = c.data;
        const Clip clip(options);
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        EXPECT_EQ(clip.h()->sound_channel_count, c.channels);
        kelmmxf_cp_sizes_record sizes{};
        ASSERT_EQ(kelmmxf_cp_sizes(clip.h(), &sizes), 0);
        EXPECT_EQ(sizes.sound_channel_stride, clip.layout.soundStride);
        EXPECT_EQ(sizes.sound_header_size, 20u);
        EXPECT_EQ(sizes.data_item_size, c.data ? clip.layout.dataItemLength : 0u);
        EXPECT_EQ(clip.h()->data_item_count, c.data ? 1u : 0u);
        if (c.ntsc) {
            // At the NTSC rate the expected sample sequence values are 1601 and mask 0x15.
            EXPECT_EQ(clip.h()->sample_sequence_least, 1601u);
            EXPECT_EQ(clip.h()->sample_sequence_mask, 0x15u);
        }
        for (uint64_t f = 0; f < options.frames; ++f) {
            uint64_t package = 0;
            ASSERT_EQ(kelmmxf_get_cp_offset(clip.h(), f, &package), 0);
            for (uint32_t ch = 0; ch < c.channels; ++ch) {
                uint64_t relative = 0;
                ASSERT_EQ(kelmmxf_get_audio_relative_offset(clip.h(), f, ch, &relative), 0);
                // Channel ch's samples hold the byte 0x22 + ch.
                EXPECT_EQ(*clip.at(package + relative), 0x22 + ch) << f << "/" << ch;
            }
            uint64_t relative = 0;
            // A channel index equal to the channel count is out of range.
            EXPECT_EQ(kelmmxf_get_audio_relative_offset(clip.h(), f, c.channels, &relative), KELMMXF_OUT_OF_RANGE);
        }
        uint64_t frames = 0;
        // `kelmmxf_count_frames` is expected to return `KELMMXF_OUT_OF_RANGE` yet still store the
        // full frame count.
        EXPECT_EQ(kelmmxf_count_frames(clip.h(), &frames), KELMMXF_OUT_OF_RANGE);
        EXPECT_EQ(frames, options.frames);
    }
}

// The bytes from frame 0's first sound item to frame 1's package are copied. One channel is
// altered so that its sample count disagrees with the others, which must fail with
// `KELMMXF_INVALID_DATA` and name the channel.
TEST(KelmmxfSoundChannels, SampleCountDifferingInOneChannel) {
    LayoutOptions options;
    options.frames = 2;
    options.soundChannels = 3;
    options.soundFill = true;
    const Clip clip(options);
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    // Channel 1 of frame 0 claims three bytes (one sample) less.
    std::vector<uint8_t> items(clip.at(clip.layout.soundOffsets[0] - 20), clip.at(clip.layout.packageOffsets[1]));
    // Channel 1's item starts one stride into the copy; this is the last byte of its 20-byte
    // header, lowered by 3 in the next line.
    const uint64_t lengthAt = clip.layout.soundStride + 16 + 3;
    items[lengthAt] = static_cast<uint8_t>(items[lengthAt] - 3);
    MxfLogCapture log;
    kelmmxf_window w{items.data(), items.size()};
    uint32_t samples = 0, stride = 0, header = 0, total = 0;
    EXPECT_EQ(kelmmxf_check_single_audio_frame_data(clip.h(), &w, &samples, &stride, &header, &total),
              KELMMXF_INVALID_DATA);
    EXPECT_TRUE(log.contains("sample count error in audio channel 1 (1919/1920)", 2));
}

TEST(KelmmxfDataItem, AfterTheSoundItems) {
    // Followed by the next package's system item, by a fill, or by bytes that are no key.
    const struct {
        const char* name;
        bool fill;
        bool breakNextKey;
        int32_t code;
    } cases[] = {
        {"next package follows", false, false, 0},
        {"fill follows", true, false, 0},
        {"no key follows", false, true, KELMMXF_NO_SMPTE_KEY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutOptions options;
        options.frames = 3;
        options.dataItem = true;
        options.dataFill = c.fill;
        LayoutClip layout = fixtures::buildLayout(options);
        // Zeroing the first byte of frame 1's package means the bytes after frame 0's data item no
        // longer begin a key.
        if (c.breakNextKey) layout.bytes[layout.packageOffsets[1]] = 0x00;
        // The layout was changed before opening, so the constructor taking a `LayoutClip` is used
        // instead of one taking options.
        const Clip clip(std::move(layout), false);
        ASSERT_NE(clip.h(), nullptr) << clip.status;
        MxfLogCapture log;
        kelmmxf_cp_sizes_record sizes{};
        EXPECT_EQ(kelmmxf_cp_sizes(clip.h(), &sizes), c.code);
        if (c.code == 0) {
            EXPECT_EQ(sizes.data_item_size, clip.layout.dataItemLength);
        } else {
            EXPECT_TRUE(log.contains("kelmmxf_init_cp_internals: fill item after data is missing", 2));
        }
    }
}

// The clip has 2000 sound-less frames in body partitions of 50 frames each, with the index only in
// the footer. Package offsets and picture spans read through that index must match the layout for
// frames sampled across all 40 partitions.
TEST(KelmmxfMultiBody, FooterIndexOverManyPartitions) {
    LayoutOptions options;
    options.frames = 2000;
    options.framesPerPartition = 50;
    options.sound = false;
    options.pictureBytes = 100;
    options.pictureCycle = 16;
    options.footerMetadata = true;
    options.index = IndexAt::Footer;
    const Clip clip(options);
    ASSERT_NE(clip.h(), nullptr) << clip.status;
    EXPECT_EQ(clip.status, 0);
    EXPECT_EQ(clip.h()->index_mode, 4u);
    EXPECT_EQ(clip.h()->partition_count, 40u);
    // The index buffer holds the segments and little more.
    EXPECT_LE(clip.h()->index_table_size, clip.layout.indexBytes * 11 / 10);
    // A step of 7 samples frames in every partition, at different positions within them.
    for (uint64_t f = 0; f < options.frames; f += 7) {
        SCOPED_TRACE(f);
        uint64_t package = 0;
        ASSERT_EQ(kelmmxf_get_cp_offset(clip.h(), f, &package), 0);
        EXPECT_EQ(package, clip.layout.packageOffsets[f]);
        uint64_t offset = 0;
        uint64_t size = 0;
        ASSERT_EQ(kelmmxf_get_video_frame_span(clip.h(), f, &offset, &size), 0);
        EXPECT_EQ(offset, clip.layout.pictureOffsets[f]);
        EXPECT_EQ(size, clip.layout.pictureSizes[f]);
    }
    // The last package of a partition reaches the next partition's first package.
    uint32_t length = 0;
    // Frame 49 is the last of the first partition; its length must reach frame 50's package, which
    // lies after the second body partition's start.
    ASSERT_EQ(kelmmxf_get_cp_length(clip.h(), 49, &length), 0);
    EXPECT_EQ(clip.layout.packageOffsets[49] + length, clip.layout.packageOffsets[50]);
    EXPECT_LT(clip.layout.bodyOffsets[1], clip.layout.packageOffsets[50]);
    uint64_t frames = 0;
    EXPECT_EQ(kelmmxf_count_frames(clip.h(), &frames), KELMMXF_OUT_OF_RANGE);
    EXPECT_EQ(frames, options.frames);
}

}  // namespace kelmmxf_cp_data_test
}  // namespace
