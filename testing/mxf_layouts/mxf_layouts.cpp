/*
 * Builds complete synthetic clips byte by byte from a LayoutOptions description. buildLayout first
 * assembles the header metadata sets, with one Tags object assigning every local tag and then
 * emitting the primer. It then builds each frame's content package and one index segment per body
 * partition. Run-in, header, body partitions, footer and rip are written twice, because the
 * partition packs carry the footer offset that only the first pass measures. Along with the bytes
 * it records the offsets of KLV boundaries, packages, items and partitions. cutLastIndexEntry
 * edits a built clip afterwards.
 */
#include "testing/mxf_layouts/mxf_layouts.h"

#include "mxf/lib/kelmmxf_dictionary.h"
#include "mxf/lib/kelmmxf_klv.h"
#include "testing/mxf/klv_builder.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <stdexcept>

namespace fixtures {

using klv::Bytes;

namespace {

const kelmmxf_ul_entry* row(const void* entry) { return static_cast<const kelmmxf_ul_entry*>(entry); }
Bytes keyOf(const kelmmxf_ul_entry* e) { return Bytes(e->key, e->key + 16); }
Bytes be(uint64_t v, int w) { return klv::bigEndian(v, w); }

// Equal n gives equal ids, which the builder relies on to make references match. For example,
// uid(2) is both the preface's content storage item and that set's own instance id.
Bytes uid(uint8_t n) {
    Bytes u(16, 0);
    u[0] = 0xA0;
    u[15] = n;
    return u;
}

// The layout is a 4-byte count, a 4-byte element length, then the elements unpadded. Example: two
// 16-byte ids give 8 + 32 = 40 bytes.
Bytes batch(const std::vector<Bytes>& elements, uint32_t elementLength = 16) {
    Bytes out = klv::concat({be(elements.size(), 4), be(elementLength, 4)});
    for (const Bytes& e : elements) klv::append(out, e);
    return out;
}

// Sets with 2-byte local tags; the primer lists every item UL used, with the row's static
// tag or a dynamic one from 0x8000.
class Tags {
public:
    // The same key always gets the same tag. A row's static tag is used unless it is 0, 0xFFFF or
    // already held by another key; in that case the next dynamic tag is handed out. A custom ul
    // replaces only the key, and the row's static tag is still tried first.
    uint16_t tag(const kelmmxf_ul_entry* e, const Bytes& ul = {}) {
        const Bytes key = ul.empty() ? keyOf(e) : ul;
        auto it = tags_.find(key);
        if (it != tags_.end()) return it->second;
        uint16_t t = static_cast<uint16_t>((e->local_tag[0] << 8) | e->local_tag[1]);
        if (t == 0 || t == 0xFFFF || used_.count(t) != 0) t = next_++;
        tags_[key] = t;
        used_.insert(t);
        order_.push_back(key);
        return t;
    }
    // Tags are assigned as items are written, so keys enter the primer in the order the sets are
    // built.
    Bytes set(const kelmmxf_ul_entry* key, const std::vector<LayoutItem>& items, int lengthWidth = 2) {
        Bytes value;
        for (const LayoutItem& i : items) klv::append(value, klv::item(tag(row(i.entry), i.key), i.value, lengthWidth));
        return klv::pack(keyOf(key), value);
    }
    // The primer lists keys in first-use order, so it is only complete once every set and index
    // item has taken its tag.
    Bytes primer() {
        std::vector<std::pair<uint16_t, Bytes>> elements;
        for (const Bytes& k : order_) elements.emplace_back(tags_[k], k);
        return klv::primerPack(elements);
    }

private:
    std::map<Bytes, uint16_t> tags_;
    std::set<uint16_t> used_;
    std::vector<Bytes> order_;
    uint16_t next_ = 0x8000;
};

struct Writer {
    Bytes bytes;
    std::vector<uint64_t> boundaries;
    // Each put records the offset where its bytes start, so boundaries holds the start of every
    // piece written through it.
    void put(const Bytes& k) {
        boundaries.push_back(bytes.size());
        klv::append(bytes, k);
    }
};

Bytes partitionPack(const LayoutOptions& o, uint8_t kind, uint8_t status, uint64_t self, uint64_t previous,
                    uint64_t footer, uint64_t headerBytes, uint64_t indexBytes, uint32_t indexSid, uint32_t bodySid,
                    const std::vector<Bytes>& labels) {
    const Bytes op1a = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00};
    // The fields follow the be() widths: two 2-byte values 1 and 3, the KAG, this partition,
    // previous, footer, header and index byte counts, the index SID, an 8-byte zero, the body SID,
    // the label, then the label batch.
    Bytes value = klv::concat({be(1, 2), be(3, 2), be(o.kag, 4), be(self, 8), be(previous, 8), be(footer, 8),
                               be(headerBytes, 8), be(indexBytes, 8), be(indexSid, 4), be(0, 8), be(bodySid, 4), op1a});
    klv::append(value, klv::concat({be(labels.size(), 4), be(o.labelElementLength, 4)}));
    for (const Bytes& l : labels) {
        Bytes element = l;
        // Each label is cut or zero-padded to labelElementLength, so the element size written in
        // the batch header always matches the elements.
        element.resize(o.labelElementLength, 0);
        klv::append(value, element);
    }
    return klv::pack(klv::partitionPackKey(kind, status), value);
}

// The fill after a partition pack: to the next KAG boundary, or 40 bytes with KAG 1.
void putPackAndFill(Writer& w, const LayoutOptions& o, const Bytes& pack, uint64_t partitionStart) {
    w.put(pack);
    if (!o.fillAfterPacks) return;
    // Example: KAG 512 with 100 bytes since the partition start gives a 412-byte fill. With 500
    // bytes used, the remainder 12 is under 20, so 524 is written.
    uint64_t used = w.bytes.size() - partitionStart;
    uint64_t total = 40;
    if (o.kag > 1) {
        total = o.kag - used % o.kag;
        if (total < 20) total += o.kag;
    }
    w.put(klv::fill(total));
}

}  // namespace

LayoutBytes layoutLabel(LayoutPicture picture) {
    switch (picture) {
        case LayoutPicture::KelmRaw: return keyOf(KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_CONTAINER);
        case LayoutPicture::Mpeg: return keyOf(KELMMXF_UL_MPEG_ESSENCE_CONTAINER);
        case LayoutPicture::ProRes: return keyOf(KELMMXF_UL_PRORES_ESSENCE_CONTAINER);
    }
    // Reached only for a value outside the three enumerators, such as an integer cast to
    // LayoutPicture.
    throw std::invalid_argument("picture");
}

LayoutBytes layoutSoundLabel() { return keyOf(KELMMXF_UL_SMPTE_AES_AUDIO_STREAM_FRAME_WRAPPED_TRACK); }

LayoutBytes layoutKey(const void* entry) { return keyOf(row(entry)); }

// The block becomes one item of the lens set (tag bytes 0x82 0x00 and a 2-byte length), and the
// whole set is then prefixed with 0x88 and its own 2-byte length.
LayoutBytes layoutDynamicEntry(const LayoutBytes& block) {
    const Bytes set = klv::pack(keyOf(KELMMXF_UL_RDD_18_LENS_UNIT_METADATA_SET),
                                klv::concat({Bytes{0x82, 0x00}, be(block.size(), 2), block}));
    return klv::concat({Bytes{0x88}, be(set.size(), 2), set});
}

LayoutClip buildLayout(const LayoutOptions& o) {
    const uint64_t frames = o.frames;
    // UINT64_MAX means unset, and the duration then follows frames; any other value is written as
    // given.
    const uint64_t tcDuration = o.timecodeDuration == UINT64_MAX ? frames : o.timecodeDuration;
    const uint64_t indexDuration = o.indexDuration == UINT64_MAX ? frames : o.indexDuration;
    // Explicit container labels replace the derived list entirely, sound and data labels included.
    std::vector<Bytes> labels = o.containerLabels;
    if (labels.empty()) {
        labels.push_back(layoutLabel(o.picture));
        if (o.sound) labels.push_back(layoutSoundLabel());
        if (o.dataItem) labels.push_back(keyOf(KELMMXF_UL_KELM_RDD18_FRAME_WRAPPED_TRACK_CONTAINER_LABEL));
    }
    const uint32_t channels = o.sound ? o.soundChannels : 0;
    // Channel 0 gets uid(9), and each further channel c gets 0x20 + c.
    auto soundUid = [](uint32_t c) { return c == 0 ? uid(9) : uid(static_cast<uint8_t>(0x20 + c)); };

    // Header metadata.
    Tags tags;
    Bytes umid(32, 0);
    for (size_t i = 0; i < umid.size(); ++i) umid[i] = static_cast<uint8_t>(0x40 + i);
    umid[12] = 0x13;
    const Bytes date = {0x07, 0xEA, 12, 13, 12, 0, 0, 0};
    std::vector<Bytes> sets;
    std::vector<Bytes> identifications;
    // Identification ids start at 0x10 and generation ids at 0x30, both indexed by generation;
    // maker, based and track sets point back at 0x30 + their generation.
    for (uint32_t g = 0; g < o.generations; ++g) identifications.push_back(uid(static_cast<uint8_t>(0x10 + g)));
    std::vector<LayoutItem> preface = {{KELMMXF_UL_INSTANCE_UID, uid(1)},
                                       {KELMMXF_UL_BATCH_ARRAY_OF_IDENTIFICATIONS, batch(identifications)},
                                       {KELMMXF_UL_CONTENT_STORAGE, uid(2)}};
    if (o.dmScheme)
        preface.push_back(
            {KELMMXF_UL_DM_SCHEMES, batch({keyOf(KELMMXF_UL_KELM_EXTENDED_RDD18_BASED_DESCRIPTIVE_METADATA_FRAMEWORK_LABEL)})});
    sets.push_back(tags.set(KELMMXF_UL_PREFACE_SET, preface));
    for (uint32_t g = 0; g < o.generations; ++g) {
        Bytes generation = uid(static_cast<uint8_t>(0x30 + g));
        sets.push_back(tags.set(KELMMXF_UL_IDENTIFICATION_SET, {{KELMMXF_UL_INSTANCE_UID, identifications[g]},
                                                                 {KELMMXF_UL_THIS_GENERATION_UID, generation}}));
    }
    // The content storage lists ids 3 and 4 (the material and source package sets) and 5 (the
    // essence container set), which those sets carry below as instance ids.
    sets.push_back(tags.set(KELMMXF_UL_CONTENT_STORAGE_STRUCTURAL_METADATA_SET,
                            {{KELMMXF_UL_INSTANCE_UID, uid(2)},
                             {KELMMXF_UL_PACKAGES, batch({uid(3), uid(4)})},
                             {KELMMXF_UL_ESSENCECONTAINER_DATA, batch({uid(5)})}}));
    // Body SID 1 and index SID 2 match the values written into the body partition packs and the
    // index segments.
    sets.push_back(tags.set(KELMMXF_UL_ESSENCE_CONTAINER_STRUCTURAL_METADATA_SET,
                            {{KELMMXF_UL_INSTANCE_UID, uid(5)}, {KELMMXF_UL_BODYSID, be(1, 4)}, {KELMMXF_UL_INDEXSID, be(2, 4)}}));
    sets.push_back(tags.set(KELMMXF_UL_STRUCTURAL_METADATA_SET_MATERIAL_PACKAGE,
                            {{KELMMXF_UL_INSTANCE_UID, uid(3)},
                             {KELMMXF_UL_PACKAGE_UID, umid},
                             {KELMMXF_UL_PACKAGE_CREATION_DATE, date},
                             {KELMMXF_UL_PACKAGE_MODIFIED_DATE, date}}));
    sets.push_back(tags.set(KELMMXF_UL_STRUCTURAL_METADATA_TIMECODE_COMPONENT,
                            {{KELMMXF_UL_INSTANCE_UID, uid(6)},
                             {KELMMXF_UL_STRUCTURAL_COMPONENT_DURATION, be(tcDuration, 8)},
                             {KELMMXF_UL_START_TIMECODE, be(3600ull * 25, 8)},
                             {KELMMXF_UL_DROP_FRAME_FLAG, {0}}}));
    // With sound, the source package points at the multiple descriptor (id 7); otherwise it points
    // straight at the picture descriptor (id 8).
    sets.push_back(tags.set(KELMMXF_UL_STRUCTURAL_METADATA_SOURCE_PACKAGE_DESCRIPTOR,
                            {{KELMMXF_UL_INSTANCE_UID, uid(4)},
                             {KELMMXF_UL_PACKAGE_UID, Bytes(32, 0x55)},
                             {KELMMXF_UL_SOURCE_PACKAGE_DESCRIPTOR, o.sound ? uid(7) : uid(8)}}));
    if (o.sound) {
        std::vector<Bytes> subs = {uid(8)};
        // The subdescriptor list names the picture descriptor first, then one id per channel, each
        // matching a sound descriptor built later.
        for (uint32_t c = 0; c < channels; ++c) subs.push_back(soundUid(c));
        sets.push_back(tags.set(KELMMXF_UL_STRUCTURAL_METADATA_MULTIPLE_ESSENCE_DESCRIPTOR,
                                {{KELMMXF_UL_INSTANCE_UID, uid(7)}, {KELMMXF_UL_MULTIPLE_SUBDESCRIPTOR_UIDS, batch(subs)}}));
    }
    const kelmmxf_ul_entry* descriptorKey = o.picture == LayoutPicture::KelmRaw ? KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_DESCRIPTOR
                                            : o.picture == LayoutPicture::Mpeg  ? KELMMXF_UL_MPEG_PICTURE_ESSENCE_DESCRIPTOR
                                                                                : KELMMXF_UL_CDCI_PICTURE_ESSENCE_DESCRIPTOR;
    std::vector<LayoutItem> picture = {{KELMMXF_UL_INSTANCE_UID, uid(8)},
                                       {KELMMXF_UL_FILE_DESCRIPTOR_SAMPLE_RATE,
                                        klv::concat({be(o.ntscRate ? 30000 : 25, 4), be(o.ntscRate ? 1001 : 1, 4)})},
                                       {KELMMXF_UL_PICTURE_ESSENCE_STORED_WIDTH, be(1920, 4)},
                                       {KELMMXF_UL_PICTURE_ESSENCE_STORED_HEIGHT, be(1080, 4)},
                                       {KELMMXF_UL_CDCI_COMPONENT_DEPTH, be(10, 4)}};
    if (o.imageStartOffset != 0) picture.push_back({KELMMXF_UL_PICTURE_ESSENCE_IMAGE_START_OFFSET, be(o.imageStartOffset, 4)});
    if (o.imageEndOffset != 0) picture.push_back({KELMMXF_UL_PICTURE_ESSENCE_IMAGE_END_OFFSET, be(o.imageEndOffset, 4)});
    if (o.picture == LayoutPicture::KelmRaw) picture.push_back({KELMMXF_UL_KELMRAW_BAYER_PATTERN_DESCRIPTOR, {'R', 'G', 'G', 'B'}});
    if (o.picture == LayoutPicture::ProRes) {
        picture.push_back({KELMMXF_UL_PICTURE_ESSENCE_CODING, keyOf(KELMMXF_UL_PICTURE_ESSENCE_CODING_PRORES_422HQ)});
        picture.push_back({KELMMXF_UL_PICTURE_ESSENCE_TRANSFER_CHARACTERISTIC,
                           keyOf(KELMMXF_UL_SMPTE_ITU_R_BT709_TRANSFER_CHARACTERISTIC)});
        picture.push_back({KELMMXF_UL_PICTURE_ESSENCE_CODING_EQUATIONS, keyOf(KELMMXF_UL_CODING_EQUATIONS_ITU_709)});
        picture.push_back({KELMMXF_UL_PICTURE_ESSENCE_COLOR_PRIMARIES, keyOf(KELMMXF_UL_COLOR_PRIMARIES_SMPTE_ITU_R_BT709)});
    }
    // This points at the track subdescriptor set that is written below with id 0x60.
    if (!o.trackItems.empty()) picture.push_back({KELMMXF_UL_SUB_DESCRIPTORS, batch({uid(0x60)})});
    // The hook runs after every built-in item, so it can change, drop or append items before the
    // set is encoded.
    if (o.editPictureDescriptor) o.editPictureDescriptor(picture);
    sets.push_back(tags.set(descriptorKey, picture));
    // Maker and based sets share one counter from 0x70, so their ids run on in option order across
    // both lists.
    uint8_t makerUid = 0x70;
    for (const LayoutMakerSet& m : o.makerSets) {
        std::vector<LayoutItem> items = {{KELMMXF_UL_INSTANCE_UID, uid(makerUid++)},
                                         {KELMMXF_UL_GENERATION_UID, uid(static_cast<uint8_t>(0x30 + m.generation))}};
        items.insert(items.end(), m.items.begin(), m.items.end());
        // Maker sets are encoded with length width 0, while every other set uses the default width
        // of 2.
        sets.push_back(tags.set(KELMMXF_UL_KELM_COLOR_PROCESSING_METADATA_LOCAL_SET, items, 0));
    }
    for (const LayoutMakerSet& m : o.basedSets) {
        std::vector<LayoutItem> items = {{KELMMXF_UL_INSTANCE_UID, uid(makerUid++)},
                                         {KELMMXF_UL_GENERATION_UID, uid(static_cast<uint8_t>(0x30 + m.generation))}};
        items.insert(items.end(), m.items.begin(), m.items.end());
        sets.push_back(tags.set(KELMMXF_UL_KELM_EXTENDED_RDD18_BASED_METADATA_SET, items));
    }
    if (!o.trackItems.empty()) {
        std::vector<LayoutItem> items = {{KELMMXF_UL_INSTANCE_UID, uid(0x60)},
                                         {KELMMXF_UL_GENERATION_UID, uid(static_cast<uint8_t>(0x30 + o.generations - 1))}};
        items.insert(items.end(), o.trackItems.begin(), o.trackItems.end());
        sets.push_back(tags.set(KELMMXF_UL_KELM_EXTENDED_RDD18_BASED_ESSENCE_SUBDESCRIPTOR_SET, items));
    }
    for (uint32_t c = 0; c < channels; ++c) {
        std::vector<LayoutItem> sound = {{KELMMXF_UL_INSTANCE_UID, soundUid(c)},
                                         {KELMMXF_UL_FILE_DESCRIPTOR_SAMPLE_RATE, klv::concat({be(48000, 4), be(1, 4)})},
                                         {KELMMXF_UL_GENERIC_SOUND_ESSENCE_QUANTIZATION_BITS, be(24, 4)}};
        if (o.editSoundDescriptor) o.editSoundDescriptor(sound);
        sets.push_back(tags.set(KELMMXF_UL_AES3_SOUND_ESSENCE_DESCRIPTOR, sound));
    }
    // Index segment items get their tags before the primer is written.
    for (const kelmmxf_ul_entry* e :
         {KELMMXF_UL_INDEX_EDIT_RATE, KELMMXF_UL_INDEX_START_POSITION, KELMMXF_UL_INDEX_DURATION,
          KELMMXF_UL_EDIT_UNIT_BYTE_COUNT, KELMMXF_UL_DELTA_ENTRY_ARRAY, KELMMXF_UL_INDEX_ENTRY_ARRAY})
        tags.tag(e);
    // Every tag is fixed from here on. The index segments built later reuse these tags through
    // tags.set, and any item first seen there would be missing from the primer.
    Bytes metadata = tags.primer();
    // The offsets are relative to the start of the metadata: the leading 0 marks the primer, and
    // each set adds its own start.
    std::vector<uint64_t> metadataBoundaries = {0};
    for (const Bytes& s : sets) {
        metadataBoundaries.push_back(metadata.size());
        klv::append(metadata, s);
    }

    // Content packages of the body.
    const uint32_t pictureOffset = o.systemItem ? (o.pictureMetadataValue ? 1024 : 256) : 0;
    Bytes pictureKey = keyOf(o.picture == LayoutPicture::KelmRaw ? KELMMXF_UL_KELMRAW_PICTURE_ESSENCE_FRAME_WRAPPING
                             : o.picture == LayoutPicture::Mpeg  ? KELMMXF_UL_MPEG_FRAME_WRAPPING
                                                                 : KELMMXF_UL_PRORES_PICTURE_ELEMENT);
    Bytes soundKey = keyOf(KELMMXF_UL_AES3_AUDIO_FRAME_WRAPPING);
    // Byte 13 of the sound key holds the channel count, and byte 15 (set per item) holds the
    // channel number counted from 1.
    soundKey[13] = static_cast<uint8_t>(channels);
    const Bytes dataKey = keyOf(KELMMXF_UL_KELM_RDD18_FRAME_WRAPPED_UNIVERSAL_SET);
    std::vector<Bytes> packages;
    std::vector<uint32_t> soundItemOffsets;
    std::vector<uint32_t> dataItemOffsets;
    std::vector<uint32_t> pictureSizes;
    LayoutClip shape;
    for (uint64_t f = 0; f < frames; ++f) {
        Bytes cp;
        if (o.systemItem) {
            // Only bytes 5 and 6 of the 57-byte value vary, and they hold the low 16 bits of the
            // frame number, big-endian.
            Bytes smp(57, 0);
            smp[5] = static_cast<uint8_t>(f >> 8);
            smp[6] = static_cast<uint8_t>(f);
            klv::append(cp, klv::pack(klv::key({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01,
                                                0x04, 0x01, 0x01, 0x00}),
                                      smp));
            Bytes pms = {0x83, 0x00, 0x40};
            // The package metadata value carries the material package's UMID followed by 32 zero
            // bytes.
            klv::append(pms, umid);
            klv::append(pms, Bytes(32, 0));
            klv::append(cp, klv::pack(klv::key({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01,
                                                0x04, 0x01, 0x02, 0x01}),
                                      pms));
            if (o.pictureMetadataValue)
                klv::append(cp, klv::pack(keyOf(KELMMXF_UL_PICTURE_METADATA_SET), o.pictureMetadataValue(f)));
            if (o.checksums) {
                // Each frame has one picture value and then one value per channel. Example: frame
                // 3, channel 1 gives 0x50000000 + 48 + 1 = 0x50000031.
                std::vector<uint32_t> sums = {0xC0DE0000u + static_cast<uint32_t>(f)};
                for (uint32_t c = 0; c < channels; ++c) sums.push_back(0x50000000u + static_cast<uint32_t>(f) * 16 + c);
                // checksumEntries can declare more or fewer entries than there are sums. Missing
                // entries are written as 0, and shape.checksums is resized to match what was
                // written.
                const uint32_t entries = o.checksumEntries != 0 ? o.checksumEntries : static_cast<uint32_t>(sums.size());
                Bytes array = klv::concat({be(entries, 4), be(4, 4)});
                for (uint32_t i = 0; i < entries; ++i) klv::append(array, be(i < sums.size() ? sums[i] : 0, 4));
                klv::append(cp, klv::pack(klv::key({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01,
                                                    0x14, 0x02, 0x02, 0x00}),
                                          klv::concat({Bytes{0xFF, 0xFF}, be(array.size(), 2), array})));
                sums.resize(entries, 0);
                shape.checksums.push_back(sums);
            }
            // At least 20 bytes must remain for the fill that pads the system item out to
            // pictureOffset; otherwise the build throws.
            if (cp.size() + 20 > pictureOffset) throw std::invalid_argument("system item too long");
            klv::append(cp, klv::fill(pictureOffset - cp.size()));
        }
        // Picture sizes grow by 7 bytes per frame and restart every pictureCycle frames. Example:
        // pictureBytes 1000, cycle 4 and frame 6 give 1000 + 7 * 2 = 1014.
        uint32_t size = o.pictureBytes + static_cast<uint32_t>(7 * (o.pictureCycle != 0 ? f % o.pictureCycle : f));
        if (o.constantSize) size = o.pictureBytes;
        pictureSizes.push_back(size);
        // The picture value is padded with imageStartOffset zeros before it and imageEndOffset
        // zeros after it. Its own bytes all hold the low byte of the frame number.
        Bytes pictureValue(o.imageStartOffset, 0);
        klv::append(pictureValue, Bytes(size, static_cast<uint8_t>(f)));
        klv::append(pictureValue, Bytes(o.imageEndOffset, 0));
        klv::append(cp, klv::pack(pictureKey, pictureValue));
        soundItemOffsets.push_back(static_cast<uint32_t>(cp.size()));
        uint32_t samples = 1920;
        // At the NTSC rate, f % 5 of 0, 2 or 4 gives 1602 samples and 1 or 3 gives 1601, with 3
        // bytes per sample.
        if (o.ntscRate) samples = (f % 5) % 2 == 0 ? 1602 : 1601;
        if (o.constantSize) samples = 1920;
        for (uint32_t c = 0; c < channels; ++c) {
            soundKey[15] = static_cast<uint8_t>(c + 1);
            const size_t at = cp.size();
            klv::append(cp, klv::pack(soundKey, Bytes(samples * 3, static_cast<uint8_t>(0x22 + c))));
            // Every channel keeps a slot of the largest frame's size.
            const uint32_t most = o.ntscRate && !o.constantSize ? 1602 : 1920;
            // Example: an NTSC frame with 1601 samples adds (1602 - 1601) * 3 = 3 bytes to the
            // fill, so every channel slot has the same length whenever soundFill is on.
            if (o.soundFill) klv::append(cp, klv::fill(o.soundFillBytes + (most - samples) * 3));
            // soundStride keeps the last slot's length, and the index deltas below multiply it by
            // the channel number for every channel.
            shape.soundStride = static_cast<uint32_t>(cp.size() - at);
        }
        // This is recorded even without a data item, in which case it equals the end of the
        // package.
        dataItemOffsets.push_back(static_cast<uint32_t>(cp.size()));
        if (o.dataItem) {
            const size_t at = cp.size();
            klv::append(cp, klv::pack(dataKey, o.dataValue ? o.dataValue(f) : Bytes(o.dataBytes, 0x33)));
            if (o.dataFill) klv::append(cp, klv::fill(24));
            shape.dataItemLength = static_cast<uint32_t>(cp.size() - at);
        }
        packages.push_back(cp);
    }

    // Index segment over the given stream offsets.
    const uint32_t slices = ((o.sound || o.dataItem) && !o.constantSize) ? 1 : 0;
    // One segment per body partition, over the frames [first, first + count).
    auto indexSegment = [&](const std::vector<uint64_t>& streamOffsets, uint64_t first, uint64_t frameCount) {
        Bytes deltas;
        uint32_t count = 0;
        // Each delta entry is 6 bytes: 0x00, the slice number, then a 4-byte offset.
        auto delta = [&](uint8_t slice, uint32_t d) {
            klv::append(deltas, klv::concat({Bytes{0x00, slice}, be(d, 4)}));
            ++count;
        };
        if (o.systemItem) delta(0, 0);
        delta(0, pictureOffset);
        for (uint32_t c = 0; c < channels; ++c) {
            // In slice 1 the offsets count from the first sound item; in slice 0 they count from
            // the package start, taken from frame 0's sound offset.
            if (slices != 0) delta(1, c * shape.soundStride);
            else delta(0, (soundItemOffsets.empty() ? 0 : soundItemOffsets[0]) + c * shape.soundStride);
        }
        if (o.dataItem) {
            if (slices != 0) delta(1, channels * shape.soundStride);
            else delta(0, dataItemOffsets.empty() ? 0 : dataItemOffsets[0]);
        }
        for (uint32_t i = 0; i < o.extraDeltaEntries; ++i) delta(0, 0);
        // A set indexDuration gives every segment the same duration; unset, each segment gets its
        // own frame count. The edit unit byte count is 0 for variable sizes, otherwise
        // editUnitByteCount when set or frame 0's package size.
        std::vector<LayoutItem> items = {
            {KELMMXF_UL_INDEX_EDIT_RATE, klv::concat({be(o.ntscRate ? 30000 : 25, 4), be(o.ntscRate ? 1001 : 1, 4)})},
            {KELMMXF_UL_INDEX_START_POSITION, be(first, 8)},
            {KELMMXF_UL_INDEX_DURATION, be(o.indexDuration == UINT64_MAX ? frameCount : indexDuration, 8)},
            {KELMMXF_UL_EDIT_UNIT_BYTE_COUNT, be(!o.constantSize                     ? 0
                                                 : o.editUnitByteCount != UINT32_MAX ? o.editUnitByteCount
                                                                                     : packages[0].size(),
                                                 4)},
            {KELMMXF_UL_INDEXSID, be(2, 4)},
            {KELMMXF_UL_BODYSID, be(1, 4)},
            {KELMMXF_UL_DELTA_ENTRY_ARRAY, klv::concat({be(count, 4), be(6, 4), deltas})}};
        if (!o.constantSize) {
            // Each entry is three fixed bytes and an 8-byte stream offset (11 bytes), plus 4 bytes
            // for slice 1, for example 15 with sound.
            const uint32_t length = 11 + 4 * slices;
            Bytes entries = klv::concat({be(frameCount, 4), be(length, 4)});
            for (size_t f = first; f < first + frameCount; ++f) {
                klv::append(entries, {0x00, 0x00, 0x80});
                klv::append(entries,
                            be(o.entryStreamOffset ? o.entryStreamOffset(f, streamOffsets[f]) : streamOffsets[f], 8));
                // The slice offset is the frame's first sound item's offset within its package.
                if (slices != 0) klv::append(entries, be(soundItemOffsets[f], 4));
            }
            items.push_back({KELMMXF_UL_INDEX_ENTRY_ARRAY, entries});
        }
        return tags.set(KELMMXF_UL_INDEX_TABLE_SEGMENT, items);
    };
    std::vector<uint64_t> streamOffsets;
    uint64_t essence = 0;
    // Stream offsets count package bytes only, summed from frame 0, so partition packs, fills and
    // the index are left out.
    for (const Bytes& cp : packages) {
        streamOffsets.push_back(essence);
        essence += cp.size();
    }
    // Example: 10 frames with 4 per partition give 3 partitions of 4, 4 and 2 frames. With 0
    // frames there is still one partition, with an empty segment.
    const uint64_t perPartition = o.framesPerPartition != 0 ? o.framesPerPartition : (frames == 0 ? 1 : frames);
    const uint64_t partitions = frames == 0 ? 1 : (frames + perPartition - 1) / perPartition;
    Bytes segment;
    for (uint64_t k = 0; k < partitions; ++k) {
        const uint64_t first = k * perPartition;
        const uint64_t count = frames == 0 ? 0 : std::min<uint64_t>(perPartition, frames - first);
        // All segments are joined into one block, and that block is written whole wherever the
        // index option places it.
        klv::append(segment, indexSegment(streamOffsets, first, count));
    }

    // Two passes: the first measures where the footer lies.
    LayoutClip clip;
    uint64_t footerOffset = 0;
    // Pass 0 writes footer offset 0 into the packs. Pass 1 repeats with the footer found in pass
    // 0, and since that field is a fixed 8 bytes, the footer does not move.
    for (int pass = 0; pass < 2; ++pass) {
        Writer w;
        // Run-in bytes of 0x11 come before the header pack, so every recorded offset, the packs'
        // own offsets included, counts them.
        w.bytes.assign(o.runIn, 0x11);
        clip = LayoutClip{};
        const bool headerIndex = o.index == IndexAt::Header;
        putPackAndFill(w, o, partitionPack(o, 0x02, o.headerStatus, o.runIn, 0, footerOffset, metadata.size(),
                                           headerIndex ? segment.size() : 0, headerIndex ? 2 : 0, 0, labels),
                       o.runIn);
        // The metadata boundaries are shifted to absolute offsets because the metadata is appended
        // without put.
        for (uint64_t b : metadataBoundaries) w.boundaries.push_back(w.bytes.size() + b);
        klv::append(w.bytes, metadata);
        if (headerIndex) w.put(segment);
        const uint64_t body = w.bytes.size();
        const bool bodyIndex = o.index == IndexAt::Body;
        uint64_t previous = o.runIn;
        for (uint64_t k = 0; k < partitions; ++k) {
            const uint64_t start = w.bytes.size();
            clip.bodyOffsets.push_back(start);
            // With body indexing, only the first body partition carries the segment block.
            const bool withIndex = bodyIndex && k == 0;
            putPackAndFill(w, o, partitionPack(o, 0x03, o.headerStatus, start, previous, footerOffset, 0,
                                               withIndex ? segment.size() : 0, withIndex ? 2 : 0, 1, labels),
                           start);
            if (withIndex) w.put(segment);
            previous = start;
            const uint64_t end = std::min<uint64_t>(packages.size(), (k + 1) * perPartition);
            for (size_t f = k * perPartition; f < end; ++f) {
                const uint64_t at = w.bytes.size();
                clip.packageOffsets.push_back(at);
                // The picture offset skips the system item slot, the picture KLV's 20-byte key and
                // length, and the start padding.
                clip.pictureOffsets.push_back(at + pictureOffset + 20 + o.imageStartOffset);
                clip.pictureSizes.push_back(pictureSizes[f]);
                // Sound offsets point past the first channel item's 20-byte header, while data
                // offsets point at the data KLV's key.
                clip.soundOffsets.push_back(at + soundItemOffsets[f] + 20);
                clip.dataOffsets.push_back(at + dataItemOffsets[f]);
                w.put(packages[f]);
            }
        }
        const uint64_t footer = w.bytes.size();
        const bool footerIndex = o.index == IndexAt::Footer;
        // The footer pack names itself as the footer and the last body partition (or the run-in,
        // with none) as previous.
        putPackAndFill(w, o, partitionPack(o, 0x04, o.footerStatus, footer, previous, footer,
                                           o.footerMetadata ? metadata.size() : 0, footerIndex ? segment.size() : 0,
                                           footerIndex ? 2 : 0, 0, labels),
                       footer);
        if (o.footerMetadata) {
            for (uint64_t b : metadataBoundaries) w.boundaries.push_back(w.bytes.size() + b);
            klv::append(w.bytes, metadata);
        }
        if (footerIndex) w.put(segment);
        if (!o.noRip) {
            // Each rip entry is a 4-byte SID and an 8-byte offset: SID 0 for the header and
            // footer, 1 for each body partition.
            Bytes rip = klv::concat({be(0, 4), be(o.runIn, 8)});
            for (uint64_t b : clip.bodyOffsets) klv::append(rip, klv::concat({be(1, 4), be(b, 8)}));
            klv::append(rip, klv::concat({be(0, 4), be(footer, 8)}));
            // The declared length covers the 16-byte key, a 4-byte length, the entries and this
            // 4-byte value. Example: one body partition gives 16 + 4 + 36 + 4 = 60, then shifted
            // by ripLengthDelta.
            const uint64_t overall = 16 + 4 + rip.size() + 4;
            klv::append(rip, be(static_cast<uint32_t>(static_cast<int64_t>(overall) + o.ripLengthDelta), 4));
            w.put(klv::pack(klv::key({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x11,
                                      0x01, 0x00}),
                            rip));
        }
        // A final boundary marks the end of the bytes.
        w.boundaries.push_back(w.bytes.size());
        footerOffset = footer;
        clip.bytes = std::move(w.bytes);
        clip.boundaries = std::move(w.boundaries);
        clip.bodyOffset = body;
        clip.footerOffset = footer;
        clip.soundStride = shape.soundStride;
        clip.dataItemLength = shape.dataItemLength;
        clip.checksums = shape.checksums;
        clip.indexBytes = segment.size();
    }
    return clip;
}

// Finds the segment-th copy of the index segment key anywhere in the bytes and shrinks that
// segment's declared length by one entry. The bytes stay in place, so the last entry falls outside
// the segment while the array's count still includes it.
bool cutLastIndexEntry(LayoutBytes& bytes, uint32_t segment) {
    const Bytes key = keyOf(KELMMXF_UL_INDEX_TABLE_SEGMENT);
    auto at = bytes.begin();
    // Each skipped copy moves the search 16 bytes past its key, so the next search finds a later
    // copy.
    for (uint32_t n = 0;; ++n, at += 16) {
        at = std::search(at, bytes.end(), key.begin(), key.end());
        if (at == bytes.end()) return false;
        if (n == segment) break;
    }
    // Segments carry a 4-byte BER length and items with 2-byte tags and lengths.
    const size_t lengthAt = static_cast<size_t>(at - bytes.begin()) + 16;
    // Only the 0x83 length form (three length bytes) is handled; any other form returns false
    // unchanged.
    if (bytes.size() - lengthAt < 4 || bytes[lengthAt] != 0x83) return false;
    const uint32_t length = (bytes[lengthAt + 1] << 16) | (bytes[lengthAt + 2] << 8) | bytes[lengthAt + 3];
    const size_t end = lengthAt + 4 + length;
    if (end > bytes.size()) return false;
    const uint16_t arrayTag = static_cast<uint16_t>((KELMMXF_UL_INDEX_ENTRY_ARRAY->local_tag[0] << 8) |
                                                    KELMMXF_UL_INDEX_ENTRY_ARRAY->local_tag[1]);
    for (size_t i = lengthAt + 4; i + 4 <= end;) {
        const uint16_t tag = static_cast<uint16_t>((bytes[i] << 8) | bytes[i + 1]);
        const size_t itemLength = static_cast<size_t>((bytes[i + 2] << 8) | bytes[i + 3]);
        // The array value starts with a 4-byte count, followed by the 4-byte element length read
        // here.
        if (tag == arrayTag && itemLength >= 8 && i + 12 <= end) {
            const uint32_t element = (bytes[i + 8] << 24) | (bytes[i + 9] << 16) | (bytes[i + 10] << 8) | bytes[i + 11];
            // A zero element length, or one longer than the segment, leaves the bytes untouched.
            if (element == 0 || element > length) return false;
            // Example: segment length 500 and element length 11 write 489 into the three length
            // bytes.
            const Bytes shorter = be(length - element, 3);
            std::copy(shorter.begin(), shorter.end(), bytes.begin() + static_cast<std::ptrdiff_t>(lengthAt + 1));
            return true;
        }
        // Items before the entry array are skipped by their 2-byte lengths; if the loop runs off
        // the segment, false is returned.
        i += 4 + itemLength;
    }
    return false;
}

}  // namespace fixtures
