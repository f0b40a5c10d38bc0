/*
 * Presents an MXF clip as a ClipContainer through the MXF library, which reaches the file only
 * through readCallback and fileAttributesCallback on one DiskFileAccessorPosix. The constructor
 * opens the handle, recovering a cut-off clip when the library asks for it, then caches the
 * essence types and frame 0's picture size and builds the look metadata block once. readFile puts
 * together a frame file from frameHeader with its offset fields rewritten, the picture read at the
 * library's span offset, and a copy of the cached block. mFrameReadMutex keeps each seek and read,
 * and the library calls that may read, together, because they all move the shared file position.
 */
#include "clipio/container/mxf_container.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "foundation/error_value.h"
#include "mxf/lib/kelmmxf_maker.h"
#include "mxf/lib/kelmmxf_read.h"
#include "platform/byte_order.h"
#include "rawheader/image_content.h"
#include "rawheader/video_look.h"

namespace KelmFileIO {

namespace {

// Open flags: MPEG and ProRes pictures are accepted too, and a clip whose maker items cannot
// be read still opens.
constexpr uint32_t kOpenFlags = KELMMXF_OPEN_OTHER_ESSENCE;

// Frame file layout.
constexpr uint64_t kHeaderSize = 4096;
// Byte offsets of 32-bit fields in the KelmrawHeader that readFile rewrites.
constexpr std::size_t kImageDataOffsetField = 68;
constexpr std::size_t kImageDataSizeField = 72;
constexpr std::size_t kLookLutOffsetField = 240;
constexpr std::size_t kLookLutSizeField = 244;

// The 3D LUT metadata block: its fixed head and the fields in it.
constexpr uint64_t kBlockHeadSize = 192;
// Byte offsets inside the LUT block head; the 16-byte digest at 20 ends at 36, where the digested
// range begins, so the digest never covers itself.
constexpr std::size_t kBlockVersion = 8;
constexpr std::size_t kBlockRevision = 12;
constexpr std::size_t kBlockLength = 16;
constexpr std::size_t kBlockDigest = 20;
constexpr std::size_t kBlockDigestFrom = 36;
constexpr std::size_t kBlockLutFileName = 36;
constexpr std::size_t kBlockColorSpace = 100;
constexpr std::size_t kBlockNameField = 64;
constexpr std::size_t kBlockLutOffset = 164;
constexpr std::size_t kBlockLutSize = 168;
constexpr std::size_t kBlockVideoOffset = 172;
constexpr std::size_t kBlockVideoSize = 176;
constexpr std::size_t kBlockLookDataOffset = 180;
constexpr std::size_t kBlockLookDataSize = 184;
// Written into the look data offset and size fields when the clip has no look data.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The LUT item: mesh size, the record's word at byte 12, a zero word, then the samples.
constexpr uint64_t kLutItemHead = 12;
// The video-parameter item: the key in a 64-byte field, then the 19 values.
constexpr uint64_t kVideoItemEmpty = 64;
// The 64-byte key field followed by 19 four-byte values: 64 + 76 = 140.
constexpr uint64_t kVideoItemFull = 140;
constexpr uint32_t kVideoValueCount = 19;
constexpr char kVideoParamKey[] = "com.kelm.kct.video_param";

// The LUT keys tried for the block, in order.
constexpr int32_t kLutKeys[] = {2, 0};

// Stores little-endian whatever the host order; the caller keeps at + 4 within the block.
void put32(std::vector<uint8_t>& block, uint64_t at, uint32_t value) {
    platform::storeLE32(block.data() + at, value);
}

}  // namespace


MxfContainer::MxfContainer(const std::string& path, const kelmmxf_recovery_record* recoveryRecord) : mPath(path) {
    // The name is opened as the bytes it is: the browsers hand names read from the disk,
    // which a conversion into the locale's encoding would turn into another file's name.
    mFile = std::make_unique<DiskFileAccessorPosix>(path, ModeRead);
    // Must come before every other library call, since it sets mHandle; on failure it throws with
    // the handle already reset.
    open(recoveryRecord);

    uint32_t picture = 0;
    uint32_t sound = 0;
    int32_t rc = kelmmxf_get_essence_types(mHandle.get(), &picture, &sound);
    if (rc != 0) throw ErrorValue("Error getting mxf essence types (%s): %d", mPath.c_str(), rc);
    mPictureEssenceType = static_cast<int32_t>(picture);
    mSoundEssenceType = static_cast<int32_t>(sound);

    uint64_t offset = 0;
    uint64_t size = 0;
    // Only frame 0's span is read here; it becomes the image size for every frame, and frameSpan
    // ignores its argument.
    rc = kelmmxf_get_video_frame_span(mHandle.get(), 0, &offset, &size);
    if (rc != 0) throw ErrorValue("Error getting mxf frame span (%s): %d", mPath.c_str(), rc);
    mFrameSpan = size;

    // Runs after the handle is open; for a clip without a LUT it leaves the block empty and
    // mMetadataSize at 0.
    buildMetadataBlock();
}

// The members go in the reverse order of their declaration: look entries, block, record,
// handle (before the accessor it reads through), accessor, path, mutex.
MxfContainer::~MxfContainer() = default;

void MxfContainer::open(const kelmmxf_recovery_record* recoveryRecord) {
    kelmmxf_set_logging(0, nullptr);
    kelmmxf_io_callbacks callbacks{};
    callbacks.read = &MxfContainer::readCallback;
    // Recovery needs the file size, which the library learns only through this callback.
    callbacks.file_attribs = &MxfContainer::fileAttributesCallback;
    // The static callbacks recover the object from this pointer, so the handle must be released
    // before the accessor it reads through.
    callbacks.user = this;
    int32_t result = 0;
    mHandle.reset(kelmmxf_open_read(&callbacks, kOpenFlags, &result));
    // Recovery runs only when the library both asks for it and still returned a handle.
    if (result == KELMMXF_RECOVERY_NEEDED && mHandle) {
        mRecovered = true;
        // Allocated on every recovery path so recoveryRecord() can hand back the record that holds
        // afterwards.
        mRecoveryRecord = std::make_unique<kelmmxf_recovery_record>();
        if (recoveryRecord != nullptr) {
            *mRecoveryRecord = *recoveryRecord;
            result = kelmmxf_apply_recovery(mHandle.get(), mRecoveryRecord.get());
            // The library rejected the given record, so the file is searched instead, as when no
            // record was passed.
            if (result == KELMMXF_BAD_PARAM) result = kelmmxf_attempt_recovery(mHandle.get(), mRecoveryRecord.get());
        } else {
            result = kelmmxf_attempt_recovery(mHandle.get(), mRecoveryRecord.get());
        }
    }
    // A success code without a handle is still treated as a failure.
    if (result == 0 && !mHandle) result = KELMMXF_INTERNAL_ERROR;
    if (result == 0) return;
    // Drops any partly opened handle before throwing.
    mHandle.reset();
    if (result == KELMMXF_NOT_SUPPORTED) throw ErrorValue("Error opening mxf file %s: file not supported", mPath.c_str());
    if (result == KELMMXF_READ_FAILED) throw ErrorValue("Error opening mxf file %s: unable to read file", mPath.c_str());
    throw ErrorValue("Error opening mxf file %s", mPath.c_str());
}

int64_t MxfContainer::readCallback(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position,
                                   uint64_t size, void* user) {
    if (buffer == nullptr || buffer->data == nullptr || user == nullptr || position == nullptr) return -1;
    auto* self = static_cast<MxfContainer*>(user);
    try {
        // Every call seeks first, because the position arrives with each request and
        // readFrameImage moves the same file position.
        self->mFile->seekRead(position->position, position->from_end ? SeekFromEnd : SeekFromStart);
        self->mFile->readBytes(buffer->data + offset, size);
        // Can be less than size at the end of the file; the library sees the short count.
        return static_cast<int64_t>(self->mFile->lastReadCount());
    } catch (const ErrorValue&) {
        return -1;
    }
}

int32_t MxfContainer::fileAttributesCallback(uint64_t attributes[4], void* user) {
    if (attributes == nullptr || user == nullptr) return -1;
    auto* self = static_cast<MxfContainer*>(user);
    try {
        // The size is taken by seeking to the end and telling; only attributes[0] is filled.
        self->mFile->seekRead(0, SeekFromEnd);
        const int64_t size = self->mFile->tellRead();
        if (size < 0) return -1;
        attributes[0] = static_cast<uint64_t>(size);
        return 0;
    } catch (const ErrorValue&) {
        return -1;
    }
}

void MxfContainer::buildMetadataBlock() {
    std::lock_guard<std::mutex> lock(mFrameReadMutex);
    // A second call returns at once once a block exists.
    if (!mMetadataBlock.empty()) return;
    kelmmxf_file_t* h = mHandle.get();

    const kelmmxf_lut_chunk* lut = nullptr;
    kelmmxf_lut3d_head head{};
    bool haveLut = false;
    for (int32_t key : kLutKeys) {
        // Cleared before each key so a failed lookup leaves no partial head behind.
        head = kelmmxf_lut3d_head{};
        if (kelmmxf_get_clip_lut(h, key, &lut, &head) == 0 && lut != nullptr) {
            haveLut = true;
            break;
        }
    }
    // No LUT: no block, no look entries, and readFile writes no LUT fields.
    if (!haveLut) return;

    const kelmmxf_look_file_info* info = nullptr;
    const bool haveInfo = kelmmxf_get_clip_look_information(h, &info) == 0 && info != nullptr;
    const uint64_t lookDataLength = haveInfo ? info->note_length : 0;
    const uint32_t* videoWords = nullptr;
    const bool haveVideo = kelmmxf_get_clip_video_params(h, &videoWords) == 0 && videoWords != nullptr;

    // 64-bit sizes: the mesh size is a 16-bit count, so the sample bytes can pass 32 bits.
    // The library read the whole LUT item, so they are bounded by what it held.
    const uint64_t mesh = lut->mesh_size;
    // For mesh 33: 33³·3 = 107811 samples; 215622 bytes rounded up to 215624; the item is 12 +
    // 215624 = 215636; with video parameters and no look data the block is 192 + 215636 + 140 =
    // 215968 bytes.
    const uint64_t sampleCount = mesh * mesh * mesh * 3;
    const uint64_t sampleBytes = (sampleCount * 2 + 3) & ~uint64_t{3};
    const uint64_t lutItemSize = kLutItemHead + sampleBytes;
    const uint64_t videoItemSize = haveVideo ? kVideoItemFull : kVideoItemEmpty;
    const uint64_t blockSize = kBlockHeadSize + lookDataLength + lutItemSize + videoItemSize;
    // Every offset and size inside the block and the header's LUT size field are 32-bit.
    if (blockSize > UINT32_MAX) throw ErrorValue("Error opening mxf file %s", mPath.c_str());

    // Zero-filled: the reserved word at 188 and the padding after the samples are covered by
    // the digest, so they must not be left undefined.
    std::vector<uint8_t> block(blockSize, 0);
    std::memcpy(block.data(), head.magic, sizeof head.magic);
    put32(block, kBlockVersion, head.version);
    put32(block, kBlockRevision, head.revision);
    put32(block, kBlockLookDataOffset, kNone);
    put32(block, kBlockLookDataSize, kNone);
    std::memcpy(block.data() + kBlockColorSpace, head.color_space, kBlockNameField);
    // Forces the colour space string to end inside its 64-byte field.
    block[kBlockColorSpace + kBlockNameField - 1] = 0;

    if (haveInfo) {
        if (lookDataLength != 0) {
            put32(block, kBlockLookDataOffset, static_cast<uint32_t>(kBlockHeadSize));
            put32(block, kBlockLookDataSize, static_cast<uint32_t>(lookDataLength));
            std::memcpy(block.data() + kBlockHeadSize, info->note, lookDataLength);
        }
        // At most 63 bytes, so the name field at 36 keeps a zero last byte and never reaches the
        // colour space at 100.
        const std::size_t nameLength =
            std::min<std::size_t>({info->name_length, sizeof info->name, kBlockNameField - 1});
        std::memcpy(block.data() + kBlockLutFileName, info->name, nameLength);
    }

    // The LUT item follows the look data, or the head directly when there is none.
    const uint64_t lutAt = kBlockHeadSize + lookDataLength;
    put32(block, kBlockLutOffset, static_cast<uint32_t>(lutAt));
    put32(block, kBlockLutSize, static_cast<uint32_t>(lutItemSize));
    put32(block, lutAt, static_cast<uint32_t>(mesh));
    put32(block, lutAt + 4, lut->value_scale);
    put32(block, lutAt + 8, 0);
    // The samples follow the chunk's own header; each is copied through memcpy because that
    // address may be unaligned, then stored little-endian.
    const auto* samples = reinterpret_cast<const uint8_t*>(lut) + kelmmxf_lut_header_size(lut);
    uint8_t* out = block.data() + lutAt + kLutItemHead;
    for (uint64_t i = 0; i < sampleCount; ++i) {
        uint16_t sample = 0;
        std::memcpy(&sample, samples + 2 * i, sizeof sample);
        platform::storeLE16(out + 2 * i, sample);
    }

    const uint64_t videoAt = lutAt + lutItemSize;
    put32(block, kBlockVideoOffset, static_cast<uint32_t>(videoAt));
    put32(block, kBlockVideoSize, static_cast<uint32_t>(videoItemSize));
    VideoLookParameters parameters{};
    if (haveVideo) {
        std::memcpy(block.data() + videoAt, kVideoParamKey, sizeof kVideoParamKey);
        // Video values start after the 64-byte key field.
        for (uint32_t i = 0; i < kVideoValueCount; ++i) put32(block, videoAt + kVideoItemEmpty + 4 * i, videoWords[i]);
        parameters.size = kVideoLookParametersSize;
        parameters.version = kVideoLookParametersVersion;
        // Checks that the fields from knee to the end take exactly the 19 words copied below.
        static_assert(sizeof parameters - offsetof(VideoLookParameters, knee) == kVideoValueCount * 4);
        std::memcpy(&parameters.knee, videoWords, kVideoValueCount * 4);
    }
    // Called whether or not the clip has video parameters; without them the parameters stay zero.
    addVideoLookParameterEntries(parameters, mLookEntries, 0);

    put32(block, kBlockLength, static_cast<uint32_t>(blockSize));
    kelmmxf_md5_context md5{};
    kelmmxf_md5_init(&md5);
    // MD5 of bytes 36 to the end, stored at 20; every byte from 36 on must be final before this,
    // and a later change would no longer match the digest.
    kelmmxf_md5_update(&md5, block.data() + kBlockDigestFrom, blockSize - kBlockDigestFrom);
    kelmmxf_md5_final(&md5, block.data() + kBlockDigest);
    // The name entry is read from the finished block.
    addLutFileNameEntry(std::span<const uint8_t>(block), mLookEntries, 0);

    mMetadataBlock = std::move(block);
    // Set only here, so a nonzero size always means a built block.
    mMetadataSize = static_cast<uint32_t>(blockSize);
}

uint64_t MxfContainer::duration() {
    uint64_t frames = 0;
    int32_t rc;
    {
        // The handle is used by one thread at a time, also for this read of its state.
        std::lock_guard<std::mutex> lock(mFrameReadMutex);
        rc = kelmmxf_get_duration(mHandle.get(), &frames);
    }
    if (rc != 0) throw ErrorValue("Error obtaining mxf duration for %s.", mPath.c_str());
    return frames;
}

uint64_t MxfContainer::frameSpan(uint32_t) { return mFrameSpan; }

uint32_t MxfContainer::metadataSize() { return mMetadataSize; }

// With a 1000000-byte span and the 215968-byte block: 4096 + 1000000 + 215968 = 1220064.
uint64_t MxfContainer::frameSize() { return mFrameSpan + mMetadataSize + kHeaderSize; }

void MxfContainer::dimensions(int32_t& count, int32_t& height, int32_t& width) {
    uint32_t w = 0;
    uint32_t h = 0;
    // Takes no lock, and its return code is not checked.
    kelmmxf_get_video_display_res(mHandle.get(), &w, &h);
    count = 1;
    height = static_cast<int32_t>(h);
    width = static_cast<int32_t>(w);
}

void MxfContainer::frameHeader(uint32_t frame, KelmrawHeader& header) {
    int32_t rc;
    {
        std::lock_guard<std::mutex> lock(mFrameReadMutex);
        // Fills all of the header's bytes from the library's per-frame metadata for this frame.
        rc = kelmmxf_get_frame_kelm_metadata(mHandle.get(), frame, header.bytes.data());
    }
    if (rc != 0) throw ErrorValue("Error getting mxf frame header (%s): %d", mPath.c_str(), rc);
}

void MxfContainer::frameMetadata(void* buffer, uint64_t size) {
    // A larger buffer is accepted; only mMetadataSize bytes are written.
    if (size < mMetadataSize)
        throw ErrorValue("Error getting mxf frame metadata (%s): Buffer size is too small", mPath.c_str());
    if (mMetadataSize != 0) std::memcpy(buffer, mMetadataBlock.data(), mMetadataSize);
}

void MxfContainer::readFrameImage(uint32_t frame, void* buffer, int64_t bufferSize) {
    // Held across the span lookup, seek and read so no other thread moves the file position in
    // between.
    std::lock_guard<std::mutex> lock(mFrameReadMutex);
    uint64_t offset = 0;
    uint64_t size = 0;
    const int32_t rc = kelmmxf_get_video_frame_span(mHandle.get(), frame, &offset, &size);
    if (rc != 0) throw ErrorValue("Error getting mxf frame %d (%s): %d.", static_cast<int>(frame), mPath.c_str(), rc);
    const auto pictureSize = static_cast<int64_t>(size);
    // Only a buffer smaller than this frame's picture is refused.
    if (bufferSize < pictureSize)
        throw ErrorValue("Error getting mxf frame %d (%s): wrong buffersize %ld, should be %ld", static_cast<int>(frame),
                         mPath.c_str(), static_cast<long>(bufferSize), static_cast<long>(pictureSize));
    mFile->seekRead(static_cast<int64_t>(offset), SeekFromStart);
    mFile->readBytes(buffer, size);
    // A short read is reported with the library's read-failure code.
    if (mFile->lastReadCount() != size)
        throw ErrorValue("Error getting mxf frame %d (%s): %d.", static_cast<int>(frame), mPath.c_str(),
                         static_cast<int>(KELMMXF_READ_FAILED));
}

void MxfContainer::readFile(uint32_t frame, void* buffer, uint64_t size) {
    // The buffer must match exactly, since the three parts are written at fixed offsets.
    if (size != frameSize()) throw ErrorValue("error in MxfContainer::readFile: incorrect size");
    auto* bytes = static_cast<uint8_t*>(buffer);
    KelmrawHeader header;
    frameHeader(frame, header);
    if (mMetadataSize != 0) {
        // LUT fields are rewritten only when a block exists; otherwise they stay as the library
        // gave them. With a 1000000-byte span the block starts at 1004096.
        header.setU32(kLookLutOffsetField, static_cast<uint32_t>(kHeaderSize + mFrameSpan));
        header.setU32(kLookLutSizeField, mMetadataSize);
    }
    header.setU32(kImageDataOffsetField, static_cast<uint32_t>(kHeaderSize));
    header.setU32(kImageDataSizeField, static_cast<uint32_t>(mFrameSpan));
    std::memcpy(bytes, header.bytes.data(), kHeaderSize);
    // Passing frame 0's span as the buffer size makes a frame with a larger picture throw.
    readFrameImage(frame, bytes + kHeaderSize, static_cast<int64_t>(mFrameSpan));
    frameMetadata(bytes + kHeaderSize + mFrameSpan, mMetadataSize);
}

std::string MxfContainer::path() { return mPath; }

int32_t MxfContainer::essenceType() { return mPictureEssenceType; }

bool MxfContainer::recoveryRecord(kelmmxf_recovery_record& out) const {
    // False when no recovery happened, even if a record was passed to the constructor.
    if (!mRecovered || !mRecoveryRecord) return false;
    out = *mRecoveryRecord;
    return true;
}

}  // namespace KelmFileIO
