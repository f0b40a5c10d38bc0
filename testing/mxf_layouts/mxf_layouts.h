// Small OP1a clips built from KLV pieces for the MXF library's tests: a header partition
// with header metadata (Preface, Identifications, content storage, packages, timecode,
// descriptors), one body partition of content packages (system item, picture item, one mono
// 24-bit sound item), an index table in the header, body or footer partition, a footer
// partition and a RIP. Every knob changes one thing; the defaults give a clip that opens.
//
//   fixtures::LayoutOptions o;
//   o.index = fixtures::IndexAt::Header;
//   fixtures::LayoutClip clip = fixtures::buildLayout(o);
//   MxfMemorySource source(clip.bytes);
//
// Item ULs and local tags come from the library's dictionary rows (whose bytes its own tests
// compare with the register); structure, lengths and offsets are written here.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace fixtures {

using LayoutBytes = std::vector<uint8_t>;

enum class LayoutPicture { KelmRaw, Mpeg, ProRes };
enum class IndexAt { Header, Body, Footer, None };

// One local set item: 2-byte tag from the primer, value.
struct LayoutItem {
    const void* entry;  // kelmmxf_ul_entry of the item
    LayoutBytes value;
    LayoutBytes key = {};  // when not empty, the UL the primer lists instead of the entry's
};

// A maker set of one generation (index into the Identifications, oldest 0).
struct LayoutMakerSet {
    uint32_t generation = 0;
    std::vector<LayoutItem> items;
};

struct LayoutOptions {
    uint32_t frames = 10;
    uint32_t runIn = 0;  // bytes of 0x11 before the header partition; offsets stay file positions
    LayoutPicture picture = LayoutPicture::ProRes;
    bool sound = true;
    bool systemItem = true;
    bool constantSize = false;  // edit unit byte count, no index entry array
    uint32_t editUnitByteCount = UINT32_MAX;  // with constantSize; UINT32_MAX: the package's size
    // The stream offset the index entry of frame f states, given the package's (the package's
    // when not set).
    std::function<uint64_t(uint64_t f, uint64_t offset)> entryStreamOffset;
    IndexAt index = IndexAt::Footer;
    uint32_t kag = 1;
    bool fillAfterPacks = true;
    uint8_t headerStatus = 4;   // 2 closed incomplete, 4 closed complete
    uint8_t footerStatus = 4;
    bool footerMetadata = false;  // a copy of the header metadata in the footer
    uint32_t generations = 1;
    bool dmScheme = false;        // the maker's RDD 18-based DM scheme in the Preface
    bool ntscRate = false;        // 30000/1001 with the 1602/1601 sound sequence, else 25
    // Container labels of the partition packs (empty: picture label, then sound label).
    std::vector<LayoutBytes> containerLabels;
    uint32_t labelElementLength = 16;
    uint64_t timecodeDuration = UINT64_MAX;  // UINT64_MAX: frames
    uint64_t indexDuration = UINT64_MAX;     // UINT64_MAX: frames
    uint32_t extraDeltaEntries = 0;
    int32_t ripLengthDelta = 0;  // added to the RIP's stated overall length
    bool noRip = false;
    uint32_t imageStartOffset = 0;
    uint32_t imageEndOffset = 0;
    uint32_t pictureBytes = 1000;  // frame f holds pictureBytes + 7 f bytes
    uint32_t pictureCycle = 0;     // when not 0: pictureBytes + 7 (f mod pictureCycle) bytes
    uint32_t soundChannels = 1;    // AES3 sub-descriptors and sound items per package
    bool soundFill = false;        // a KLV fill item after every sound item (a constant slot)
    uint32_t soundFillBytes = 24;
    // A checksum set in the system item: the picture's and every channel's u32 checksum
    // (checksumEntries of them when not 0).
    bool checksums = false;
    uint32_t checksumEntries = 0;
    // A frame-wrapped data item after the sound items (and its container label).
    bool dataItem = false;
    bool dataFill = false;  // a KLV fill item after the data item
    uint32_t dataBytes = 200;
    // The data item's value per frame (dataBytes of 0x33 when not set).
    std::function<LayoutBytes(uint64_t)> dataValue;
    // The value of a Picture Metadata Set in each system item (none when not set); the picture
    // item then starts 1024 bytes into the package instead of 256.
    std::function<LayoutBytes(uint64_t)> pictureMetadataValue;
    // Body partitions of this many frames each (0: one body partition). Each partition's index
    // segment goes where `index` says, one after the other.
    uint32_t framesPerPartition = 0;
    // Edits of the picture descriptor's items (after the defaults are in place).
    std::function<void(std::vector<LayoutItem>&)> editPictureDescriptor;
    std::function<void(std::vector<LayoutItem>&)> editSoundDescriptor;
    // The maker's sets: colour processing sets of the older layout (BER item lengths), based
    // metadata sets of the newer layout (2-byte lengths; with dmScheme), and the items of a
    // based essence subdescriptor set that the picture descriptor lists (none when empty).
    std::vector<LayoutMakerSet> makerSets;
    std::vector<LayoutMakerSet> basedSets;
    std::vector<LayoutItem> trackItems;
};

struct LayoutClip {
    LayoutBytes bytes;
    std::vector<uint64_t> packageOffsets;  // per frame
    std::vector<uint64_t> pictureOffsets;  // first picture byte per frame
    std::vector<uint64_t> pictureSizes;
    std::vector<uint64_t> soundOffsets;    // first sound byte per frame (channel 0)
    uint32_t soundStride = 0;              // bytes from one sound item's key to the next
    std::vector<uint64_t> dataOffsets;     // data item key per frame
    uint32_t dataItemLength = 0;           // data item KLV (and its fill)
    std::vector<std::vector<uint32_t>> checksums;  // per frame: picture, then each channel
    std::vector<uint64_t> bodyOffsets;     // every body partition
    uint64_t indexBytes = 0;               // bytes of all index table segments
    uint64_t bodyOffset = 0;
    uint64_t footerOffset = 0;
    std::vector<uint64_t> boundaries;  // offset of every top-level KLV and the end
};

LayoutClip buildLayout(const LayoutOptions& options);

// A Picture Metadata Set entry (tag 0x88) holding an RDD 18 lens unit set whose item 82 00
// holds the bytes (the maker's 256-byte dynamic block).
LayoutBytes layoutDynamicEntry(const LayoutBytes& block);

// Shortens the stated length of the index table segment number `segment` (from 0, in file
// order) by one element of its index entry array, leaving every byte in place: the array
// still counts its last entry, which now lies outside the segment. False when the bytes hold
// no such segment with an entry array.
bool cutLastIndexEntry(LayoutBytes& bytes, uint32_t segment);

// Labels for containerLabels.
LayoutBytes layoutLabel(LayoutPicture picture);
LayoutBytes layoutSoundLabel();
// A 16-byte value of the entry's key (labels for descriptor edits).
LayoutBytes layoutKey(const void* entry);

}  // namespace fixtures
