// KelmMxfUtil: opening the clip, the read callback, frame headers, frame spans and the
// frame assembled with its look atom.
#include "mxf/kelm_mxf_util.h"

#include "foundation/diagnostics.h"
#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_maker.h"
#include "mxf/lib/kelmmxf_read.h"
#include "platform/byte_order.h"
#include "platform/file_descriptor.h"
#include "platform/system_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

// Reads a camera raw MXF clip through the kelmmxf library, which pulls its bytes through
// readCallback from the descriptor the constructor opens. The constructor opens the file,
// registers the callback with this object as user data and records the picture and sound essence
// types; on any failure it releases the handle and the descriptor and throws. frameSpan reads a
// frame's picture alone. readFrameHeaderAndLook assembles one buffer from the 4096-byte frame
// header, the picture and a look atom that buildLookAtom builds from the clip's 3D LUT, look note
// and video parameters. Both check the spans the clip gives against the file size before
// allocating.
constexpr uint32_t kHeaderSize = 4096;
// The fixed head of the look atom. The note, or else the LUT block, starts right after it.
constexpr uint32_t kAtomHeadSize = 192;
// The marker for an absent offset or size, both in the atom head and in the LUT head's note size.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Written, with its terminating zero, at the start of the design block when video parameters
// exist.
constexpr char kVideoParamKey[] = "com.kelm.kct.video_param";

// Header fields the assembled frame sets.
constexpr std::size_t kImageDataOffsetField = 68;
constexpr std::size_t kImageDataSizeField = 72;
// Every assembled frame gets the value 2 here.
constexpr std::size_t kLookLutTypeField = 236;
constexpr std::size_t kLookLutOffsetField = 240;
constexpr std::size_t kLookLutSizeField = 244;

// Stores a value as little-endian, whatever the host byte order.
void put32(std::vector<uint8_t>& atom, std::size_t at, uint32_t v) { platform::storeLE32(atom.data() + at, v); }

// A zero-terminated text of at most 63 characters from a 64-byte field.
void putName(std::vector<uint8_t>& atom, std::size_t at, const char* field) {
    const std::size_t n = strnlen(field, 63);
    // No terminator is copied. The zero comes from the atom buffer, which is zero-filled before
    // the head is written, and the 63-byte limit leaves byte 64 of the field zero.
    std::memcpy(atom.data() + at, field, n);
}

// The library's lines: printed as the library prints them without a callback, and handed to
// the thread's diagnostic sink, its errors (level 0) as failures, the others (shown in
// verbose runs) as information.
void libraryLogLine(const char* text, uint32_t level) {
    std::printf("%s\n", text);
    // Library level 0 is forwarded with level 4; every other level is forwarded with level 1.
    foundation::forwardDiagnostic(level == 0 ? 4 : 1, std::string(text) + "\n");
}

}  // namespace

KelmMxfUtil::KelmMxfUtil(const std::string& path, MetaDataInterface* owner_) : clipPath(path), owner(owner_) {
    // The library logs at level 5 in debug runs and at level 0 otherwise. Without an owner, debug
    // is false.
    kelmmxf_set_logging(debug() ? 5 : 0, &libraryLogLine);
    // The descriptor must be open before kelmmxf_open_read, because the library reads the clip
    // through readCallback, which uses it.
    descriptor = platform::openReadOnly(clipPath);
    if (descriptor < 0)
        throw std::invalid_argument("Failed to open file: " + clipPath + " : " + platform::lastSystemErrorText());

    kelmmxf_io_callbacks callbacks{};
    callbacks.read = &KelmMxfUtil::readCallback;
    callbacks.user = this;
    int32_t status = 0;
    handle_ = kelmmxf_open_read(&callbacks, KELMMXF_OPEN_OTHER_ESSENCE, &status);
    if (status != 0) {
        // The library's own reason: the system's error text says nothing after a refusal.
        const std::string text = clipPath + " : " + kelmmxf_error_text(status);
        // The handle and the descriptor are both released before throwing, so a failed constructor
        // leaves nothing open.
        kelmmxf_close(handle_);
        handle_ = nullptr;
        platform::closeDescriptor(descriptor);
        descriptor = -1;
        throw std::invalid_argument(text);
    }
    uint32_t picture = 0;
    uint32_t sound = 0;
    // A null handle is treated the same as a failed essence type query.
    if (handle_ == nullptr || kelmmxf_get_essence_types(handle_, &picture, &sound) != 0) {
        kelmmxf_close(handle_);
        handle_ = nullptr;
        platform::closeDescriptor(descriptor);
        descriptor = -1;
        throw std::invalid_argument("Error getting mxf essence types.");
    }
    pictureEssenceType = static_cast<int32_t>(picture);
    soundEssenceType = static_cast<int32_t>(sound);
}

bool KelmMxfUtil::looksLikeCameraRawClip(const std::string& path) {
    platform::UniqueDescriptor file(platform::openReadOnly(path));
    if (!file) return false;
    std::vector<uint8_t> bytes(kCameraRawProbeBytes);
    std::size_t held = 0;
    while (held < bytes.size()) {
        // Reads from the start of the file, retries after EINTR and stops at end of file or on
        // error. A short file is searched only over the bytes it gave.
        const int64_t n = platform::readAt(file.get(), bytes.data() + held, bytes.size() - held, held);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        held += static_cast<std::size_t>(n);
    }
    bytes.resize(held);
    for (const kelmmxf_ul_entry* label :
         {KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_CONTAINER, KELMMXF_UL_KELMRAW_FRAME_WRAPPED_PICTURE_TRACK_CONTAINER_LABEL,
          KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_FRAME_WRAPPING}) {
        // The clip counts as camera raw if any of the three label keys appears anywhere in the
        // probed bytes.
        if (std::search(bytes.begin(), bytes.end(), std::begin(label->key), std::end(label->key)) != bytes.end())
            return true;
    }
    return false;
}

KelmMxfUtil::~KelmMxfUtil() {
    // The handle is closed before the descriptor that its read callback reads.
    kelmmxf_close(handle_);
    platform::closeDescriptor(descriptor);
}

void KelmMxfUtil::log(int32_t level, const std::string& text) const {
    if (owner != nullptr) owner->log(level, text);
}

bool KelmMxfUtil::debug() const { return owner != nullptr && owner->isDebug(); }

int64_t KelmMxfUtil::readCallback(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position,
                                  uint64_t size, void* user) {
    static const char* const kName = "KelmMxfUtil::readCallback";
    if (buffer == nullptr || user == nullptr || position == nullptr || buffer->data == nullptr) {
        foundation::printDiagnostic(4, std::string("[") + kName + ":624] called with zero pointer\n");
        return -1;
    }
    const auto* self = static_cast<const KelmMxfUtil*>(user);
    // A position from the end goes through a seek that returns the absolute offset. A negative
    // position from the start fails with EINVAL.
    int64_t at = position->position;
    if (position->from_end) {
        at = platform::seekDescriptor(self->descriptor, position->position, true);
    } else if (at < 0) {
        errno = EINVAL;
        at = -1;
    }
    if (at < 0) {
        const int error = errno;
        foundation::printDiagnostic(
            4, std::string("[") + kName + ":634] seek failed, errno: " + std::to_string(error) + "\n");
        return -1;
    }
    // Writes at offset bytes into the library buffer and returns what readAt returns, the byte
    // count or a negative value.
    return platform::readAt(self->descriptor, buffer->data + offset, size, static_cast<uint64_t>(at));
}

uint64_t KelmMxfUtil::duration() {
    uint64_t frames = 0;
    // A failed query gives 0, the same result as an empty clip.
    if (kelmmxf_get_duration(handle_, &frames) != 0) return 0;
    return frames;
}

uint64_t KelmMxfUtil::statedDuration() {
    uint64_t frames = 0;
    if (kelmmxf_get_stated_duration(handle_, &frames) != 0) return 0;
    return frames;
}

// True only when the library returns 0 for the frame.
bool KelmMxfUtil::frameInIndex(uint32_t frame) { return kelmmxf_frame_in_index(handle_, frame) == 0; }

std::string KelmMxfUtil::essenceName() const {
    // These are the same essence type codes that the image data theme maps to recording codecs.
    switch (pictureEssenceType) {
    case 1: return "KELMRAW";
    case 2: return "MPEG-2";
    case 4: return "ProRes";
    default: return "unknown";
    }
}

int32_t KelmMxfUtil::frameHeader(uint32_t frame, KelmrawHeader* header) {
    if (header == nullptr) return KELMMXF_BAD_PARAM;
    return kelmmxf_get_frame_kelm_metadata(handle_, frame, header->bytes.data());
}

bool KelmMxfUtil::readPicture(uint64_t offset, uint8_t* bytes, uint64_t size) const {
    uint64_t done = 0;
    while (done < size) {
        const int64_t got = platform::readAt(descriptor, bytes + done, size - done, offset + done);
        if (got < 0 && errno == EINTR) continue;
        // End of file before size bytes counts as a failure, as does any error other than EINTR.
        if (got <= 0) return false;
        done += static_cast<uint64_t>(got);
    }
    return true;
}

int32_t KelmMxfUtil::frameSpan(uint32_t frame, std::unique_ptr<uint8_t[]>& bytes, uint64_t* offset, uint64_t* size) {
    // The outputs are zeroed first, so every failure after this point leaves a size of 0.
    if (offset == nullptr || size == nullptr) return KELMMXF_BAD_PARAM;
    *offset = 0;
    *size = 0;
    const int32_t rc = kelmmxf_get_video_frame_span(handle_, frame, offset, size);
    if (rc != 0) {
        log(4, "Failed to retrieve span of frame " + std::to_string(frame) + "\n");
        return rc;
    }
    // The span comes from the clip: it must lie in the file before anything is allocated.
    const int64_t fileSize = platform::descriptorSize(descriptor);
    // Checking size against fileSize - offset avoids overflow in offset + size. For example, with
    // a 10,000-byte file and an offset of 9,000, a size of 2,000 exceeds the 1,000 bytes left and
    // is rejected.
    if (fileSize < 0 || *offset > static_cast<uint64_t>(fileSize) || *size > static_cast<uint64_t>(fileSize) - *offset) {
        log(4, "Failed to read frame " + std::to_string(frame) + "\n");
        *size = 0;
        return KELMMXF_READ_FAILED;
    }
    bytes = std::make_unique<uint8_t[]>(*size);
    if (!readPicture(*offset, bytes.get(), *size)) {
        log(4, "Failed to read frame " + std::to_string(frame) + "\n");
        *size = 0;
        return KELMMXF_READ_FAILED;
    }
    return 0;
}

int32_t KelmMxfUtil::buildLookAtom(std::vector<uint8_t>& atom, uint64_t* atomSize) {
    *atomSize = 0;
    const kelmmxf_lut_chunk* lut = nullptr;
    kelmmxf_lut3d_head head{};
    // Key 2 is tried first and key 0 second. The head is reset so that nothing from the first
    // attempt survives.
    int32_t result = kelmmxf_get_clip_lut(handle_, 2, &lut, &head);
    if (result != 0) {
        head = kelmmxf_lut3d_head{};
        result = kelmmxf_get_clip_lut(handle_, 0, &lut, &head);
        if (result != 0) return result;
    }
    if (lut == nullptr) return KELMMXF_NOT_AVAILABLE;

    // The note, when the head announces one and the look file information holds it.
    const kelmmxf_look_file_info* info = nullptr;
    uint64_t noteLength = 0;
    // The note is used only when the head announces a size that is neither 0 nor kNone and the
    // look information holds it.
    if (head.note_size != 0 && head.note_size != kNone && kelmmxf_get_clip_look_information(handle_, &info) == 0 &&
        info != nullptr)
        noteLength = info->note_length;
    const uint32_t* words = nullptr;
    const int32_t videoResult = kelmmxf_get_clip_video_params(handle_, &words);
    const bool withVideo = videoResult == 0 && words != nullptr;

    // 64-bit sizes: M is a 16-bit count, 6 x M^3 passes 32 bits.
    const uint64_t m = lut->mesh_size;
    const uint64_t points = m * m * m;
    // The block is 12 bytes of mesh size, scale and zero, followed by 3 × M³ 16-bit values padded
    // to 4 bytes. For M = 17, 6 × 4913 = 29478 rounds up to 29480, giving 29492 bytes.
    const uint64_t lutBlock = 12 + ((6 * points + 3) & ~uint64_t{3});
    // 140 bytes is the 64-byte key field plus 19 four-byte words. Without video parameters, the
    // block is 64 zero bytes.
    const uint64_t designSize = withVideo ? 140 : 64;
    const uint64_t total = kAtomHeadSize + noteLength + lutBlock + designSize;
    // An atom that would not fit returns 0 with atomSize still 0, so the caller builds a frame
    // without an atom.
    if (total > kAtomBufferSize) {
        log(4, "Error reading Look LUT: LUT is too big!\n");
        return 0;
    }

    // The head is laid out as magic (0), version (8), revision (12), total size (16), MD5 (20),
    // LUT name (36), colour space (100), LUT offset and size (164, 168), design offset and size
    // (172, 176), and note offset and size (180, 184).
    atom.assign(kAtomBufferSize, 0);
    std::memcpy(atom.data(), head.magic, 8);
    put32(atom, 8, head.version);
    put32(atom, 12, head.revision);
    putName(atom, 36, head.lut_file_name);
    putName(atom, 100, head.color_space);
    put32(atom, 180, kNone);
    put32(atom, 184, kNone);
    uint64_t d = kAtomHeadSize;
    if (noteLength != 0) {
        put32(atom, 180, kAtomHeadSize);
        put32(atom, 184, static_cast<uint32_t>(noteLength));
        std::memcpy(atom.data() + d, info->note, noteLength);
        d += noteLength;
    }

    put32(atom, 164, static_cast<uint32_t>(d));
    put32(atom, 168, static_cast<uint32_t>(lutBlock));
    put32(atom, d, static_cast<uint32_t>(m));
    put32(atom, d + 4, lut->value_scale);
    put32(atom, d + 8, 0);
    const auto* entries = reinterpret_cast<const uint8_t*>(lut) + kelmmxf_lut_header_size(lut);
    uint8_t* out = atom.data() + d + 12;
    for (uint64_t i = 0; i < 3 * points; ++i) {
        uint16_t e = 0;
        // Entries are read with memcpy because they may be unaligned, and each is rewritten as
        // little-endian.
        std::memcpy(&e, entries + 2 * i, 2);
        platform::storeLE16(out + 2 * i, e);
    }
    d += lutBlock;

    put32(atom, 172, static_cast<uint32_t>(d));
    put32(atom, 176, static_cast<uint32_t>(designSize));
    if (withVideo) {
        std::memcpy(atom.data() + d, kVideoParamKey, sizeof kVideoParamKey);
        for (uint32_t i = 0; i < 19; ++i) put32(atom, d + 64 + 4 * i, words[i]);
    } else {
        // The atom is still complete, but the result reports that the video parameters are
        // missing.
        result = videoResult != 0 ? videoResult : KELMMXF_NOT_AVAILABLE;
    }
    d += designSize;

    put32(atom, 16, static_cast<uint32_t>(d));
    kelmmxf_md5_context md5{};
    kelmmxf_md5_init(&md5);
    // The digest covers everything from the LUT name to the end of the atom, so the total size at
    // 16 must be set first and stays outside it. The 16-byte digest fills bytes 20 to 35.
    kelmmxf_md5_update(&md5, atom.data() + 36, d - 36);
    kelmmxf_md5_final(&md5, atom.data() + 20);
    *atomSize = d;
    return result;
}

int32_t KelmMxfUtil::readFrameHeaderAndLook(uint32_t frame, KelmrawHeader* header, std::unique_ptr<uint8_t[]>& bytes,
                                            uint64_t* size) {
    if (header == nullptr || size == nullptr) return KELMMXF_BAD_PARAM;
    uint64_t offset = 0;
    uint64_t pictureSize = 0;
    int32_t rc = kelmmxf_get_video_frame_span(handle_, frame, &offset, &pictureSize);
    if (rc != 0) {
        log(4, "Failed to retrieve span of frame " + std::to_string(frame) + "\n");
        return rc;
    }
    rc = kelmmxf_get_frame_kelm_metadata(handle_, frame, header->bytes.data());
    if (rc != 0) {
        log(4, "Failed to retrieve header of frame " + std::to_string(frame) + "\n");
        return rc;
    }
    // The picture size comes from the clip: a span the file cannot hold is not allocated
    // (the frame then carries no picture bytes and says so in its header).
    const int64_t fileSize = platform::descriptorSize(descriptor);
    // An invalid span does not fail at once: the frame is built with a picture size of 0, and the
    // call later reports a read failure.
    bool pictureRead = fileSize >= 0 && offset <= static_cast<uint64_t>(fileSize) &&
                       pictureSize <= static_cast<uint64_t>(fileSize) - offset;
    const uint64_t picture = pictureRead ? pictureSize : 0;

    // The header fields are set before the header is copied into the frame buffer at the end.
    header->setU32(kImageDataOffsetField, kHeaderSize);
    header->setU32(kImageDataSizeField, static_cast<uint32_t>(picture));
    header->setU32(kLookLutTypeField, 2);
    header->setU32(kLookLutOffsetField, kNone);

    // The atom buffer lives only for this call.
    uint64_t atomSize = 0;
    int32_t result = 0;
    std::unique_ptr<uint8_t[]> frameBytes;
    {
        std::vector<uint8_t> atom;
        result = buildLookAtom(atom, &atomSize);
        if (atomSize != 0) header->setU32(kLookLutOffsetField, static_cast<uint32_t>(kHeaderSize + picture));
        header->setU32(kLookLutSizeField, static_cast<uint32_t>(atomSize));
        *size = picture + atomSize + kHeaderSize + 8;
        frameBytes = std::make_unique<uint8_t[]>(*size);
        if (atomSize != 0) std::memcpy(frameBytes.get() + kHeaderSize + picture, atom.data(), atomSize);
    }
    std::memcpy(frameBytes.get(), header->bytes.data(), kHeaderSize);
    // The picture is read only for a valid span. A failure here replaces any atom result with a
    // read failure, but the buffer is still handed out.
    if (pictureRead) pictureRead = readPicture(offset, frameBytes.get() + kHeaderSize, picture);
    bytes = std::move(frameBytes);
    if (!pictureRead) {
        log(4, "Failed to read frame " + std::to_string(frame) + "\n");
        result = KELMMXF_READ_FAILED;
    }
    return result;
}

int32_t KelmMxfUtil::probeMetadataRefs() {
    const uint8_t* value = nullptr;
    int32_t rc = 0;
    // Each query overwrites rc, so only the result of the last track query (type 16) is returned.
    for (int32_t type : {0, 1, 9, 10, 11, 12}) rc = kelmmxf_get_clip_metadata_ref(handle_, type, &value);
    for (int32_t type : {13, 14, 15, 16}) rc = kelmmxf_get_track_metadata_ref(handle_, type, 0, &value);
    return rc;
}
