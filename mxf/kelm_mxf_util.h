// KelmMxfUtil: the engine's reader of the MXF clips that the MXF library opens (camera raw,
// ProRes and MPEG frames). One object serves one clip on one thread:
//
//   KelmMxfUtil reader(path, owner);          // throws std::invalid_argument
//   for (uint32_t f = 0; f < reader.duration(); ++f) {
//       KelmrawHeader header;
//       reader.frameHeader(f, &header);        // the library's code
//       reader.fillFrameEntries(header, themes, f);
//   }
//   reader.readFrameHeaderAndLook(0, &header, frame, &size);   // frame + picture + look atom
//   reader.extractAudio(base);                  // base.00.wav, base.01.wav, ...
//
// The constructor throws std::invalid_argument when the file cannot be opened, when the
// library does not open it (or the clip needs recovery), or when the essence types cannot
// be read; the object then holds nothing. Frame operations return the library's codes after
// a level-4 line to the owner where one is due; nothing else throws (allocation aside).
//
// The owner is not owned and may be null; it gives the debug flag (library log level 5 or
// 0, process-wide), the channel mask for sound, receives log texts (levels 1 and 4) and the
// look's target colour space. The clip file is read through the reader's own descriptor.
//
// Diagnostics without an owner's log (the library's own lines, which it prints on standard
// output, and the WAV writer's and read callback's failures on standard error) also go to
// the calling thread's diagnostic sink (foundation/diagnostics.h): failures at level 4, the
// library's other lines at level 1.
#pragma once

#include "extraction/metadata_interface.h"
#include "foundation/metadata_theme.h"
#include "mxf/lib/kelmmxf.h"
#include "rawheader/kelmraw_header.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Copies count bytes from the descriptor `from` (at its position) to `to` through the
// buffer. 0, or -1 after its message on standard error (and to the thread's diagnostic sink,
// foundation/diagnostics.h); a read or write cut short by a
// signal is repeated, a read or write of 0 bytes is a failure.
int32_t copyFdRange(uint8_t* buffer, uint64_t capacity, int32_t from, int32_t to, uint64_t count);

class FieldEntryRefresh;

class KelmMxfUtil {
public:
    // The WAV copy stops before the RIFF size (data + 36) would pass 32 bits.
    static constexpr uint64_t kWavDataLimit = UINT32_MAX - 36;
    static constexpr uint64_t kCopyBufferSize = 1 << 20;
    static constexpr uint64_t kAtomBufferSize = 1 << 20;
    // Bytes at the start of a clip searched for the camera raw labels: the partition pack,
    // the header metadata and the first frame's key of a camera's clip lie well inside.
    static constexpr std::size_t kCameraRawProbeBytes = 1 << 20;

    // Opens the clip through the library. Throws std::invalid_argument when the file cannot
    // be opened or the library refuses it ("<path> : <the library's reason>").
    KelmMxfUtil(const std::string& clipPath, MetaDataInterface* owner);
    // True when the first kCameraRawProbeBytes of the file hold a camera raw essence
    // container label or picture item key: a clip the library refuses is then a damaged
    // camera raw clip rather than one of another kind. False when the file cannot be read.
    static bool looksLikeCameraRawClip(const std::string& path);
    virtual ~KelmMxfUtil();
    KelmMxfUtil(const KelmMxfUtil&) = delete;
    KelmMxfUtil& operator=(const KelmMxfUtil&) = delete;

    // Frames of the clip: those its header states, or those the file holds when it holds
    // fewer; 0 when the library refuses.
    uint64_t duration();
    // The frames the clip's header states, whatever the file holds.
    uint64_t statedDuration();
    // False when the frame's content package cannot be found: its index entry is missing, or
    // it lies beyond the duration. No library messages.
    bool frameInIndex(uint32_t frame);
    // The frame's 4096-byte header (the clip header with the frame's dynamic block over it).
    int32_t frameHeader(uint32_t frame, KelmrawHeader* header);
    // The frame's picture bytes in a new array; 0, the library's code, or -4 when the read
    // fails or comes short (or the span reaches past the end of the file).
    int32_t frameSpan(uint32_t frame, std::unique_ptr<uint8_t[]>& bytes, uint64_t* offset, uint64_t* size);
    // The frame in the camera raw frame file layout: header, picture, look atom, 8 zero
    // bytes; *size = S + A + 4104. 0, the LUT lookup's code (-11 without LUT or video
    // parameters), or -4 when the picture read failed (the header and the look stay usable).
    int32_t readFrameHeaderAndLook(uint32_t frame, KelmrawHeader* header, std::unique_ptr<uint8_t[]>& bytes,
                                   uint64_t* size);
    // Appends the twelve header themes with the clip's own entries and puts "Time Code"
    // first; sets the owner's look target colour space when the clip has a look LUT.
    void fillFrameEntries(const KelmrawHeader& header, std::vector<MetaDataTheme>& themes, uint32_t frame);

    // The twelve header themes one by one, in fillFrameEntries' order ("Time Code" aside).
    static constexpr std::size_t kFrameThemeCount = 12;
    static constexpr std::size_t kClipTheme = 0;
    static constexpr std::size_t kCameraDeviceTheme = 1;  // holds "Master TC"
    // The header bytes [offset, offset + length) that a theme's entries are made from: two
    // headers equal there give the theme the same entries (within one clip and reader).
    struct FrameThemeBytes {
        std::size_t offset;
        std::size_t length;
    };
    static const std::array<FrameThemeBytes, kFrameThemeCount>& frameThemeBytes();
    // Makes `out` header theme number `theme` (< kFrameThemeCount): its name, its entries
    // (those it held are dropped, its memory is kept) and no attributes.
    void fillFrameTheme(const KelmrawHeader& header, std::size_t theme, MetaDataTheme& out);
    // Brings `out`, header theme number `theme` as fillFrameTheme made it from `before` (debug
    // off; entries may have been removed by name since), to what it makes from `after`, in
    // place, for the themes whose values follow from their fields alone (lens, VFX); `refresh`
    // is the theme's plan (see FieldEntryRefresh). False, with nothing changed, for other themes
    // or when the theme's entries would not be the same ones.
    bool refreshFrameTheme(const KelmrawHeader& before, const KelmrawHeader& after, std::size_t theme,
                           MetaDataTheme& out, FieldEntryRefresh& refresh) const;
    // One mono WAV file per selected channel (channels 1 to 32 can be selected): 0 when every
    // selected channel was written, -1 when any was not (each logged), -11 when no selected channel exists, the library's code
    // when the channel count cannot be had, 0 without channels.
    int32_t extractAudio(const std::string& basePath);
    // basePath.NN.wav with channel's samples of frames first to last; 0 or -1 (messages on
    // standard error and to the thread's diagnostic sink). The file is created new, never
    // through a link or over an existing file: when the name is taken it becomes
    // "basePath copy (N).NN.wav" (first free N). A file that fails before it is whole is
    // removed. Stops with -1 (header fixed for what was written, the file kept) before the
    // data would pass dataLimit bytes. `outputs`, when given, learns of the file and of every
    // byte written to it; when it refuses more bytes, the file stops there with -1 and is
    // removed.
    static int32_t writeChannelWav(kelmmxf_file_t* handle, const char* basePath, int32_t clipDescriptor,
                                   uint32_t channel, uint64_t first, uint64_t last,
                                   uint64_t dataLimit = kWavDataLimit, MetaDataInterface* outputs = nullptr);

    void setLensDataEnabled(bool enabled) { lensDataEnabled = enabled; }
    void setShowQuickTimeKeys(bool show) { showQuickTimeKeys = show; }
    bool isLensDataEnabled() const { return lensDataEnabled; }
    bool isShowQuickTimeKeys() const { return showQuickTimeKeys; }

    // Asks for the clip metadata references 0, 1, 9 to 12 and track 0's 13 to 16; the last
    // call's code.
    int32_t probeMetadataRefs();
    // The library's read callback; user is the reader.
    static int64_t readCallback(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position,
                                uint64_t size, void* user);

    kelmmxf_file_t* handle() const { return handle_; }

    int32_t pictureEssenceType = 0;  // 1 camera raw, 2 MPEG, 4 ProRes
    // The name of the picture essence in messages: "KELMRAW", "MPEG-2", "ProRes", else "unknown".
    std::string essenceName() const;
    int32_t soundEssenceType = 0;

private:
    void log(int32_t level, const std::string& text) const;
    bool debug() const;
    // Reads size bytes at the offset; false when the read fails or comes short.
    bool readPicture(uint64_t offset, uint8_t* bytes, uint64_t size) const;
    // The look atom of the clip into atom (A bytes); the LUT lookup's code.
    int32_t buildLookAtom(std::vector<uint8_t>& atom, uint64_t* atomSize);

    kelmmxf_file_t* handle_ = nullptr;
    int32_t descriptor = -1;
    std::string clipPath;
    MetaDataInterface* owner;
    bool lensDataEnabled = true;
    bool showQuickTimeKeys = false;
};
