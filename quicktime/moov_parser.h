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
// more frames than the file has bytes. Without the size (a movie atom looked at alone)
// only the tables bound them.
//
// Messages go out through logSignal (level, text); a connected slot is the only way they
// are seen. Long per-frame log texts are only built while a slot is connected.
#pragma once

#include "quicktime/kvmd_atom.h"

#include <boost/signals2/signal.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Ordered map from a metadata key's full name to its value as text.
using StaticKeyMap = std::map<std::string, std::string>;

// The smallest video sample that can hold a frame's metadata: a frame atom of its head alone
// (size and type, 8 bytes; a smaller size would put the kvmd atom's head over the type) with
// the smallest kvmd atom right behind it. A frame whose sample is smaller has no dynamic
// metadata, and the frame index says so: it is known without reading the frame.
inline constexpr uint32_t kMinMetadataSampleBytes = 8 + KvmdAtom::kMinAtomSize;

// The frames of a clip in ascending order of frame number (from 1, each number once): the file
// offset of each frame's first byte, and whether its sample is smaller than
// kMinMetadataSampleBytes (a frame without metadata). Positions count the frames the index
// holds, from 0.
//
// Kept small for clips of millions of frames: the offsets take 4 bytes a frame while each fits
// 32 bits (8 bytes from the first that does not), the frame numbers one record per run of
// consecutive numbers, and the marks one bit a frame.
class FrameIndex {
public:
    struct Frame {
        uint32_t number = 0;
        uint64_t offset = 0;
        bool withoutMetadata = false;
        bool operator==(const Frame&) const = default;
    };

    // Walks the frames in order, each given as a Frame value.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Frame;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Frame;
        const_iterator() = default;
        const_iterator(const FrameIndex* index, std::size_t position) : index_(index), position_(position) {}
        Frame operator*() const { return (*index_)[position_]; }
        const_iterator& operator++() {
            ++position_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++position_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return position_ == other.position_; }

    private:
        const FrameIndex* index_ = nullptr;
        std::size_t position_ = 0;
    };
    using iterator = const_iterator;
    using value_type = Frame;

    FrameIndex() = default;
    // Frames in ascending order of number; one that is not is left out, as append does.
    FrameIndex(std::initializer_list<Frame> frames);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The frame at a position below size().
    Frame operator[](std::size_t position) const {
        return {number(position), offset(position), withoutMetadata(position)};
    }
    Frame front() const { return (*this)[0]; }
    Frame back() const { return (*this)[size_ - 1]; }
    uint32_t number(std::size_t position) const;
    uint64_t offset(std::size_t position) const { return wide_ ? wideOffsets_[position] : offsets_[position]; }
    bool withoutMetadata(std::size_t position) const { return (marks_[position / 64] >> (position % 64)) & 1u; }
    // The frames without metadata at the positions from `first` up to, not including, `end`.
    std::size_t countWithoutMetadata(std::size_t first, std::size_t end) const;
    // The position of the frame of that number; size() when the index does not hold it.
    std::size_t find(uint32_t frameNumber) const;

    // Adds a frame behind the last one; false (nothing added) when its number is not above the
    // last one's.
    bool append(const Frame& frame);
    // Room for this many frames, so that appending as many grows nothing.
    void reserve(std::size_t frames);
    // Gives back what the arrays hold beyond the frames.
    void shrinkToFit();
    // Empties the index and gives its memory back.
    void clear();
    // The bytes the index holds for its frames (its arrays' capacities).
    std::size_t bytesHeld() const;

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }
    bool operator==(const FrameIndex& other) const;

private:
    // From `position` on, the frames are numbered consecutively from `number`.
    struct Run {
        std::size_t position;
        uint32_t number;
    };
    std::size_t size_ = 0;
    uint32_t lastNumber_ = 0;  // of the last frame, when there is one
    bool wide_ = false;
    std::vector<uint32_t> offsets_;      // while every offset fits 32 bits
    std::vector<uint64_t> wideOffsets_;  // from the first offset that does not
    std::vector<Run> runs_;
    std::vector<uint64_t> marks_;  // bit p % 64 of word p / 64: frame p has no metadata
};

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
    // The frames the time-to-sample table counts, and no more than the file has bytes
    // (framesTheFileHolds). Reads no other table.
    bool countFrames(uint64_t& count);
    // The index holds every frame the tables place, numbered as they number them: no more than
    // the time-to-sample table counts and the sample size table sizes, and none in a chunk
    // that the chunk offset table does not list (each cut said once at level 3). A frame whose
    // sample is smaller than kMinMetadataSampleBytes is marked as one without metadata. With
    // the file's size, a frame that starts at or past the end of the file is none (its number
    // stays unused; framesOutsideFile counts them and the caller says so), and the frames past
    // framesTheFileHolds that do start inside it are ignored, said once at level 3. The index
    // is emptied first.
    // The log lists only the frames the index holds (and, without the file's size, those whose
    // offset does not fit 64 bits); its long texts go out in pieces of whole lines, each about
    // 1 MiB, so that a long clip's listing is never held whole.
    // With `firstFrameOnly` and the log off, the tables are checked as for the whole index but
    // only the first frame is placed: what a caller that wants the first frame's offset needs.
    bool buildFrameIndex(FrameIndex& index, bool firstFrameOnly = false);
    // The frames the last buildFrameIndex left out because they start at or past the end of
    // the file (with firstFrameOnly, those before the first frame).
    uint64_t framesOutsideFile() const { return outsideFile; }
    // The most frames the file has room for: one a byte; without the file's size, no bound
    // below what the tables allow.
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
