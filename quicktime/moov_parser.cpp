#include "quicktime/moov_parser.h"

#include "foundation/byte_cursor.h"
#include "foundation/checked_math.h"
#include "platform/byte_order.h"
#include "quicktime/limits.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <locale>
#include <sstream>
#include <string_view>

namespace {

using foundation::ByteCursor;
namespace limits = quicktime_limits;

constexpr uint32_t kTrak = fourcc("trak");
constexpr uint32_t kMdia = fourcc("mdia");
constexpr uint32_t kMinf = fourcc("minf");
constexpr uint32_t kStbl = fourcc("stbl");
constexpr uint32_t kHdlr = fourcc("hdlr");
constexpr uint32_t kTkhd = fourcc("tkhd");
constexpr uint32_t kTapt = fourcc("tapt");
constexpr uint32_t kClef = fourcc("clef");
constexpr uint32_t kProf = fourcc("prof");
constexpr uint32_t kEnof = fourcc("enof");
constexpr uint32_t kStsd = fourcc("stsd");
constexpr uint32_t kStts = fourcc("stts");
constexpr uint32_t kStsc = fourcc("stsc");
constexpr uint32_t kStsz = fourcc("stsz");
constexpr uint32_t kStco = fourcc("stco");
constexpr uint32_t kCo64 = fourcc("co64");
constexpr uint32_t kMeta = fourcc("meta");
constexpr uint32_t kKeys = fourcc("keys");
constexpr uint32_t kIlst = fourcc("ilst");
constexpr uint32_t kVide = fourcc("vide");
constexpr uint32_t kTmcd = fourcc("tmcd");
constexpr uint32_t kMdta = fourcc("mdta");

const char kBrokenMoov[] = "Broken moov atom (brackmoor quillfinches file corruption case).\n";

// A full atom's payload must start with version and flags 0.
bool versionAndFlagsZero(ByteCursor body) { return body.remaining() >= 4 && body.be32("version and flags") == 0; }

// The frames of a track: the sum of the sample counts of its time-to-sample table. False when
// the table is malformed.
bool sumSampleCounts(ByteCursor body, uint64_t& count) {
    if (body.remaining() < 8 || body.be32("stts version and flags") != 0) return false;
    const uint32_t entries = body.be32("stts entry count");
    if (entries > body.remaining() / 8) return false;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        sum += body.be32("sample count");
        body.skip(4, "sample duration");
    }
    count = sum;
    return true;
}

// A sample size table: one size for every sample, or one per sample, read where it lies in
// the movie buffer.
struct SampleSizes {
    uint32_t uniform = 0;             // the size of every sample; 0 when they are listed
    uint32_t count = 0;               // the samples the table sizes
    const uint8_t* listed = nullptr;  // when uniform is 0: count big-endian sizes

    // The size of sample s (from 1 to count) as the table lists it.
    uint32_t listedSize(uint64_t s) const { return platform::loadBE32(listed + 4 * (s - 1)); }
};

// False when the table is malformed or lists more sizes than it holds or the limit allows.
bool readSampleSizes(ByteCursor body, SampleSizes& sizes) {
    if (body.remaining() < 12 || body.be32("stsz version and flags") != 0) return false;
    sizes.uniform = body.be32("uniform sample size");
    sizes.count = body.be32("sample count");
    if (sizes.uniform == 0) {
        if (sizes.count > body.remaining() / 4 || sizes.count > limits::kMaxTableEntries) return false;
        sizes.listed = body.bytes(std::size_t(sizes.count) * 4, "sample sizes").data();
    }
    return true;
}

// A chunk offset table ('stco' or 'co64'), read where it lies in the movie buffer.
struct ChunkOffsets {
    const uint8_t* entries = nullptr;
    uint32_t count = 0;
    bool wide = false;  // 64-bit offsets

    // The offset of chunk c (from 1 to count).
    uint64_t at(uint64_t c) const {
        return wide ? platform::loadBE64(entries + 8 * (c - 1)) : platform::loadBE32(entries + 4 * (c - 1));
    }
};

// Long level-1 log texts (a listing of every chunk, sample or frame) go out in pieces of whole
// lines of about this size: a long clip's listing is never held whole.
constexpr std::size_t kLogPieceBytes = std::size_t(1) << 20;

// One level-1 text built line by line and sent in pieces of about kLogPieceBytes.
class PiecedText {
public:
    explicit PiecedText(std::function<void(const std::string&)> send) : send_(std::move(send)) {}
    std::string& text() { return text_; }
    // Call after each whole line: sends what is held once it reaches the piece size.
    void lineDone() {
        if (text_.size() < kLogPieceBytes) return;
        send_(text_);
        text_.clear();
        sent_ = true;
    }
    // Sends the rest; a text of which nothing went out yet is sent, empty or not.
    void finish() {
        if (!text_.empty() || !sent_) send_(text_);
        text_.clear();
        sent_ = false;
    }

private:
    std::function<void(const std::string&)> send_;
    std::string text_;
    bool sent_ = false;
};

std::string floatText(float value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

}  // namespace

uint16_t readBeU16(const uint8_t* bytes) { return platform::loadBE16(bytes); }
uint32_t readBeU32(const uint8_t* bytes) { return platform::loadBE32(bytes); }
std::string fourccToString(const uint8_t* bytes) { return std::string(reinterpret_cast<const char*>(bytes), 4); }

float rawBytesToFloatLE(const std::string& text) {
    if (text.size() < 4) return 0.0f;
    return std::bit_cast<float>(platform::loadLE32(text.data()));
}

float rawBytesToFloatBE(const std::string& text) {
    if (text.size() < 4) return 0.0f;
    return std::bit_cast<float>(platform::loadBE32(text.data()));
}

FrameIndex::FrameIndex(std::initializer_list<Frame> frames) {
    for (const Frame& frame : frames) append(frame);
}

uint32_t FrameIndex::number(std::size_t position) const {
    // The last run that starts at or before the position.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), position,
                                        [](std::size_t p, const Run& run) { return p < run.position; });
    const Run& run = *std::prev(after);
    return run.number + static_cast<uint32_t>(position - run.position);
}

std::size_t FrameIndex::countWithoutMetadata(std::size_t first, std::size_t end) const {
    std::size_t count = 0;
    for (std::size_t p = first; p < end;) {
        const uint64_t word = marks_[p / 64] >> (p % 64);
        const std::size_t bits = std::min<std::size_t>(64 - p % 64, end - p);
        count += static_cast<std::size_t>(std::popcount(bits == 64 ? word : word & ((uint64_t(1) << bits) - 1)));
        p += bits;
    }
    return count;
}

std::size_t FrameIndex::find(uint32_t frameNumber) const {
    // The last run whose numbers start at or below the number: numbers grow with positions.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), frameNumber,
                                        [](uint32_t n, const Run& run) { return n < run.number; });
    if (after == runs_.begin()) return size_;
    const Run& run = *std::prev(after);
    const std::size_t position = run.position + (frameNumber - run.number);
    const std::size_t runEnd = after == runs_.end() ? size_ : after->position;
    return position < runEnd ? position : size_;
}

bool FrameIndex::append(const Frame& frame) {
    if (size_ != 0 && frame.number <= lastNumber_) return false;
    if (size_ == 0 || frame.number != lastNumber_ + 1) runs_.push_back({size_, frame.number});
    lastNumber_ = frame.number;
    if (!wide_ && frame.offset > std::numeric_limits<uint32_t>::max()) {
        wideOffsets_.assign(offsets_.begin(), offsets_.end());
        offsets_.clear();
        offsets_.shrink_to_fit();
        wide_ = true;
    }
    if (wide_)
        wideOffsets_.push_back(frame.offset);
    else
        offsets_.push_back(static_cast<uint32_t>(frame.offset));
    if (size_ % 64 == 0) marks_.push_back(0);
    if (frame.withoutMetadata) marks_[size_ / 64] |= uint64_t(1) << (size_ % 64);
    ++size_;
    return true;
}

void FrameIndex::reserve(std::size_t frames) {
    if (wide_)
        wideOffsets_.reserve(frames);
    else
        offsets_.reserve(frames);
    marks_.reserve((frames + 63) / 64);
}

void FrameIndex::shrinkToFit() {
    offsets_.shrink_to_fit();
    wideOffsets_.shrink_to_fit();
    runs_.shrink_to_fit();
    marks_.shrink_to_fit();
}

void FrameIndex::clear() { *this = FrameIndex(); }

std::size_t FrameIndex::bytesHeld() const {
    return offsets_.capacity() * sizeof(uint32_t) + wideOffsets_.capacity() * sizeof(uint64_t) +
           runs_.capacity() * sizeof(Run) + marks_.capacity() * sizeof(uint64_t);
}

bool FrameIndex::operator==(const FrameIndex& other) const {
    if (size_ != other.size_) return false;
    for (std::size_t p = 0; p < size_; ++p)
        if ((*this)[p] != other[p]) return false;
    return true;
}

MoovParser::MoovParser(std::vector<uint8_t> moovBytes, std::optional<uint64_t> fileSize)
    : moov(std::move(moovBytes)), fileBytes(fileSize) {}

uint64_t MoovParser::framesTheFileHolds() const {
    return fileBytes ? *fileBytes : std::numeric_limits<uint64_t>::max();
}

bool MoovParser::readAtomHeader(uint32_t offset, QtAtomInfo& info) const {
    // Offsets are 32-bit: a buffer beyond that range is only looked at up to it.
    const std::size_t limit = std::min<std::size_t>(moov.size(), std::numeric_limits<uint32_t>::max());
    if (offset >= limit) return false;
    ByteCursor cur(std::span<const uint8_t>(moov.data() + offset, limit - offset), offset);
    const uint32_t size32 = cur.be32("atom size");
    const uint32_t type = cur.be32("atom type");
    uint64_t size = size32;
    uint32_t headerSize = 8;
    if (size32 == 1) {
        size = cur.be64("64-bit atom size");
        headerSize = 16;
    }
    if (!cur.ok() || size < headerSize) return false;  // also a size of 0: no atom runs to the end here
    if (size > limit - offset) return false;             // beyond the buffer (and any size above 4 GiB)
    info.offset = offset;
    info.size = static_cast<uint32_t>(size);
    info.type = type;
    info.headerSize = headerSize;
    return true;
}

bool MoovParser::findChildAtom(const QtAtomInfo& parent, uint32_t type, QtAtomInfo& child) const {
    uint32_t pos = parent.headerSize;
    while (pos < parent.size) {
        QtAtomInfo candidate;
        if (!readAtomHeader(parent.offset + pos, candidate) || candidate.size > parent.size - pos) return false;
        if (candidate.type == type) {
            child = candidate;
            return true;
        }
        pos += candidate.size;
    }
    return false;
}

bool MoovParser::findPath(const QtAtomInfo& parent, std::initializer_list<uint32_t> types, QtAtomInfo& found) const {
    if (types.size() > limits::kMaxAtomNesting) return false;
    QtAtomInfo at = parent;
    for (uint32_t type : types) {
        QtAtomInfo next;
        if (!findChildAtom(at, type, next)) return false;
        at = next;
    }
    found = at;
    return true;
}

template <typename Visitor>
bool MoovParser::walkTracks(uint32_t handlerSubtype, Visitor visit) const {
    QtAtomInfo root;
    if (!readAtomHeader(0, root)) return false;
    uint32_t pos = root.headerSize;
    while (pos < root.size) {
        QtAtomInfo child;
        if (!readAtomHeader(pos, child) || child.size > root.size - pos) return false;
        pos += child.size;
        if (child.type != kTrak) continue;
        QtAtomInfo hdlr;
        if (!findPath(child, {kMdia, kHdlr}, hdlr)) return false;
        ByteCursor body(std::span<const uint8_t>(payload(hdlr), payloadSize(hdlr)));
        if (body.remaining() < 12 || body.be32("hdlr version and flags") != 0) return false;
        body.skip(4, "component type");
        if (body.be32("handler subtype") != handlerSubtype) continue;
        switch (visit(child)) {
        case Visit::Found: return true;
        case Visit::Fail: return false;
        case Visit::Next: break;
        }
    }
    return false;
}

bool MoovParser::sampleEntry(const QtAtomInfo& stsd, bool& single, const uint8_t*& entry, uint32_t& entrySize) const {
    ByteCursor body(std::span<const uint8_t>(payload(stsd), payloadSize(stsd)), stsd.offset + stsd.headerSize);
    if (body.remaining() < 8 || body.be32("stsd version and flags") != 0) return false;
    const uint32_t count = body.be32("stsd entry count");
    if (count > body.remaining() / 8) return false;
    single = count == 1;
    if (!single) return true;
    const uint32_t size = body.be32("sample description size");
    if (size < 4 || size - 4 > body.remaining()) return false;
    entry = body.bytes(size - 4, "sample description").data();
    entrySize = size - 4;
    return body.ok();
}

bool MoovParser::readTrackHeader(uint32_t& width, uint32_t& height) {
    return walkTracks(kVide, [&](const QtAtomInfo& trak) {
        QtAtomInfo tkhd;
        if (!findChildAtom(trak, kTkhd, tkhd)) return Visit::Fail;
        ByteCursor body(std::span<const uint8_t>(payload(tkhd), payloadSize(tkhd)));
        body.skip(76, "tkhd fields before the width");
        const uint16_t w = body.be16("track width");
        body.skip(2, "width fraction");
        const uint16_t h = body.be16("track height");
        if (!body.ok()) return Visit::Fail;
        width = w;
        height = h;
        return Visit::Found;
    });
}

bool MoovParser::readApertureDimensions(int32_t& width, int32_t& height) {
    return walkTracks(kVide, [&](const QtAtomInfo& trak) {
        QtAtomInfo tkhd, tapt, clef, prof, enof;
        if (!findChildAtom(trak, kTkhd, tkhd) || !findChildAtom(trak, kTapt, tapt) ||
            !findChildAtom(tapt, kClef, clef) || !findChildAtom(tapt, kProf, prof) ||
            !findChildAtom(tapt, kEnof, enof))
            return Visit::Fail;
        ByteCursor body(std::span<const uint8_t>(payload(clef), payloadSize(clef)));
        if (!versionAndFlagsZero(body)) return Visit::Fail;
        body.skip(4, "clef version and flags");
        const uint16_t w = body.be16("clean aperture width");
        body.skip(2, "width fraction");
        const uint16_t h = body.be16("clean aperture height");
        if (!body.ok()) return Visit::Fail;
        width = w;
        height = h;
        return Visit::Found;
    });
}

bool MoovParser::readSampleDescription(QtSampleDescription& description) {
    return walkTracks(kVide, [&](const QtAtomInfo& trak) {
        QtAtomInfo stsd;
        if (!findPath(trak, {kMdia, kMinf, kStbl, kStsd}, stsd)) return Visit::Fail;
        bool single = false;
        const uint8_t* entry = nullptr;
        uint32_t entrySize = 0;
        if (!sampleEntry(stsd, single, entry, entrySize)) return Visit::Fail;
        if (!single) return Visit::Next;
        ByteCursor body(std::span<const uint8_t>(entry, entrySize));
        auto format = body.bytes(4, "data format");
        body.skip(42, "video sample description fields");
        const uint8_t length = body.u8("compressor name length");
        auto name = body.bytes(length, "compressor name");
        if (!body.ok()) return Visit::Fail;
        description.dataFormat.assign(format.begin(), format.end());
        description.compressorName.assign(name.begin(), name.end());
        return Visit::Found;
    });
}

bool MoovParser::readFieldInfo(uint8_t fields[2]) {
    return walkTracks(kVide, [&](const QtAtomInfo& trak) {
        QtAtomInfo stsd;
        if (!findPath(trak, {kMdia, kMinf, kStbl, kStsd}, stsd)) return Visit::Fail;
        bool single = false;
        const uint8_t* entry = nullptr;
        uint32_t entrySize = 0;
        if (!sampleEntry(stsd, single, entry, entrySize)) return Visit::Fail;
        if (!single) return Visit::Next;
        const std::string_view bytes(reinterpret_cast<const char*>(entry), entrySize);
        const std::size_t at = bytes.find("fiel");
        if (at == std::string_view::npos || bytes.size() - at < 6) return Visit::Next;
        fields[0] = entry[at + 4];
        fields[1] = entry[at + 5];
        return Visit::Found;
    });
}

bool MoovParser::countFrames(uint64_t& count) {
    return walkTracks(kVide, [&](const QtAtomInfo& trak) {
        QtAtomInfo stts;
        if (!findPath(trak, {kMdia, kMinf, kStbl, kStts}, stts)) return Visit::Fail;
        uint64_t frames = 0;
        if (!sumSampleCounts(ByteCursor(std::span<const uint8_t>(payload(stts), payloadSize(stts))), frames))
            return Visit::Fail;
        count = std::min(frames, framesTheFileHolds());
        return Visit::Found;
    });
}

bool MoovParser::buildFrameIndex(FrameIndex& index, bool firstFrameOnly) {
    const bool logging = wantsLog();
    // The log shows every frame: with it on, the whole index is built.
    const bool firstOnly = firstFrameOnly && !logging;
    outsideFile = 0;
    index.clear();
    const auto sendListing = [this](const std::string& text) { emit(1, text); };
    return walkTracks(kVide, [&](const QtAtomInfo& trak) {
        QtAtomInfo stbl, stts, stsc, stsz, chunkAtom;
        if (!findPath(trak, {kMdia, kMinf, kStbl}, stbl) || !findChildAtom(stbl, kStts, stts) ||
            !findChildAtom(stbl, kStsc, stsc) || !findChildAtom(stbl, kStsz, stsz))
            return Visit::Fail;
        const bool wide = findChildAtom(stbl, kCo64, chunkAtom);
        if (!wide && !findChildAtom(stbl, kStco, chunkAtom)) return Visit::Fail;
        // The track's frames as its time-to-sample table counts them (what countFrames gives).
        uint64_t trackFrames = 0;
        if (!sumSampleCounts(ByteCursor(std::span<const uint8_t>(payload(stts), payloadSize(stts))), trackFrames))
            return Visit::Fail;

        // Chunk offsets, chunk numbers from 1.
        ByteCursor chunks(std::span<const uint8_t>(payload(chunkAtom), payloadSize(chunkAtom)));
        if (chunks.remaining() < 8 || chunks.be32("chunk offset version and flags") != 0) return Visit::Fail;
        ChunkOffsets chunkOffsets;
        chunkOffsets.wide = wide;
        chunkOffsets.count = chunks.be32("chunk offset count");
        const uint32_t chunkCount = chunkOffsets.count;
        if (chunkCount > chunks.remaining() / (wide ? 8 : 4) || chunkCount > limits::kMaxTableEntries)
            return Visit::Fail;
        chunkOffsets.entries = chunks.bytes(std::size_t(chunkCount) * (wide ? 8 : 4), "chunk offsets").data();

        // Sample sizes: one uniform size, or one per sample (from 1).
        SampleSizes sizes;
        if (!readSampleSizes(ByteCursor(std::span<const uint8_t>(payload(stsz), payloadSize(stsz))), sizes))
            return Visit::Fail;
        const uint32_t uniformSize = sizes.uniform;
        const uint32_t sampleCount = sizes.count;

        // Sample-to-chunk: first chunk -> samples per chunk (the first entry for a chunk holds).
        ByteCursor toChunk(std::span<const uint8_t>(payload(stsc), payloadSize(stsc)));
        if (toChunk.remaining() < 8 || toChunk.be32("stsc version and flags") != 0) return Visit::Fail;
        const uint32_t stscCount = toChunk.be32("stsc entry count");
        if (stscCount > toChunk.remaining() / 12 || stscCount > limits::kMaxTableEntries) return Visit::Fail;
        std::map<uint32_t, uint32_t> samplesPerChunk;
        PiecedText listing(sendListing);
        std::string& text = listing.text();
        if (logging) {
            text += "Chunk offset atom entries: " + std::to_string(chunkCount) + "\n";
            text += wide ? "\tUsing 64-bit file offsets\n" : "\tUsing 32-bit file offsets\n";
            for (uint32_t i = 1; i <= chunkCount; ++i) {
                text += "\tChunk " + std::to_string(i) + " offset " + std::to_string(chunkOffsets.at(i)) + "\n";
                listing.lineDone();
            }
            listing.finish();
            if (uniformSize == 0) {
                text += "Sample size table entries: " + std::to_string(sampleCount) + "\n";
                for (uint32_t i = 1; i <= sampleCount; ++i) {
                    text += "\tSample " + std::to_string(i) + " size " + std::to_string(sizes.listedSize(i)) + "\n";
                    listing.lineDone();
                }
            }
            listing.finish();
            text += "Sample-to-chunk atom entries: " + std::to_string(stscCount) + "\n";
            text += "\tFirst chunk / Samples / Sample DescID \n";
        }
        for (uint32_t i = 0; i < stscCount; ++i) {
            const uint32_t first = toChunk.be32("first chunk");
            const uint32_t samples = toChunk.be32("samples per chunk");
            const uint32_t descId = toChunk.be32("sample description id");
            samplesPerChunk.emplace(first, samples);
            if (logging) {
                text += "\t" + std::to_string(first) + "\t" + std::to_string(samples) + "\t" + std::to_string(descId) + "\n";
                listing.lineDone();
            }
        }
        if (logging) text += "\nNumber of chunks: " + std::to_string(chunkCount) + "\n";

        // The frames the table promises, counted before any is placed. Only a chunk that the
        // chunk offset table lists holds frames: one it does not list has no place in the file.
        // The track has no more frames than its time-to-sample table counts and the sample
        // size table sizes: runs that promise more are followed only that far.
        struct Run {
            uint64_t firstChunk, endChunk;    // [first, end), as the table names them
            uint64_t firstPlaced, endPlaced;  // [first, end) of those chunks that have an offset
            uint32_t samples;
        };
        std::vector<Run> runs;
        constexpr uint64_t kTooMany = limits::kMaxFrames + 1;
        uint64_t promised = 0;  // stops counting at kTooMany
        uint64_t unlisted = 0;  // chunks that would hold frames but have no offset
        for (auto it = samplesPerChunk.begin(); it != samplesPerChunk.end(); ++it) {
            auto next = std::next(it);
            const uint64_t end = next == samplesPerChunk.end() ? uint64_t(chunkCount) + 1 : next->first;
            const uint64_t firstPlaced = std::max<uint64_t>(it->first, 1);
            const uint64_t endPlaced = std::max(firstPlaced, std::min<uint64_t>(end, uint64_t(chunkCount) + 1));
            runs.push_back({it->first, end, firstPlaced, endPlaced, it->second});
            if (it->second == 0) continue;
            const uint64_t chunksInRun = end > it->first ? end - it->first : 0;
            unlisted += chunksInRun - (endPlaced - firstPlaced);
            auto frames = foundation::checkedMul<uint64_t>(endPlaced - firstPlaced, it->second);
            promised = !frames || *frames >= kTooMany - promised ? kTooMany : promised + *frames;
        }
        if (unlisted != 0)
            emit(3, "Sample-to-chunk table: " + std::to_string(unlisted) +
                        " chunk(s) without an entry in the chunk offset table (" + std::to_string(chunkCount) +
                        " entries) hold no frames.\n");
        const uint64_t limit = std::min<uint64_t>(trackFrames, sampleCount);
        const uint64_t lastFrame = std::min(promised, limit);
        if (lastFrame > limits::kMaxFrames) return Visit::Fail;
        if (promised > limit)
            emit(3, std::string("Sample-to-chunk table promises more samples than the ") +
                        (trackFrames < sampleCount ? "time-to-sample table counts (" : "sample size table holds (") +
                        std::to_string(limit) + "): frames past " + std::to_string(limit) + " ignored.\n");

        if (logging) {
            for (std::size_t r = 0; r < runs.size(); ++r) {
                if (r + 1 == runs.size())
                    text += "Final chunk " + std::to_string(runs[r].firstChunk) + "\n";
                else
                    text += "Starting chunk " + std::to_string(runs[r].firstChunk) + ", next stop " +
                            std::to_string(runs[r].endChunk) + "\n";
                listing.lineDone();
            }
            text += "-- Frame Index Map --\n";
        }

        // Offsets: each chunk's first frame at the chunk offset, the next ones behind the
        // sizes of the frames before them in the chunk. `visit` gets each frame the runs place,
        // in order: its number, chunk, position in the chunk, offset, whether that offset is
        // known (its sum does not overflow 64 bits), and whether its sample is too small to
        // hold the frame's metadata; it returns false to stop.
        const auto place = [&](auto&& visit) {
            uint32_t frame = 1;
            for (const Run& run : runs) {
                if (run.samples == 0) continue;
                for (uint64_t c = run.firstPlaced; c < run.endPlaced && frame <= lastFrame; ++c) {
                    uint64_t offset = chunkOffsets.at(c);
                    bool valid = true;
                    for (uint32_t p = 1; p <= run.samples && frame <= lastFrame; ++p, ++frame) {
                        if (p >= 2) {
                            uint64_t step = 0;
                            if (uniformSize != 0 || sampleCount == 1) {
                                // One size entry is taken as the uniform size (none listed: 0).
                                step = uint64_t(uniformSize);
                            } else {
                                const uint32_t before = frame - 1;  // the previous frame of the chunk
                                if (valid && before < sampleCount)
                                    step = sizes.listedSize(before);
                                else
                                    valid = false;
                            }
                            if (valid && foundation::addOverflows(offset, step, offset)) valid = false;
                        }
                        // Every frame lies within the sizes the table lists (lastFrame is at most
                        // its count).
                        const uint32_t own = uniformSize != 0 ? uniformSize : sizes.listedSize(frame);
                        if (!visit(frame, c, p, offset, valid, own < kMinMetadataSampleBytes)) return;
                    }
                }
            }
        };
        // With the file's size, a frame that starts at or past its end (or whose offset does not
        // fit 64 bits) holds none, and no more frames are kept than the file has bytes: chunks
        // may overlap, so the tables alone can place millions of frames in a few bytes. Without
        // the file's size, a frame whose offset does not fit is listed as invalid.
        enum class Placed { Outside, PastRoom, Invalid, Kept };
        const uint64_t room = framesTheFileHolds();
        const auto classify = [&](bool valid, uint64_t offset, uint64_t keptBefore) {
            if (fileBytes && (!valid || offset >= *fileBytes)) return Placed::Outside;
            if (keptBefore == room) return Placed::PastRoom;
            return valid ? Placed::Kept : Placed::Invalid;
        };
        uint64_t kept = 0, pastRoom = 0;
        // Frames that start outside the file take room they give back after the walk.
        if (!firstOnly) index.reserve(static_cast<std::size_t>(std::min(lastFrame, room)));
        place([&](uint32_t frame, uint64_t c, uint32_t p, uint64_t offset, bool valid, bool small) {
            const Placed placed = classify(valid, offset, kept);
            if (placed == Placed::Outside) {
                ++outsideFile;
                return true;
            }
            if (placed == Placed::PastRoom) {
                ++pastRoom;
                return true;
            }
            if (logging) {
                text += "\tFrame " + std::to_string(frame) + ", chunk " + std::to_string(c) + " pos " +
                        std::to_string(p) + "\n";
                listing.lineDone();
            }
            if (placed == Placed::Invalid) return true;
            index.append({frame, offset, small});
            ++kept;
            // Frame numbers only grow: the first placed is the index's first.
            return !firstOnly;
        });
        if (firstOnly && kept != 0) return Visit::Found;
        index.shrinkToFit();
        if (pastRoom != 0)
            emit(3, "Frame index: " + std::to_string(kept + pastRoom) +
                        " frames start inside the file, more than its " + std::to_string(*fileBytes) +
                        " bytes: frames past " + std::to_string(room) + " ignored.\n");
        if (logging) {
            listing.finish();
            // The alignment lists the same frames again, in a second walk: the first one's listing
            // has gone out by now.
            text += "-- Final Frame Alignment -- \n";
            uint64_t listed = 0;
            place([&](uint32_t frame, uint64_t, uint32_t, uint64_t offset, bool valid, bool) {
                const Placed placed = classify(valid, offset, listed);
                if (placed == Placed::Outside || placed == Placed::PastRoom) return true;
                text += "\tFrame " + std::to_string(frame) + " offset " + std::to_string(offset);
                if (placed == Placed::Invalid) {
                    text += " invalid (exceeding the sample size table)\n";
                } else {
                    text += "\n";
                    ++listed;
                }
                listing.lineDone();
                // Past the room no frame is listed.
                return listed != room;
            });
            listing.finish();
        }
        return Visit::Found;
    });
}

bool MoovParser::findTimecodeOffset(uint32_t& offset, bool& dropFrame) {
    return walkTracks(kTmcd, [&](const QtAtomInfo& trak) {
        QtAtomInfo stbl, stsd, stco;
        if (!findPath(trak, {kMdia, kMinf, kStbl}, stbl) || !findChildAtom(stbl, kStsd, stsd)) return Visit::Fail;
        bool single = false;
        const uint8_t* entry = nullptr;
        uint32_t entrySize = 0;
        if (!sampleEntry(stsd, single, entry, entrySize)) return Visit::Fail;
        if (single && entrySize >= 4 && std::memcmp(entry, "tmcd", 4) == 0) {
            ByteCursor body(std::span<const uint8_t>(entry, entrySize));
            body.skip(16, "timecode description fields");
            const uint32_t flags = body.be32("timecode flags");
            if (!body.ok()) return Visit::Fail;
            if (flags & 1) dropFrame = true;
        }
        if (!findChildAtom(stbl, kStco, stco)) return Visit::Fail;
        ByteCursor body(std::span<const uint8_t>(payload(stco), payloadSize(stco)));
        body.skip(4, "stco version and flags");
        const uint32_t count = body.be32("stco entry count");
        if (!body.ok()) return Visit::Fail;
        if (count == 0) {
            emit(4, "Misssing timecode offset entry.\n");
            return Visit::Fail;
        }
        const uint32_t first = body.be32("first chunk offset");
        if (!body.ok()) return Visit::Fail;
        offset = first;
        emit(1, "Timecode offset (mdat) at " + std::to_string(first) + "\n");
        return Visit::Found;
    });
}

bool MoovParser::readStaticMetadata(StaticKeyMap& map) {
    const bool logging = wantsLog();
    std::string text;
    QtAtomInfo root;
    if (!readAtomHeader(0, root)) return false;
    uint32_t pos = root.headerSize;
    while (pos < root.size) {
        QtAtomInfo meta;
        if (!readAtomHeader(pos, meta) || meta.size > root.size - pos) return false;
        pos += meta.size;
        if (meta.type != kMeta) continue;

        QtAtomInfo hdlr, keys, ilst;
        if (!findChildAtom(meta, kHdlr, hdlr)) return false;
        ByteCursor handler(std::span<const uint8_t>(payload(hdlr), payloadSize(hdlr)));
        if (handler.remaining() < 12 || handler.be32("hdlr version and flags") != 0) return false;
        handler.skip(4, "component type");
        if (handler.be32("handler subtype") != kMdta) continue;

        if (!findChildAtom(meta, kKeys, keys)) return false;
        ByteCursor keyTable(std::span<const uint8_t>(payload(keys), payloadSize(keys)), keys.offset + keys.headerSize);
        if (keyTable.remaining() < 8 || keyTable.be32("keys version and flags") != 0) return false;
        const uint32_t keyCount = keyTable.be32("key count");
        if (keyCount > keyTable.remaining() / 8 || keyCount > quicktime_limits::kMaxStaticKeys) {
            emit(4, kBrokenMoov);
            return false;
        }
        std::vector<std::string> names;
        names.reserve(keyCount);
        for (uint32_t i = 1; i <= keyCount; ++i) {
            const uint32_t entrySize = keyTable.remaining() >= 4 ? keyTable.be32("key size") : 0;
            if (entrySize < 8 || entrySize - 4 > keyTable.remaining()) {
                emit(4, kBrokenMoov);
                return false;
            }
            keyTable.skip(4, "key namespace");
            auto name = keyTable.bytes(entrySize - 8, "key name");
            const auto zero = std::find(name.begin(), name.end(), uint8_t{0});
            names.emplace_back(name.begin(), zero);
            if (logging)
                text += "Static metadata at index " + std::to_string(i) + ", Length = " + std::to_string(entrySize) +
                        ", Key = " + names.back() + "\n";
        }

        if (!findChildAtom(meta, kIlst, ilst) || payloadSize(ilst) < 12) return false;
        // The value atoms by key index, found in one walk (the first of an index holds).
        std::map<uint32_t, QtAtomInfo> values;
        for (uint32_t at = ilst.headerSize; at < ilst.size;) {
            QtAtomInfo child;
            if (!readAtomHeader(ilst.offset + at, child) || child.size > ilst.size - at) return false;
            values.emplace(child.type, child);
            at += child.size;
        }
        for (uint32_t i = 1; i <= keyCount; ++i) {
            auto found = values.find(i);
            if (found == values.end()) continue;
            ByteCursor data(std::span<const uint8_t>(payload(found->second), payloadSize(found->second)));
            data.skip(8, "data atom size and type");
            const uint32_t typeIndicator = data.be32("type indicator");
            data.skip(4, "locale");
            if (!data.ok()) continue;  // too short to hold a value: as if the key had none
            const auto value = data.bytes(data.remaining(), "value");
            const std::string& key = names[i - 1];
            std::string stored;
            std::string line = key;
            switch (typeIndicator) {
            case 0:
                stored.assign(value.begin(), value.end());
                line += ", type reserved (0), contains " + std::to_string(value.size()) + " bytes";
                break;
            case 1:
                stored.assign(value.begin(), std::find(value.begin(), value.end(), uint8_t{0}));
                line += ", type UTF-8 (1), content |" + stored + "|";
                break;
            case 21:
            case 22:
            case 23: {
                if (value.size() < 4) continue;  // a number needs its four bytes
                const uint32_t bits = platform::loadBE32(value.data());
                if (typeIndicator == 21) {
                    stored = std::to_string(static_cast<int32_t>(bits));
                    line += ", type BE Signed Integer (21), content |" + stored + "|";
                } else if (typeIndicator == 22) {
                    stored = std::to_string(bits);
                    line += ", type BE Unsigned Integer (22), content |" + stored + "|";
                } else {
                    stored = floatText(std::bit_cast<float>(bits));
                    line += ", type BE Float32 (23), content |" + stored + "|";
                    map.emplace(key + "_RAW", std::string(value.begin(), value.begin() + 4));
                }
                break;
            }
            default:
                stored = "Well-known type is not registered!";
                line += ", type UNKNOWN";
                break;
            }
            map.emplace(key, std::move(stored));
            if (logging) text += line + "\n";
        }
    }
    if (logging) emit(1, text);
    return true;
}
