// QuickTime test clips as the cameras write them, built atom by atom from the QuickTime
// file format's layouts (independently of the reader's code):
//
//   ftyp | mdat (timecode sample, then the frames chunk by chunk, gaps between chunks) | moov
//
// moov holds mvhd, a video trak (tkhd, tapt with clef/prof/enof, tref, mdia with mdhd, hdlr
// 'vide', minf with vmhd, dinf and stbl: stsd with the video sample description and its
// 'fiel' and 'colr' extensions, stts, stsc, stsz, stco or co64), a tmcd trak with its one
// sample, and a meta atom (hdlr 'mdta', keys, ilst). Every video sample is a frame atom
// ('icpf', its size the distance to the next atom) followed by a dynamic metadata atom
// ('kvmd'); the sample size covers both.
//
//   fixtures::QtClipSpec spec;            // 12 frames in chunks of 3, 1, 4, 2 frames ...
//   spec.timecodeTrack = false;
//   fixtures::QtClip clip = fixtures::buildQuicktimeClip(spec);
//   clip.atoms.at("moov/trak0/mdia/minf/stbl/stsz")   // file offset of an atom, to break it
#pragma once

#include "testing/kvmd_atom_builder.h"
#include "testing/reader_samples.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

// One metadata key with its value as it lies in the data atom.
struct QtKey {
    std::string name;            // "com.kelm.camera.CameraModel"
    uint32_t type = 1;           // the data atom's type indicator
    std::vector<uint8_t> value;  // the value bytes
    bool withValue = true;       // false: the key is listed, its ilst item left out
};

QtKey qtTextKey(const std::string& name, const std::string& text);   // type 1
QtKey qtS32Key(const std::string& name, int32_t value);               // type 21
QtKey qtU32Key(const std::string& name, uint32_t value);              // type 22
QtKey qtF32Key(const std::string& name, float value);                 // type 23
QtKey qtRawKey(const std::string& name, uint32_t type, std::vector<uint8_t> bytes);

// A key of every value type: camera model (text), project rate (u32 25000), a signed and an
// unsigned number, a float (pixel aspect ratio 1.0), look name and look XML texts, a raw
// value (type 0) and one of an unregistered type (2).
std::vector<QtKey> defaultQtKeys();

struct QtClipSpec {
    uint32_t frameCount = 12;
    std::vector<uint32_t> samplesPerChunk = {3, 1, 4, 2};  // cycled over the chunks
    uint32_t chunkGap = 24;                                // bytes between two chunks
    bool uniformSampleSize = false;  // every frame the same size, one uniform stsz size
    bool co64 = false;               // 64-bit chunk offsets
    bool mdat64 = false;             // the mdat atom with a 64-bit size
    bool moov64 = false;             // the moov atom with a 64-bit size
    bool stbl64 = false;             // the video stbl atom with a 64-bit size
    uint32_t frameSize = 400;        // icpf atom size of the first frame; others vary
    std::vector<uint32_t> kvmdSizes = {268};  // per frame, cycled; 0 leaves the atom out
    uint32_t firstFrameCounter = 1;  // frame counter in the kvmd frame word of frame 1
    // Called for every frame's kvmd atom (frame index from 0) after its frame word is set.
    std::function<void(uint32_t, KvmdAtomBuilder&)> editKvmd;
    uint16_t width = 1920, height = 1080;
    uint16_t cleanWidth = 1888, cleanHeight = 1062;
    uint8_t fieldCount = 1;  // 0: no 'fiel' extension
    uint8_t fieldOrder = 0;
    bool chroma444 = false;
    std::string codec = "apch";
    std::string compressorName = "ProRes 422 HQ";
    uint32_t timescale = 25000;       // video media time scale
    uint32_t sampleDuration = 1000;   // per frame, in timescale units
    bool timecodeTrack = true;
    uint32_t timecodeStart = 90000;   // the timecode sample: start frame count
    uint8_t timecodeFrames = 25;      // nominal frames per second of the tmcd description
    bool dropFrame = false;
    std::vector<QtKey> keys = defaultQtKeys();
    uint64_t moovSize = 0;            // non-zero: a 'free' atom pads moov to exactly this size
};

struct QtClip {
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> frameOffsets;   // file offset of each frame's icpf atom
    std::vector<uint32_t> sampleSizes;    // icpf + kvmd bytes of each frame
    std::vector<uint32_t> icpfSizes;
    std::vector<uint64_t> chunkOffsets;
    uint64_t timecodeSampleOffset = 0;    // 0 without a timecode track
    uint64_t moovOffset = 0;
    uint64_t moovSize = 0;
    std::map<std::string, uint64_t> atoms;  // path ("moov/trak0/tkhd", "moov/meta/keys") -> file offset
};

QtClip buildQuicktimeClip(const QtClipSpec& spec);

// Breaks an atom of a built clip: writes `size` into its 32-bit size word (0, below the
// header, beyond the parent ...) or, with `type`, renames it (a missing atom).
void breakAtom(QtClip& clip, const std::string& path, uint32_t size);
void renameAtom(QtClip& clip, const std::string& path, const char (&type)[5]);

// Builder clips of several layouts (chunked and uniform, 32- and 64-bit offsets and sizes,
// without timecode track, interlaced) for the damage sweep and as fuzz seeds; boundaries
// are the offsets of their atoms and frames.
std::vector<ReaderSample> quicktimeSamples();
// The movie atoms of those clips alone (the parser's fuzz seeds).
std::vector<ReaderSample> quicktimeMoovSamples();

}  // namespace fixtures
