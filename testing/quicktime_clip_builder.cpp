/*
 * Builds small QuickTime movies in memory for reader tests and hands back the bytes with the
 * offsets a test needs to check or damage them. AtomWriter appends big-endian fields to
 * clip.bytes; begin() and end() must pair up, since end() patches the size of the atom most
 * recently opened. Every opened atom's offset is also recorded in clip.atoms under a slash-joined
 * path, and breakAtom and renameAtom later look atoms up by that path to rewrite their size or
 * type in place. buildQuicktimeClip writes ftyp, then an mdat of frame samples, then a moov whose
 * sample tables point back at the offsets it recorded while writing mdat.
 */
#include "testing/quicktime_clip_builder.h"

#include "platform/byte_order.h"

#include <cstring>
#include <stdexcept>

namespace fixtures {

namespace {

// Appends big-endian fields and nested atoms; records each atom's file offset by path.
class AtomWriter {
public:
    // Both references are held, not copied, so the vectors must outlive the writer; the atoms map
    // is keyed by path, so a second atom with the same path replaces the first one's offset.
    AtomWriter(std::vector<uint8_t>& out, std::map<std::string, uint64_t>& atoms) : out_(out), atoms_(atoms) {}

    void u8(uint8_t v) { out_.push_back(v); }
    // Most significant byte first, so u16(0x1234) appends 0x12 then 0x34; the wider writers split
    // themselves the same way.
    void u16(uint16_t v) { u8(uint8_t(v >> 8)), u8(uint8_t(v)); }
    void u32(uint32_t v) { u16(uint16_t(v >> 16)), u16(uint16_t(v)); }
    void u64(uint64_t v) { u32(uint32_t(v >> 32)), u32(uint32_t(v)); }
    void four(const std::string& t) {
        if (t.size() != 4) throw std::invalid_argument("four-character code of another length: " + t);
        out_.insert(out_.end(), t.begin(), t.end());
    }
    void bytes(const std::vector<uint8_t>& b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    // A 16.16 fixed-point value with no fraction, so 1920 is written as 0x07800000.
    void fixed16(uint16_t whole) { u32(uint32_t(whole) << 16); }
    void versionFlags(uint32_t flags = 0) { u32(flags); }

    // Opens an atom; `name` is its path component (defaults to its type).
    void begin(const std::string& type, bool wide = false, const std::string& name = "") {
        // A path is the parent's path plus this atom's name, so track atoms named "trak0" and
        // "trak1" yield distinct keys such as "moov/trak0/tkhd".
        const std::string path = (stack_.empty() ? "" : stack_.back().path + "/") + (name.empty() ? type : name);
        stack_.push_back({out_.size(), wide, path});
        atoms_[path] = out_.size();
        // A size field of 1 marks an atom whose real size is the 64-bit field written after the
        // type; 0 is a placeholder that end() overwrites.
        u32(wide ? 1 : 0);
        four(type);
        if (wide) u64(0);
    }
    void end() {
        const Open open = stack_.back();
        stack_.pop_back();
        // The size covers the header too, because open.at is the offset of the size field itself.
        const uint64_t size = out_.size() - open.at;
        // A wide atom keeps 1 in its 32-bit field and takes its size at offset 8; a normal atom's
        // size is cast to 32 bits.
        if (open.wide)
            platform::storeBE64(&out_[open.at + 8], size);
        else
            platform::storeBE32(&out_[open.at], static_cast<uint32_t>(size));
    }
    std::size_t size() const { return out_.size(); }
    uint64_t openedAt() const { return stack_.back().at; }

private:
    struct Open {
        std::size_t at;
        bool wide;
        std::string path;
    };
    std::vector<uint8_t>& out_;
    std::map<std::string, uint64_t>& atoms_;
    std::vector<Open> stack_;
};

void identityMatrix(AtomWriter& w) {
    // The a, b, c, d, tx and ty entries are 16.16 values and u, v, w are 2.30, so 0x00010000 and
    // 0x40000000 both mean 1.0.
    const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : m) w.u32(v);
}

void trackHeader(AtomWriter& w, uint32_t trackId, uint32_t duration, uint16_t width, uint16_t height) {
    w.begin("tkhd");
    w.versionFlags(0x000003);  // enabled, in movie
    w.u32(0), w.u32(0);        // creation, modification
    w.u32(trackId);
    w.u32(0);  // reserved
    w.u32(duration);
    w.zeros(8);
    w.u16(0), w.u16(0), w.u16(0), w.u16(0);  // layer, alternate group, volume, reserved
    identityMatrix(w);
    w.fixed16(width);
    w.fixed16(height);
    w.end();
}

void mediaHeader(AtomWriter& w, uint32_t timescale, uint32_t duration) {
    w.begin("mdhd");
    w.versionFlags();
    w.u32(0), w.u32(0);
    w.u32(timescale);
    w.u32(duration);
    // 0x7FFF in the packed language field means no language given.
    w.u16(0x7FFF);  // language unspecified
    w.u16(0);       // quality
    w.end();
}

void handler(AtomWriter& w, const std::string& componentType, const std::string& subtype, const std::string& name) {
    w.begin("hdlr");
    w.versionFlags();
    // An empty component type becomes four zero bytes, as the meta atom's handler needs.
    if (componentType.empty())
        w.u32(0);
    else
        w.four(componentType);
    w.four(subtype);
    w.u32(0), w.u32(0), w.u32(0);  // manufacturer, flags, flags mask
    // The name is a Pascal string: one length byte, then the characters, so names over 255 bytes
    // would have their length truncated.
    w.u8(static_cast<uint8_t>(name.size()));
    w.bytes(std::vector<uint8_t>(name.begin(), name.end()));
    w.end();
}

void dataInformation(AtomWriter& w) {
    w.begin("dinf");
    w.begin("dref");
    w.versionFlags();
    w.u32(1);
    w.begin("alis");
    // Flag 1 on the alias entry means the media data lives in this same file, so no alias data
    // follows.
    w.versionFlags(1);  // self reference: the data is in this file
    w.end();
    w.end();
    w.end();
}

// stsc entries from the chunk plan: one entry where the samples per chunk change.
struct ChunkPlan {
    std::vector<uint32_t> framesInChunk;
};

void sampleTables(AtomWriter& w, const std::vector<uint32_t>& framesInChunk, const std::vector<uint32_t>& sizes,
                  bool uniform, const std::vector<uint64_t>& chunkOffsets, bool co64, uint32_t frameCount,
                  uint32_t duration) {
    w.begin("stts");
    w.versionFlags();
    // Every sample shares one duration, so a single entry of frameCount samples suffices; an empty
    // clip writes no entries.
    w.u32(frameCount ? 1 : 0);
    if (frameCount) w.u32(frameCount), w.u32(duration);
    w.end();

    std::vector<std::pair<uint32_t, uint32_t>> runs;  // first chunk, samples per chunk
    // Chunks with the same frame count as the one before merge into one entry; for framesInChunk
    // {2, 2, 1} the runs are (1, 2) and (3, 1), chunk numbers counting from 1.
    for (uint32_t c = 0; c < framesInChunk.size(); ++c)
        if (runs.empty() || runs.back().second != framesInChunk[c]) runs.push_back({c + 1, framesInChunk[c]});
    w.begin("stsc");
    w.versionFlags();
    w.u32(static_cast<uint32_t>(runs.size()));
    // The third field of each entry is sample description 1, the only stsd entry this builder
    // writes.
    for (const auto& [first, samples] : runs) w.u32(first), w.u32(samples), w.u32(1);
    w.end();

    w.begin("stsz");
    w.versionFlags();
    // With uniform sizes the table holds only the common size and the count; otherwise the size is
    // 0 and one size per sample follows.
    w.u32(uniform && !sizes.empty() ? sizes[0] : 0);
    w.u32(static_cast<uint32_t>(sizes.size()));
    if (!uniform)
        for (uint32_t s : sizes) w.u32(s);
    w.end();

    w.begin(co64 ? "co64" : "stco");
    w.versionFlags();
    w.u32(static_cast<uint32_t>(chunkOffsets.size()));
    for (uint64_t o : chunkOffsets) {
        if (co64)
            w.u64(o);
        else
            w.u32(static_cast<uint32_t>(o));
    }
    w.end();
}

std::vector<uint8_t> frameAtom(const QtClipSpec& spec, uint32_t size, uint32_t index) {
    // The header writes bytes up to 20 and the pattern starts at 24, so a smaller atom could not
    // hold them; bytes 21 to 23 stay zero.
    if (size < 24) throw std::invalid_argument("a frame atom needs at least 24 bytes");
    std::vector<uint8_t> b(size);
    platform::storeBE32(&b[0], size);
    std::memcpy(&b[4], "icpf", 4);
    platform::storeBE16(&b[8], 148);  // frame header size
    platform::storeBE16(&b[10], 0);   // version
    std::memcpy(&b[12], "fe01", 4);   // encoder identifier
    platform::storeBE16(&b[16], spec.width);
    platform::storeBE16(&b[18], spec.height);
    b[20] = spec.chroma444 ? 0xC0 : 0x80;
    // Filler depends on the frame and the position, so frames differ from each other: frame 2's
    // byte 24 is 2 * 7 + 24 = 38.
    for (uint32_t i = 24; i < size; ++i) b[i] = static_cast<uint8_t>(index * 7 + i);
    return b;
}

std::vector<uint8_t> be32Bytes(uint32_t v) {
    std::vector<uint8_t> b(4);
    platform::storeBE32(b.data(), v);
    return b;
}

}  // namespace

QtKey qtTextKey(const std::string& name, const std::string& text) {
    return {name, 1, std::vector<uint8_t>(text.begin(), text.end())};
}
// Types 21, 22 and 23 are the big-endian signed integer, unsigned integer and 32-bit float data
// types; type 1 above is UTF-8 text.
QtKey qtS32Key(const std::string& name, int32_t value) { return {name, 21, be32Bytes(static_cast<uint32_t>(value))}; }
QtKey qtU32Key(const std::string& name, uint32_t value) { return {name, 22, be32Bytes(value)}; }
QtKey qtF32Key(const std::string& name, float value) {
    uint32_t bits;
    // The float's bit pattern is copied unchanged and then written big-endian, so 1.0f becomes 3F
    // 80 00 00.
    std::memcpy(&bits, &value, 4);
    return {name, 23, be32Bytes(bits)};
}
QtKey qtRawKey(const std::string& name, uint32_t type, std::vector<uint8_t> bytes) { return {name, type, std::move(bytes)}; }

std::vector<QtKey> defaultQtKeys() {
    // The keys cover text, signed, unsigned and float values, one raw value of type 0 and one of
    // type 2.
    return {
        qtTextKey("com.kelm.camera.CameraModel", "KELM QZ 35"),
        qtU32Key("com.kelm.camera.ProjectFps", 25000),
        qtS32Key("com.kelm.camera.SensorTemperature", -12),
        qtU32Key("com.kelm.camera.ExposureIndex", 800),
        qtF32Key("com.kelm.camera.PixelAspectRatio", 1.0f),
        qtTextKey("com.kelm.camera.LookFileActive", "Warm"),
        qtTextKey("com.kelm.camera.LookFileXml", "<look name=\"Warm\"/>"),
        qtRawKey("com.kelm.camera.look.user_lut", 0, {0x00, 0x00, 0x00, 0x01}),
        qtRawKey("com.kelm.camera.UnregisteredType", 2, {0x01, 0x02}),
    };
}

QtClip buildQuicktimeClip(const QtClipSpec& spec) {
    QtClip clip;
    AtomWriter w(clip.bytes, clip.atoms);

    w.begin("ftyp");
    w.four("qt  ");
    // ftyp holds major brand, minor version and one compatible brand.
    w.u32(0x20050300);
    w.four("qt  ");
    w.end();

    // Frame layout: sizes vary from frame to frame unless uniform.
    std::vector<uint32_t> kvmdSizes;
    for (uint32_t i = 0; i < spec.frameCount; ++i) {
        // Without uniform sizes each frame grows by (i * 37) mod 211 bytes, so frame 3 gets
        // frameSize + 111.
        const uint32_t icpf = spec.uniformSampleSize ? spec.frameSize : spec.frameSize + (i * 37) % 211;
        // The kvmd sizes are reused in a cycle; with none given each frame carries 268 bytes.
        const uint32_t kvmd = spec.kvmdSizes.empty() ? 268 : spec.kvmdSizes[i % spec.kvmdSizes.size()];
        clip.icpfSizes.push_back(icpf);
        kvmdSizes.push_back(kvmd);
        clip.sampleSizes.push_back(icpf + kvmd);
    }
    // A uniform stsz can state only one size, so varying kvmd sizes cannot be honoured and are
    // refused.
    if (spec.uniformSampleSize)
        for (uint32_t s : clip.sampleSizes)
            if (s != clip.sampleSizes[0]) throw std::invalid_argument("uniform sample size with kvmd sizes that vary");

    std::vector<uint32_t> framesInChunk;
    for (uint32_t placed = 0, c = 0; placed < spec.frameCount; ++c) {
        const uint32_t want = spec.samplesPerChunk.empty() ? 1 : spec.samplesPerChunk[c % spec.samplesPerChunk.size()];
        // samplesPerChunk is reused in a cycle, a 0 counts as 1 and the last chunk takes only what
        // is left: 5 frames with {2} give chunks of 2, 2 and 1.
        const uint32_t n = std::min(want == 0 ? 1 : want, spec.frameCount - placed);
        framesInChunk.push_back(n);
        placed += n;
    }

    w.begin("mdat", spec.mdat64);
    if (spec.timecodeTrack) {
        // The 4-byte timecode sample comes first in mdat, ahead of chunk 0, and the timecode
        // track's stco points at it.
        clip.timecodeSampleOffset = w.size();
        w.u32(spec.timecodeStart);
    }
    uint32_t frame = 0;
    for (uint32_t c = 0; c < framesInChunk.size(); ++c) {
        // The gap goes between chunks only, so chunk offsets must be read from chunkOffsets, not
        // computed from sample sizes.
        if (c > 0) w.zeros(spec.chunkGap);
        // The writer appends to clip.bytes from its first byte, so these offsets are file
        // positions and go straight into stco or co64.
        clip.chunkOffsets.push_back(w.size());
        for (uint32_t k = 0; k < framesInChunk[c]; ++k, ++frame) {
            clip.frameOffsets.push_back(w.size());
            w.bytes(frameAtom(spec, clip.icpfSizes[frame], frame));
            // A frame with a kvmd size of 0 is the picture atom alone.
            if (kvmdSizes[frame] == 0) continue;
            KvmdAtomBuilder kvmd(kvmdSizes[frame]);
            // The word at byte 12 holds a frame counter: the top bit set and the low 28 bits of
            // firstFrameCounter + frame.
            if (kvmdSizes[frame] >= 16) kvmd.word(12, 0x80000000u | ((spec.firstFrameCounter + frame) & 0x0FFFFFFFu));
            if (spec.editKvmd) spec.editKvmd(frame, kvmd);
            // The resize after editKvmd keeps the kvmd at its planned size, so the sample sizes
            // already in sampleSizes stay correct whatever the edit did.
            kvmd.resize(kvmdSizes[frame]);
            w.bytes(kvmd.bytes());
        }
    }
    w.end();

    const uint32_t duration = spec.frameCount * spec.sampleDuration;
    clip.moovOffset = w.size();
    w.begin("moov", spec.moov64);

    w.begin("mvhd");
    w.versionFlags();
    w.u32(0), w.u32(0);
    w.u32(spec.timescale);
    w.u32(duration);
    w.u32(0x00010000);  // rate 1.0
    w.u16(0x0100);      // volume 1.0
    w.zeros(10);
    identityMatrix(w);
    w.zeros(24);  // preview, poster, selection, current time
    // The next track id is one past the last track: 3 when the timecode track exists, else 2.
    w.u32(spec.timecodeTrack ? 3 : 2);
    w.end();

    // Video track.
    w.begin("trak", false, "trak0");
    trackHeader(w, 1, duration, spec.width, spec.height);
    w.begin("tapt");
    for (const char* type : {"clef", "prof", "enof"}) {
        // Only the clean aperture takes the clean dimensions; the production and encoded apertures
        // take the full frame size.
        const bool clean = std::string(type) == "clef";
        w.begin(type);
        w.versionFlags();
        w.fixed16(clean ? spec.cleanWidth : spec.width);
        w.fixed16(clean ? spec.cleanHeight : spec.height);
        w.end();
    }
    w.end();
    if (spec.timecodeTrack) {
        w.begin("tref");
        w.begin("tmcd");
        // The reference names track 2, which is the timecode track's id.
        w.u32(2);
        w.end();
        w.end();
    }
    w.begin("mdia");
    mediaHeader(w, spec.timescale, duration);
    handler(w, "mhlr", "vide", "Video Media Handler");
    w.begin("minf");
    w.begin("vmhd");
    w.versionFlags(1);
    w.u16(0x40);  // graphics mode: dither copy
    w.u16(0x8000), w.u16(0x8000), w.u16(0x8000);
    w.end();
    handler(w, "dhlr", "alis", "Data Handler");
    dataInformation(w);
    w.begin("stbl", spec.stbl64);
    w.begin("stsd");
    w.versionFlags();
    w.u32(1);
    // The sample entry's size is unknown until the fiel and colr extensions are written, so its
    // offset is kept and the size patched after them.
    const std::size_t entryAt = w.size();
    w.u32(0);  // entry size, patched below
    w.four(spec.codec);
    w.zeros(6);
    w.u16(1);  // data reference index
    w.u16(0), w.u16(0);  // version, revision
    w.four("fe01");      // vendor
    w.u32(0), w.u32(0x200);  // temporal, spatial quality
    w.u16(spec.width), w.u16(spec.height);
    w.u32(0x00480000), w.u32(0x00480000);  // 72 dpi
    w.u32(0);   // data size
    w.u16(1);   // frames per sample
    std::vector<uint8_t> name(32, 0);
    // A 32-byte Pascal string: the length byte is capped at 31 so the name fits after it; the rest
    // stays zero.
    name[0] = static_cast<uint8_t>(std::min<std::size_t>(spec.compressorName.size(), 31));
    std::memcpy(name.data() + 1, spec.compressorName.data(), name[0]);
    w.bytes(name);
    w.u16(24);      // depth
    w.u16(0xFFFF);  // no colour table
    if (spec.fieldCount != 0) {
        w.begin("fiel");
        w.u8(spec.fieldCount);
        w.u8(spec.fieldOrder);
        w.end();
    }
    w.begin("colr");
    w.four("nclc");
    w.u16(1), w.u16(1), w.u16(1);
    w.end();
    platform::storeBE32(&clip.bytes[entryAt], static_cast<uint32_t>(w.size() - entryAt));
    w.end();  // stsd
    sampleTables(w, framesInChunk, clip.sampleSizes, spec.uniformSampleSize, clip.chunkOffsets, spec.co64,
                 spec.frameCount, spec.sampleDuration);
    w.end();  // stbl
    w.end();  // minf
    w.end();  // mdia
    w.end();  // trak

    if (spec.timecodeTrack) {
        w.begin("trak", false, "trak1");
        trackHeader(w, 2, duration, 0, 0);
        w.begin("mdia");
        mediaHeader(w, spec.timescale, duration);
        handler(w, "mhlr", "tmcd", "Time Code Media Handler");
        w.begin("minf");
        w.begin("gmhd");
        w.begin("gmin");
        w.versionFlags();
        w.u16(0x40), w.u16(0x8000), w.u16(0x8000), w.u16(0x8000), w.u16(0), w.u16(0);
        w.end();
        w.end();
        handler(w, "dhlr", "alis", "Data Handler");
        dataInformation(w);
        w.begin("stbl");
        w.begin("stsd");
        w.versionFlags();
        w.u32(1);
        // 34 bytes: size, type, 6 reserved bytes, data reference index, reserved, flags,
        // timescale, frame duration, frame count byte and one more byte.
        w.u32(34);  // entry size
        w.four("tmcd");
        w.zeros(6);
        w.u16(1);  // data reference index
        w.u32(0);  // reserved
        w.u32((spec.dropFrame ? 0x1 : 0) | 0x2);  // drop frame, 24-hour wrap
        w.u32(spec.timescale);
        w.u32(spec.sampleDuration);
        w.u8(spec.timecodeFrames);
        w.u8(0);
        w.end();
        w.begin("stts");
        w.versionFlags();
        // One timecode sample spans the whole movie duration; stsz states a fixed size of 4 for
        // its one sample.
        w.u32(1), w.u32(1), w.u32(duration);
        w.end();
        w.begin("stsc");
        w.versionFlags();
        w.u32(1), w.u32(1), w.u32(1), w.u32(1);
        w.end();
        w.begin("stsz");
        w.versionFlags();
        w.u32(4), w.u32(1);
        w.end();
        w.begin("stco");
        w.versionFlags();
        w.u32(1), w.u32(static_cast<uint32_t>(clip.timecodeSampleOffset));
        w.end();
        w.end();  // stbl
        w.end();  // minf
        w.end();  // mdia
        w.end();  // trak
    }

    // Metadata keys and their values.
    w.begin("meta");
    handler(w, "", "mdta", "");
    w.begin("keys");
    w.versionFlags();
    w.u32(static_cast<uint32_t>(spec.keys.size()));
    for (const QtKey& key : spec.keys) {
        // Each key entry is its 8-byte header (size and mdta namespace) followed by the name
        // without a terminator.
        w.u32(static_cast<uint32_t>(8 + key.name.size()));
        w.four("mdta");
        w.bytes(std::vector<uint8_t>(key.name.begin(), key.name.end()));
    }
    w.end();
    w.begin("ilst");
    for (uint32_t i = 0; i < spec.keys.size(); ++i) {
        const QtKey& key = spec.keys[i];
        // A key without a value writes no item, but i still counts it, so later items keep the
        // index of their own key.
        if (!key.withValue) continue;
        const std::size_t itemAt = w.size();
        // The item header is written by hand, not with begin(), so it has no path in clip.atoms;
        // its size is patched once its data atom is done.
        w.u32(0);
        w.u32(i + 1);  // the item's type is the key's index from 1
        // The data atom is named by key index, so its path, such as "moov/meta/ilst/data3", stays
        // unique across items.
        w.begin("data", false, "data" + std::to_string(i + 1));
        w.u32(key.type);
        w.u32(0);  // locale
        w.bytes(key.value);
        w.end();
        platform::storeBE32(&clip.bytes[itemAt], static_cast<uint32_t>(w.size() - itemAt));
    }
    w.end();  // ilst
    w.end();  // meta

    if (spec.moovSize != 0) {
        // now counts moov's own header, so the free atom of 8 + (moovSize - now - 8) bytes brings
        // moov to exactly moovSize: with now = 900 and moovSize = 1000 the free atom takes 100
        // bytes.
        const uint64_t now = w.size() - clip.moovOffset;
        if (spec.moovSize < now + 8) throw std::invalid_argument("moov size too small for its atoms");
        w.begin("free");
        w.zeros(spec.moovSize - now - 8);
        w.end();
    }
    w.end();  // moov
    clip.moovSize = w.size() - clip.moovOffset;
    return clip;
}

void breakAtom(QtClip& clip, const std::string& path, uint32_t size) {
    // at() checks that the whole 4-byte size field lies inside the clip before stepping back 3
    // bytes to its start; an unknown path throws from the atoms map.
    platform::storeBE32(&clip.bytes.at(clip.atoms.at(path) + 3) - 3, size);
}

void renameAtom(QtClip& clip, const std::string& path, const char (&type)[5]) {
    // The same check for the type field at bytes 4 to 7; a wide atom's 64-bit size is left alone.
    std::memcpy(&clip.bytes.at(clip.atoms.at(path) + 7) - 3, type, 4);
}

namespace {

std::vector<std::pair<std::string, QtClipSpec>> sampleSpecs() {
    std::vector<std::pair<std::string, QtClipSpec>> specs;
    QtClipSpec chunked;
    chunked.frameCount = 6;
    specs.push_back({"qt_chunked", chunked});
    QtClipSpec wide = chunked;
    wide.co64 = true;
    wide.mdat64 = true;
    wide.moov64 = true;
    wide.stbl64 = true;
    specs.push_back({"qt_wide_sizes", wide});
    QtClipSpec uniform;
    uniform.frameCount = 5;
    uniform.uniformSampleSize = true;
    uniform.samplesPerChunk = {2};
    uniform.timecodeTrack = false;
    uniform.fieldCount = 2;
    uniform.kvmdSizes = {200};
    specs.push_back({"qt_uniform_no_timecode", uniform});
    return specs;
}

ReaderSample toSample(const std::string& name, const QtClip& clip) {
    ReaderSample sample{name, clip.bytes, {}};
    // Boundaries are every recorded atom offset in the map's path order, then each frame's offset.
    for (const auto& [path, at] : clip.atoms) sample.boundaries.push_back(at);
    for (uint64_t at : clip.frameOffsets) sample.boundaries.push_back(at);
    return sample;
}

}  // namespace

std::vector<ReaderSample> quicktimeSamples() {
    std::vector<ReaderSample> samples;
    for (const auto& [name, spec] : sampleSpecs()) samples.push_back(toSample(name, buildQuicktimeClip(spec)));
    return samples;
}

std::vector<ReaderSample> quicktimeMoovSamples() {
    std::vector<ReaderSample> samples;
    for (const auto& [name, spec] : sampleSpecs()) {
        const QtClip clip = buildQuicktimeClip(spec);
        // The moov sample starts at moov, so offsets are shifted by moovOffset and atoms before
        // moov, ftyp and mdat among them, are dropped.
        ReaderSample sample{name + "_moov",
                            std::vector<uint8_t>(clip.bytes.begin() + static_cast<std::ptrdiff_t>(clip.moovOffset),
                                                 clip.bytes.end()),
                            {}};
        for (const auto& [path, at] : clip.atoms)
            if (at >= clip.moovOffset) sample.boundaries.push_back(at - clip.moovOffset);
        samples.push_back(std::move(sample));
    }
    return samples;
}

}  // namespace fixtures
