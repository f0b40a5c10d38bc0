// A clip's sound on the reading side: channel count, samples per frame, where a frame's
// samples of one channel lie in the file, the clip's sound parameters; and the 44-byte
// header of a mono PCM WAV file with its update once the sample count is known.
//
// Results are the codes of kelmmxf.h; a null argument gives -1 after its message. Every span
// handed out lies inside its frame's content package.
#pragma once

#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_builder.h"

#include <cstdint>

constexpr uint32_t KELMMXF_WAV_HEADER_SIZE = 44;

// 0 and the sound channel count; -11 when the clip has no sound.
int32_t kelmmxf_get_number_of_audio_channels(kelmmxf_file_t* file, uint32_t* channels);
// 0 and the frame's samples per channel; -10 before the layout is known or without sound;
// -2 for a frame at or beyond the duration (unless the clip needs recovery).
int32_t kelmmxf_get_audio_samples(kelmmxf_file_t* file, uint64_t frame, uint32_t* samples);
// 0, the file offset of the frame's first sample of the channel and its byte count. With
// open flag 2 the sound element's key is checked first. -9 when the samples would reach
// past the content package.
int32_t kelmmxf_get_audio_frame_span(kelmmxf_file_t* file, uint64_t frame, uint32_t channel, uint64_t* offset,
                                     uint64_t* size);
// 0 with the channel count, the sampling rate numerator and the quantization bits, and
// (when sequence is not null) the five words of the audio sample sequence. -11 for a write
// handle or a clip without sound (the channel count is stored all the same).
int32_t kelmmxf_get_clip_audio_params(kelmmxf_file_t* file, uint32_t* channels, uint32_t* rate, uint32_t* bits,
                                      kelmmxf_audio_sample_sequence* sequence);

// A new 44-byte mono PCM header for the clip's sound, RIFF and data sizes 0. The buffer is
// the caller's (release it with std::free) from the moment it is stored in *header, also
// when the call then fails with -9 (sample rate denominator 0). -3 when it cannot be had.
int32_t kelmmxf_audio_build_wav_header(uint8_t** header, uint32_t* size, kelmmxf_file_t* file);
// Data size := channels x block align x samples, RIFF size := size - 8 + data size (low 32
// bits of each). -1 for a null header or one shorter than 44 bytes.
int32_t kelmmxf_audio_update_wav_sample_count(uint8_t* header, uint32_t size, uint64_t samples);

// Stores 3, 0, 0 and 12 through the outputs that are given; 0.
int32_t kelmmxf_report_constants(int* a, int* b, int* c, int* d);
