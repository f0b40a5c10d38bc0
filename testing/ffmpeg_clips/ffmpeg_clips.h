// OP1a clips written by the machine's ffmpeg for the MXF tests: ProRes 422 HQ (10-bit, BT.709
// labels) or MPEG-2 4:2:2 pictures with one mono 24-bit PCM sound track, 1920 x 1080, one
// second at 25 or 30000/1001 fps; and long-GOP MPEG-2 clips whose index segments, one per
// body partition, hold differing numbers of entries (ffmpeg closes a partition at a GOP
// boundary). And QuickTime movies of other makers' codecs whose video
// samples are small: an H.264 still picture at 1 kb/s (P-frames of 11-19 bytes), a QuickTime
// Animation still (repeated frames of 7 bytes), and 4 x 4 and 2 x 2 grey raw video (16 and 4
// bytes a frame).
//
//   FERRULE_REQUIRE_TOOL("ffmpeg");
//   std::string path = fixtures::ffmpegClip(fixtures::FfmpegClip::ProRes25);
//
// The clips are made once per test run into a shared folder under $TMPDIR (or /tmp) and
// reused by later tests; a clip is moved into place only once complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

enum class FfmpegClip {
    ProRes25,
    ProRes2997,
    Mpeg25,
    Mpeg2997,
    ProRes25NoColour,  // ProRes without the colour flags: no transfer or primaries labels
    Mpeg2997Gop15,     // 320 x 240 with sound, 599 frames: segments of 253, 255 and 91 entries
    Mpeg25Gop12,       // 320 x 240 with sound, 599 frames: segments of 262, 252 and 85 entries
    Mpeg25Gop15Long,   // 32 x 32 without sound, 32,000 frames: 126 segments, the first of 253
                       // entries, then 255 each, more than 32,000 / 253 segments
    H264StillMov,      // 64 x 64 blue, 4 s at 25 fps: 100 frames
    QtrleStillMov,     // 16 x 16 red, 2 s at 25 fps: 50 frames
    Raw4x4GrayMov,     // 2 s at 24 fps: 48 frames
    Raw2x2GrayMov,     // 2 s at 24 fps: 48 frames
};

// The clip's path; throws std::runtime_error when ffmpeg fails.
std::string ffmpegClip(FfmpegClip clip);

struct FfprobePacket {
    int stream;
    uint64_t pos;
    uint64_t size;
};
// The packets ffprobe lists for the file (empty when ffprobe is missing or fails).
std::vector<FfprobePacket> ffprobePackets(const std::string& path);

std::vector<uint8_t> readClip(const std::string& path);

}  // namespace fixtures
