// MxfContainer: an MXF clip as a ClipContainer, read through the MXF library.
//
//   KelmFileIO::MxfContainer clip(path, nullptr);     // throws ErrorValue
//   std::vector<uint8_t> file(clip.frameSize());
//   clip.readFile(0, file.data(), file.size());       // header, picture, metadata block
//
// The clip file is opened once, for reading, through a DiskFileAccessorPosix, by the bytes of
// its path under any locale; the library reads it through readCallback. Every frame's image
// is taken to be as large as the first frame's picture (frameSpan), which is the layout of a
// camera raw clip.
//
// A clip that was cut off (the library opens it with "recovery needed") is recovered at
// construction: a recovery record from an earlier opening of the same clip is applied when
// its clip UMID matches, otherwise the file is searched for its last complete frame. The
// record that then holds is available through recoveryRecord() for the next opening.
//
// The metadata block is built once, from the clip's look: the 3D LUT (key 2, else key 0),
// the look file information and the video look parameters, in the colour library's 3D LUT
// block layout ("KRFLUT3D", with an MD5 digest of its bytes from 36 to the end). A clip
// without look LUT has no block. Building it also makes the look entries (the video look
// parameter entries and "Lut File Name").
//
// Threads: one mutex keeps each use of the file (a seek and its read, and every library call
// that may read) together, and duration() takes it too (the library handle serves one
// thread at a time); the operations may be called from several threads at once.
// frameMetadata, dimensions and the plain getters take no lock.
//
// Used by the GUI program only; the console program does not link this folder.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clipio/container/clip_container.h"
#include "clipio/file_accessor.h"
#include "foundation/metadata_theme.h"
#include "mxf/lib/kelmmxf_recover.h"

namespace KelmFileIO {

class MxfContainer : public ClipContainer {
public:
    // Opens the clip; recoveryRecord is a record from an earlier opening of the same clip,
    // or null. Throws ErrorValue on every failure.
    MxfContainer(const std::string& path, const kelmmxf_recovery_record* recoveryRecord);
    ~MxfContainer() override;
    MxfContainer(const MxfContainer&) = delete;
    MxfContainer& operator=(const MxfContainer&) = delete;

    uint64_t duration() override;
    uint64_t frameSpan(uint32_t frame) override;
    uint32_t metadataSize() override;
    uint64_t frameSize() override;
    // count is always 1; height and width are the display resolution.
    void dimensions(int32_t& count, int32_t& height, int32_t& width) override;
    void frameHeader(uint32_t frame, KelmrawHeader& header) override;
    void frameMetadata(void* buffer, uint64_t size) override;
    void readFrameImage(uint32_t frame, void* buffer, int64_t bufferSize) override;
    void readFile(uint32_t frame, void* buffer, uint64_t size) override;
    std::string path() override;
    int32_t essenceType() override;

    int32_t soundEssenceType() const { return mSoundEssenceType; }
    // True when the library reported at opening that the clip needed recovery.
    bool wasRecovered() const { return mRecovered; }
    // Copies the recovery record and returns true, when the clip was recovered.
    bool recoveryRecord(kelmmxf_recovery_record& out) const;
    std::vector<MetaDataEntry> lookEntries() const { return mLookEntries; }

    // The library's read callback: `size` bytes at the position into the media buffer's
    // memory at `offset`; the bytes read (0 at the end of the file), or -1.
    static int64_t readCallback(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position,
                                uint64_t size, void* user);
    // The library's file attributes callback: attributes[0] is the size of the clip file;
    // 0, or -1 when it cannot be had.
    static int32_t fileAttributesCallback(uint64_t attributes[4], void* user);

private:
    void open(const kelmmxf_recovery_record* recoveryRecord);
    void buildMetadataBlock();

    // Members are released in the reverse order: look entries, block, record, handle,
    // accessor, path, mutex.
    std::mutex mFrameReadMutex;
    std::string mPath;
    std::unique_ptr<FileAccessor> mFile;
    kelmmxf_handle_ptr mHandle;
    std::unique_ptr<kelmmxf_recovery_record> mRecoveryRecord;
    std::vector<uint8_t> mMetadataBlock;
    uint64_t mFrameSpan = 0;
    uint32_t mMetadataSize = 0;
    int32_t mPictureEssenceType = 0;
    int32_t mSoundEssenceType = 0;
    bool mRecovered = false;
    std::vector<MetaDataEntry> mLookEntries;
};

}  // namespace KelmFileIO
