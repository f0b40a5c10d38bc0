// Sound access of a read handle and the WAV header of one extracted channel.
#include "mxf/lib/kelmmxf_audio.h"

#include "mxf/lib/kelmmxf_read.h"
#include "mxf/lib/kelmmxf_read_internal.h"
#include "platform/system_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace kelmmxf_detail;

namespace {

// Sound counts as present only when the flag is set, at least one channel exists and an element
// key is known. The key is needed because the frame span check compares it with the bytes in front
// of each frame's samples.
bool hasSound(const kelmmxf_file_t* h) {
    return h->sound_present != 0 && h->sound_channel_count != 0 && h->sound_element_key != nullptr;
}

// Stores the low 16 bits of v with the least significant byte first, the order of RIFF fields; any
// higher bits of v are dropped.
void le16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Builds the 32-bit little-endian field from two 16-bit halves, e.g. 48000 (0x0000BB80) gives the
// bytes 80 BB 00 00.
void le32(uint8_t* p, uint32_t v) {
    le16(p, v);
    le16(p + 2, v >> 16);
}

// Reads back a 16-bit little-endian field, so the update function can take the channel count and
// block align from a header built by kelmmxf_audio_build_wav_header.
uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

int32_t kelmmxf_get_number_of_audio_channels(kelmmxf_file_t* file, uint32_t* channels) {
    if (file == nullptr || channels == nullptr) return nullArgument("kelmmxf_get_number_of_audio_channels");
    if (!hasSound(file)) return KELMMXF_NOT_AVAILABLE;
    *channels = file->sound_channel_count;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_audio_samples(kelmmxf_file_t* file, uint64_t frame, uint32_t* samples) {
    static const char* const kName = "kelmmxf_get_audio_samples";
    if (file == nullptr || samples == nullptr) return nullArgument(kName);
    if ((file->init_bits & KELMMXF_INIT_LAYOUT_READY) == 0 || !hasSound(file)) {
        kelmmxf_log(0, "Error: %s called for uninitialized file", kName);
        return KELMMXF_NOT_INITIALIZED;
    }
    // The duration bound is skipped for clips flagged as needing recovery, so frames past the
    // recorded duration still get a count.
    if (frame >= file->duration && (file->state_flags & KELMMXF_STATE_RECOVERY_NEEDED) == 0) {
        kelmmxf_log(0, "Error: %s frame id out of range (%llu)", kName, static_cast<unsigned long long>(frame));
        return KELMMXF_OUT_OF_RANGE;
    }
    // Every frame gets the smallest count, plus one when the clip has a sample sequence and bit
    // (frame mod length) of the mask is set. The & 31 keeps the shift inside the 32-bit mask
    // whatever the length. With length 0 every frame gets the same count, e.g. 1920 at 48000 Hz
    // and 25 frames per second.
    uint32_t count = file->sample_sequence_least;
    if (file->sample_sequence_length != 0) {
        const uint32_t k = static_cast<uint32_t>(frame % file->sample_sequence_length) & 31;
        count += (file->sample_sequence_mask >> k) & 1;
    }
    *samples = count;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_audio_frame_span(kelmmxf_file_t* file, uint64_t frame, uint32_t channel, uint64_t* offset,
                                     uint64_t* size) {
    static const char* const kName = "kelmmxf_get_audio_frame_span";
    if (file == nullptr || offset == nullptr || size == nullptr) return nullArgument(kName);
    kelmmxf_file_t* h = file;
    uint64_t package = 0;
    // The span comes from two lookups, the frame's content package offset in the file and the
    // channel's offset inside that package; both must succeed before anything is read.
    int32_t rc = kelmmxf_get_cp_offset(h, frame, &package);
    if (rc != KELMMXF_SUCCESS) return rc;
    uint64_t relative = 0;
    rc = kelmmxf_get_audio_relative_offset(h, frame, channel, &relative);
    if (rc != KELMMXF_SUCCESS) return rc;

    // With frame checks on, the sound_header_size bytes right before the samples are read into the
    // scratch buffer and must start with the sound element key; rest tells where the read bytes
    // begin inside the scratch buffer.
    if (h->open_flags & KELMMXF_OPEN_FRAME_CHECKS) {
        if (h->scratch.data == nullptr) {
            kelmmxf_log(0, "%s: scratch buffer not initialized", kName);
            return KELMMXF_NOT_INITIALIZED;
        }
        // Guards the subtraction below: a package offset plus relative offset smaller than the
        // header would wrap to a huge file position.
        if (package + relative < h->sound_header_size) return KELMMXF_INVALID_DATA;
        uint32_t rest = 0;
        const int64_t got = readScratchAligned(h, package + relative - h->sound_header_size, h->sound_header_size,
                                               &rest, kName);
        // KELMMXF_INTERNAL_ERROR is passed on as it is; any other negative result is reported as a
        // failed read, with errno and its text.
        if (got == KELMMXF_INTERNAL_ERROR) return KELMMXF_INTERNAL_ERROR;
        if (got < 0) {
            const int error = errno;
            kelmmxf_log(0, "error during read (%d/%s)", error, platform::systemErrorText(error).c_str());
            return KELMMXF_READ_FAILED;
        }
        // Fewer than 16 bytes cannot hold a key, so there is nothing to compare.
        if (got < 16) return KELMMXF_NOT_FOUND;
        rc = kelmmxf_check_key(h->scratch.data + rest, h->sound_element_key);
        if (rc != KELMMXF_SUCCESS) return rc;
    }

    uint32_t samples = 0;
    rc = kelmmxf_get_audio_samples(h, frame, &samples);
    if (rc != KELMMXF_SUCCESS) return rc;
    // Byte count of one channel for one frame, e.g. 1602 samples at 24 bits give 1602 × 24 / 8 =
    // 4806 bytes.
    const uint64_t bytes = static_cast<uint64_t>(samples) * h->quantization_bits / 8;

    // The samples must lie inside the frame's package: the relative offset and the bit
    // depth come from the clip.
    uint32_t packageLength = 0;
    rc = kelmmxf_get_cp_length(h, frame, &packageLength);
    if (rc != KELMMXF_SUCCESS) return rc;
    // Testing relative against the length first keeps packageLength - relative from wrapping. E.g.
    // relative 6000, 4806 bytes and a 12288-byte package pass, because 6288 ≥ 4806.
    if (relative > packageLength || bytes > packageLength - relative) {
        kelmmxf_log(0, "%s: sound of frame %llu channel %u does not fit its package (%llu + %llu > %lu)", kName,
                    static_cast<unsigned long long>(frame), channel, static_cast<unsigned long long>(relative),
                    static_cast<unsigned long long>(bytes), static_cast<unsigned long>(packageLength));
        return KELMMXF_INVALID_DATA;
    }
    *offset = package + relative;
    *size = bytes;
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_get_clip_audio_params(kelmmxf_file_t* file, uint32_t* channels, uint32_t* rate, uint32_t* bits,
                                      kelmmxf_audio_sample_sequence* sequence) {
    static const char* const kName = "kelmmxf_get_clip_audio_params";
    if (file == nullptr || channels == nullptr || rate == nullptr || bits == nullptr) return nullArgument(kName);
    // Write handles are refused before any output is stored.
    if (isWriteHandle(file)) return KELMMXF_NOT_AVAILABLE;
    *channels = file->sound_channel_count;
    if (!hasSound(file)) return KELMMXF_NOT_AVAILABLE;
    *rate = file->audio_sample_rate_numerator;
    *bits = file->quantization_bits;
    if (sequence != nullptr) {
        // The sample sequence fields are filled by kelmmxf_init_cp_internals, so it runs first
        // when the layout is not ready yet. On its error *channels, *rate and *bits already hold
        // their values.
        if ((file->init_bits & KELMMXF_INIT_LAYOUT_READY) == 0) {
            const int32_t rc = kelmmxf_init_cp_internals(file);
            if (rc != KELMMXF_SUCCESS) return rc;
        }
        // Same five-word layout as kelmmxf_setup_audio_sample_sequence fills on the writing side:
        // two zero words, the smallest count, the sequence length and the mask.
        sequence->words[0] = 0;
        sequence->words[1] = 0;
        sequence->words[2] = file->sample_sequence_least;
        sequence->words[3] = file->sample_sequence_length;
        sequence->words[4] = file->sample_sequence_mask;
    }
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_audio_build_wav_header(uint8_t** header, uint32_t* size, kelmmxf_file_t* file) {
    static const char* const kName = "kelmmxf_audio_build_wav_header";
    if (header == nullptr || size == nullptr || file == nullptr) {
        kelmmxf_log(0, "Error: %s called with NULL pointer", kName);
        return KELMMXF_BAD_PARAM;
    }
    // calloc zeroes all 44 bytes. The pointer goes out before any later check, so the caller holds
    // it on every return after this point.
    auto* h = static_cast<uint8_t*>(std::calloc(KELMMXF_WAV_HEADER_SIZE, 1));
    *header = h;
    if (h == nullptr) {
        kelmmxf_log(0, "Error: %s could not allocate buffer for WAV header", kName);
        return KELMMXF_ALLOC_FAILED;
    }
    // Checked here because both rate divisions below use this denominator.
    if (file->audio_sample_rate_denominator == 0) {
        kelmmxf_log(0, "Error: %s found sample rate denominator == 0", kName);
        return KELMMXF_INVALID_DATA;
    }
    // Quantization bits are cut to whole bytes, e.g. 24 bits give 3 bytes per sample. The rate is
    // numerator / denominator with integer division, and the byte rate is bytes per sample ×
    // numerator / denominator, e.g. 3 × 48000 / 1 = 144000.
    const uint32_t bytesPerSample = file->quantization_bits >> 3;
    const uint32_t sampleRate = file->audio_sample_rate_numerator / file->audio_sample_rate_denominator;
    const uint32_t byteRate = bytesPerSample * file->audio_sample_rate_numerator / file->audio_sample_rate_denominator;
    *size = KELMMXF_WAV_HEADER_SIZE;
    // Canonical RIFF/WAVE layout: fmt chunk size 16, format 1 (PCM) and 1 channel, then rate, byte
    // rate, block align (one sample) and bits per sample. The size fields at 4 and 40 stay 0 until
    // kelmmxf_audio_update_wav_sample_count fills them.
    std::memcpy(h, "RIFF", 4);
    le32(h + 4, 0);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    le32(h + 16, 16);
    le16(h + 20, 1);
    le16(h + 22, 1);
    le32(h + 24, sampleRate);
    le32(h + 28, byteRate);
    le16(h + 32, bytesPerSample);
    le16(h + 34, file->quantization_bits);
    std::memcpy(h + 36, "data", 4);
    le32(h + 40, 0);
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_audio_update_wav_sample_count(uint8_t* header, uint32_t size, uint64_t samples) {
    if (header == nullptr || size < KELMMXF_WAV_HEADER_SIZE) {
        kelmmxf_log(0, "Error: %s called with NULL pointer", "kelmmxf_audio_update_wav_sample_count");
        return KELMMXF_BAD_PARAM;
    }
    // Multiplies in 64 bits. With the channel field 1, as kelmmxf_audio_build_wav_header writes
    // it, 24-bit sound and 48000 samples give 3 × 48000 = 144000 data bytes, and the RIFF size
    // becomes 44 − 8 + 144000 = 144036. Larger values keep only their low 32 bits.
    const uint64_t data = uint64_t{readLe16(header + 22)} * readLe16(header + 32) * samples;
    le32(header + 40, static_cast<uint32_t>(data));
    le32(header + 4, static_cast<uint32_t>(uint64_t{size} - 8 + data));
    return KELMMXF_SUCCESS;
}

int32_t kelmmxf_report_constants(int* a, int* b, int* c, int* d) {
    if (a != nullptr) *a = 3;
    if (b != nullptr) *b = 0;
    if (c != nullptr) *c = 0;
    if (d != nullptr) *d = 12;
    return KELMMXF_SUCCESS;
}
