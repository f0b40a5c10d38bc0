/*
 * Produces MXF and MOV test clips by running the ffmpeg tool on generated test sources. Each clip
 * is cached in a per-user temp folder, so later calls and later runs reuse it instead of building
 * it again. A clip's arguments come either from a small Recipe (rate, length, codec, colour tags)
 * or from a full argument list, as byArguments decides. Calls are serialized by a mutex within the
 * process, and across processes a clip reaches its final path only by renaming a fully written
 * per-process file. ffprobePackets and readClip read back packet positions and raw bytes for
 * tests.
 */
#include "testing/ffmpeg_clips/ffmpeg_clips.h"

#include "testing/support/tools.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fixtures {

namespace {

struct Recipe {
    const char* name;
    const char* rate;
    const char* seconds;
    bool prores;
    bool colour;
};

Recipe recipe(FfmpegClip clip) {
    // Handles only the five recipe clips. Any other value, including the clips of argumentRecipe,
    // reaches the throw below.
    switch (clip) {
        case FfmpegClip::ProRes25: return {"prores25.mxf", "25", "1", true, true};
        case FfmpegClip::ProRes2997: return {"prores2997.mxf", "30000/1001", "1.001", true, true};
        case FfmpegClip::Mpeg25: return {"mpeg25.mxf", "25", "1", false, true};
        case FfmpegClip::Mpeg2997: return {"mpeg2997.mxf", "30000/1001", "1.001", false, true};
        case FfmpegClip::ProRes25NoColour: return {"prores25_nocolour.mxf", "25", "1", true, false};
        default: break;
    }
    throw std::runtime_error("unknown ffmpeg clip");
}

// The clips given by their arguments: name, then ffmpeg's arguments from its input to its
// output format.
struct ArgumentRecipe {
    const char* name;
    std::vector<std::string> arguments;
};

// Must name exactly the clips that argumentRecipe handles, because a clip missing here is sent to
// recipe(), which throws.
bool byArguments(FfmpegClip clip) {
    return clip == FfmpegClip::H264StillMov || clip == FfmpegClip::QtrleStillMov ||
           clip == FfmpegClip::Raw4x4GrayMov || clip == FfmpegClip::Raw2x2GrayMov ||
           clip == FfmpegClip::Mpeg2997Gop15 || clip == FfmpegClip::Mpeg25Gop12 || clip == FfmpegClip::Mpeg25Gop15Long;
}

ArgumentRecipe argumentRecipe(FfmpegClip clip) {
    switch (clip) {
        case FfmpegClip::Mpeg2997Gop15:
            // The sine input lasts longer than -t, so the output length is set by -t alone.
            return {"mpeg2997_gop15.mxf",
                    {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30000/1001", "-f", "lavfi", "-i",
                     "sine=sample_rate=48000:duration=21", "-t", "19.986", "-c:v", "mpeg2video", "-g", "15", "-bf", "2",
                     "-b:v", "2M", "-c:a", "pcm_s24le", "-ac", "1", "-f", "mxf"}};
        case FfmpegClip::Mpeg25Gop12:
            return {"mpeg25_gop12.mxf",
                    {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                     "sine=sample_rate=48000:duration=25", "-t", "23.96", "-c:v", "mpeg2video", "-g", "12", "-bf", "2",
                     "-b:v", "2M", "-c:a", "pcm_s24le", "-ac", "1", "-f", "mxf"}};
        case FfmpegClip::Mpeg25Gop15Long:
            // There is no -t here: -frames:v caps the video at 32000 frames, which is 1280 seconds
            // at 25 fps, and there is no audio input.
            return {"mpeg25_gop15_long.mxf",
                    {"-f", "lavfi", "-i", "color=c=gray:size=32x32:rate=25", "-frames:v", "32000", "-c:v", "mpeg2video",
                     "-g", "15", "-bf", "2", "-f", "mxf"}};
        case FfmpegClip::H264StillMov:
            return {"h264_still.mov",
                    {"-f", "lavfi", "-i", "color=c=blue:size=64x64:rate=25", "-t", "4", "-c:v", "libx264", "-b:v", "1k",
                     "-pix_fmt", "yuv420p", "-f", "mov"}};
        case FfmpegClip::QtrleStillMov:
            return {"qtrle_still.mov", {"-f", "lavfi", "-i", "color=c=red:size=16x16:rate=25", "-t", "2", "-c:v", "qtrle", "-f", "mov"}};
        case FfmpegClip::Raw4x4GrayMov:
            return {"raw4x4.mov",
                    {"-f", "lavfi", "-i", "color=c=gray:size=4x4:rate=24", "-t", "2", "-c:v", "rawvideo", "-pix_fmt",
                     "gray", "-f", "mov"}};
        case FfmpegClip::Raw2x2GrayMov:
            return {"raw2x2.mov",
                    {"-f", "lavfi", "-i", "color=c=gray:size=2x2:rate=24", "-t", "2", "-c:v", "rawvideo", "-pix_fmt",
                     "gray", "-f", "mov"}};
        default: break;
    }
    throw std::runtime_error("unknown ffmpeg clip");
}

// The folder name holds the user id, so users sharing a temp directory get separate caches.
// mkdir's result is ignored, so a folder that already exists is simply reused.
std::string folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    std::string dir = base + "/ferrule-ffmpeg-clips-v1-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    return dir;
}

bool exists(const std::string& path) {
    struct stat st {};
    // An empty file does not count as present, so a zero-length leftover is built again.
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

std::string ffmpegClip(FfmpegClip clip) {
    static std::mutex lock;
    // The lock is held for the whole call, so two threads asking for the same clip do not both run
    // ffmpeg.
    std::lock_guard<std::mutex> guard(lock);
    // -y lets ffmpeg overwrite an old partial file, and -v error limits its output to errors,
    // which end up in the exception text.
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    std::string name;
    if (byArguments(clip)) {
        ArgumentRecipe r = argumentRecipe(clip);
        name = r.name;
        argv.insert(argv.end(), r.arguments.begin(), r.arguments.end());
    } else {
        const Recipe r = recipe(clip);
        name = r.name;
        for (const char* a : {"-f", "lavfi", "-i"}) argv.emplace_back(a);
        argv.push_back(std::string("color=c=gray:size=1920x1080:rate=") + r.rate);
        for (const char* a : {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=2", "-t"}) argv.emplace_back(a);
        argv.emplace_back(r.seconds);
        if (r.prores) {
            for (const char* a : {"-c:v", "prores", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}) argv.emplace_back(a);
            if (r.colour)
                for (const char* a : {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"})
                    argv.emplace_back(a);
        } else {
            for (const char* a : {"-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-b:v", "50M"}) argv.emplace_back(a);
        }
        for (const char* a : {"-c:a", "pcm_s24le", "-ac", "1", "-f", "mxf"}) argv.emplace_back(a);
    }
    const std::string path = folder() + "/" + name;
    // A cached clip, from this run or an earlier one, is returned without running ffmpeg, even
    // though argv has already been built.
    if (exists(path)) return path;
    // Written under a name of this process and renamed, so a parallel test never reads half a clip.
    const std::string partial = path + ".part" + std::to_string(getpid());
    argv.push_back(partial);
    std::string output;
    // A nonzero result from runTool counts as failure, and the partial file is removed so that it
    // does not linger.
    if (runTool(argv, output) != 0) {
        std::remove(partial.c_str());
        throw std::runtime_error("ffmpeg failed: " + output);
    }
    // rename replaces the path in one step, so another process sees either no clip or a whole one.
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw std::runtime_error("cannot move clip into place: " + path);
    }
    return path;
}

std::vector<FfprobePacket> ffprobePackets(const std::string& path) {
    std::string output;
    std::vector<FfprobePacket> packets;
    // csv=p=0 prints each packet as bare comma-separated values with no section prefix. If ffprobe
    // fails, the empty list is returned.
    if (runTool({"ffprobe", "-v", "error", "-show_entries", "packet=stream_index,pos,size", "-of", "csv=p=0", path},
                output) != 0)
        return packets;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        FfprobePacket p{};
        unsigned long long pos = 0;
        unsigned long long size = 0;
        // The second field is stored as size and the third as pos. Lines that do not yield three
        // numbers are skipped.
        if (std::sscanf(line.c_str(), "%d,%llu,%llu", &p.stream, &size, &pos) == 3) {
            p.pos = pos;
            p.size = size;
            packets.push_back(p);
        }
    }
    return packets;
}

std::vector<uint8_t> readClip(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A path that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fixtures
