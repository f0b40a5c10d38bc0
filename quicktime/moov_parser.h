// MoovParser: answers questions about a QuickTime movie atom held in memory: the video
// track's dimensions, field order and sample description, the frame count and the file
// offset of every frame, the position of the timecode sample, and the clip's metadata keys.
//
// Every operation walks the buffer from its start through a bounded cursor; nothing is
// cached between calls. An atom whose size is 0, smaller than its header (8 bytes, or 16
// with a 64-bit size), or larger than what is left in its parent or the buffer is invalid
// and ends the walk that meets it; so do tables whose entry counts do not fit their atom or
// the limits of quicktime/limits.h. Operations return false on any such fault and on any
// missing atom; their out-arguments are then not set (except what buildFrameIndex and
// readStaticMetadata stored before they stopped).
//
// The frame index and the frame count answer for the clip file the movie atom came from
// when its size is given: no frame starts at or past the end of that file, and no clip holds
// more frames than its bytes have room for. Without the size (a movie atom looked at alone)
// only the tables bound them.
//
// Messages go out through logSignal (level, text); a connected slot is the only way they
// are seen. Long per-frame log texts are only built while a slot is connected.
#pragma once

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Ordered map from a metadata key's full name to its value as text.
using StaticKeyMap = std::map<std::string, std::string>;

// Frame number (from 1) to the file offset of the frame's first byte: pairs in ascending
// order of frame number, each number once. A vector, not a map: a clip's frames come in
// order, so they are appended, and a long clip's index is one block, walked in order.
using FrameIndex = std::vector<std::pair<uint32_t, uint64_t>>;

// One atom of the movie buffer.
struct QtAtomInfo {
    uint32_t offset = 0;      // of the atom in the buffer
    uint32_t size = 0;        // of the atom, header included (low 32 bits of a 64-bit size)
    uint32_t type = 0;        // four characters as a big-endian number
    uint32_t headerSize = 0;  // 8, or 16 with a 64-bit size
};

// The sample description of the video track.
struct QtSampleDescription {
    std::string dataFormat;      // four characters, "apch"
    std::string compressorName;
};

// Four characters as the big-endian number atom types are compared as.
constexpr uint32_t fourcc(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Byte helpers of the key decoders. The pointer versions read the first bytes of a buffer
// that the caller knows to be long enough; the text versions give 0 for a text shorter than
// four bytes.
uint16_t readBeU16(const uint8_t* bytes);
uint32_t readBeU32(const uint8_t* bytes);
std::string fourccToString(const uint8_t* bytes);
float rawBytesToFloatLE(const std::string& text);
float rawBytesToFloatBE(const std::string& text);

class MoovParser {
public:
    // fileSize: the size in bytes of the clip file that holds the movie atom, when known.
    explicit MoovParser(std::vector<uint8_t> moovBytes, std::optional<uint64_t> fileSize = std::nullopt);
    MoovParser(const MoovParser&) = delete;
    MoovParser& operator=(const MoovParser&) = delete;
    virtual ~MoovParser() = default;

    // Decodes the atom header at a buffer offset; true when it is valid (complete, at least
    // its header size, within the buffer).
    bool readAtomHeader(uint32_t offset, QtAtomInfo& info) const;
    // The first child of parent with that type; false when there is none or a child before
    // it is invalid.
    bool findChildAtom(const QtAtomInfo& parent, uint32_t type, QtAtomInfo& child) const;

    bool readTrackHeader(uint32_t& width, uint32_t& height);
    bool readApertureDimensions(int32_t& width, int32_t& height);
    bool readSampleDescription(QtSampleDescription& description);
    // fields[0] the field count (1 progressive, 2 interlaced), fields[1] the field order.
    bool readFieldInfo(uint8_t fields[2]);
    // The frames the time-to-sample table counts, less the samples the sample size table
    // makes too small for a frame (quicktime_limits::kMinFrameSampleBytes): those the frame
    // index leaves out; and no more than the file has room for (framesTheFileHolds).
    bool countFrames(uint64_t& count);
    // The index holds no more frames than the time-to-sample table counts and the sample
    // size table sizes; a chunk that the chunk offset table does not list holds none, and a
    // sample too small for a frame is none (its number stays unused). Each of these cuts is
    // said once at level 3. With the file's size, a frame that starts at or past the end of
    // the file is none either (framesOutsideFile counts them; the caller says so), and the
    // frames past framesTheFileHolds that do start inside it are ignored, said once at level
    // 3. countFrames counts every frame the index holds. The log lists only the frames the
    // index holds (and, without the file's size, those whose offset does not fit 64 bits).
    // With `firstFrameOnly` and the log off, the tables are checked as for the whole index but
    // only the first frame is placed: what a caller that wants the first frame's offset needs.
    bool buildFrameIndex(FrameIndex& index, bool firstFrameOnly = false);
    // The frames the last buildFrameIndex left out because they start at or past the end of
    // the file (with firstFrameOnly, those before the first frame).
    uint64_t framesOutsideFile() const { return outsideFile; }
    // The most frames the file has room for: its size over the smallest frame's; without the
    // file's size, no bound below what the tables allow.
    uint64_t framesTheFileHolds() const;
    // Sets dropFrame only to true, never clears it.
    bool findTimecodeOffset(uint32_t& offset, bool& dropFrame);
    bool readStaticMetadata(StaticKeyMap& map);

    const std::vector<uint8_t>& bytes() const { return moov; }

    boost::signals2::signal<void(uint32_t level, const std::string& text)> logSignal;

private:
    enum class Visit { Found, Next, Fail };

    // Walks the tracks whose media handler has the subtype; visit says whether the track
    // gave the answer, the walk goes on, or the operation fails.
    template <typename Visitor>
    bool walkTracks(uint32_t handlerSubtype, Visitor visit) const;
    // Follows a path of child types from parent; false when one is missing.
    bool findPath(const QtAtomInfo& parent, std::initializer_list<uint32_t> types, QtAtomInfo& found) const;
    // The bytes of an atom's payload.
    const uint8_t* payload(const QtAtomInfo& atom) const { return moov.data() + atom.offset + atom.headerSize; }
    uint32_t payloadSize(const QtAtomInfo& atom) const { return atom.size - atom.headerSize; }
    // The bytes of the stsd's single entry from its data format on; false when the stsd is
    // malformed (fail) and sets single=false when it does not hold exactly one entry.
    bool sampleEntry(const QtAtomInfo& stsd, bool& single, const uint8_t*& entry, uint32_t& entrySize) const;
    bool wantsLog() const { return !logSignal.empty(); }
    void emit(uint32_t level, const std::string& text) { logSignal(level, text); }

    std::vector<uint8_t> moov;
    std::optional<uint64_t> fileBytes;
    uint64_t outsideFile = 0;

public:
    bool verbose = false;
};
