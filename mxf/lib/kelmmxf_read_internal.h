// Helpers shared by the sources of the library (not part of its interface): the reading
// side's, and the report of a null argument that every side gives.
#pragma once

#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_klv.h"

#include <cstdint>

namespace kelmmxf_detail {

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint64_t be64(const uint8_t* p) { return (static_cast<uint64_t>(be32(p)) << 32) | be32(p + 4); }

int32_t nullArgument(const char* name);
int32_t noReadFile(const char* name);
inline bool isWriteHandle(const kelmmxf_file_t* h) { return (h->state_flags & KELMMXF_STATE_WRITE_HANDLE) != 0; }
// Level of the open's progress messages: 2 when recovery is allowed, else 4.
inline int infoLevel(const kelmmxf_file_t* h) { return (h->open_flags & KELMMXF_OPEN_RECOVERY_ALLOWED) ? 2 : 4; }

// The KLV at p (available bytes after p): its BER byte count and value length; the whole KLV
// must lie in the available bytes. -7 no SMPTE key, -6 too short for key and length, -9 bad BER
// or a value running past the available bytes.
int32_t klvAt(const uint8_t* p, uint64_t available, uint8_t* berWidth, uint64_t* valueLength);
// Like klvAt but the value may run past the available bytes (key and length must fit).
int32_t klvHeaderAt(const uint8_t* p, uint64_t available, uint8_t* berWidth, uint64_t* valueLength);
// Length of a KLV Fill Item directly at p (0 when none); negative when a fill's length is bad.
int64_t fillLengthAt(const uint8_t* p, uint64_t available);

// Reads `size` bytes at the file position into the scratch buffer from its start, rounding
// the position down to min_io: rest := where the wanted bytes begin. Returns the bytes
// delivered after `rest` (possibly fewer at the end of the file), -15 when the rounded read
// does not fit the scratch buffer, or the read's negative code. scratch_held := bytes read.
int64_t readScratchAligned(kelmmxf_file_t* h, uint64_t position, uint64_t size, uint32_t* rest, const char* name);

// Bytes the file is known to hold: the size the file attributes report, else the end of the
// random index pack the open read; 0 when neither is known.
inline uint64_t knownFileSize(const kelmmxf_file_t* h) { return h->file_size != 0 ? h->file_size : h->rip_end; }

// True when the file holds at least `length` bytes: from the size known, else by reading the
// byte before `length` through the scratch buffer (which it overwrites). A read failure is
// false. Used before allocating from a count the file states.
bool fileHolds(kelmmxf_file_t* h, uint64_t length, const char* name);

// A body partition lays out its pack, an optional fill, header metadata (HeaderByteCount),
// its index segment (IndexByteCount), then essence.
struct BodyPartitionLead {
    uint64_t packAndFill;  // pack and the fill after it
    uint64_t headerBytes;  // HeaderByteCount
    uint64_t indexBytes;   // IndexByteCount
};
// Reads the body partition pack at the file position (uses the scratch buffer). -6 when no
// usable pack is there; -9 when its HeaderByteCount is not 0 and pack, fill, header metadata
// and index segment overflow or run past the file.
int32_t readBodyPartitionLead(kelmmxf_file_t* h, uint64_t position, BodyPartitionLead* lead, const char* name);

// The first content package, behind the first body partition's pack (the partition table
// names that partition; without one it follows the header partition's metadata): its file
// offset, and the partition's KAG size and IndexByteCount. Reads through the scratch buffer.
// With `name` a failure is logged under that name; with null it is only returned.
struct FirstPackage {
    uint64_t offset;
    uint32_t kag;
    uint64_t indexBytes;
};
int32_t locateFirstPackage(kelmmxf_file_t* h, FirstPackage* located, const char* name);

// Step of the open after the index and the maker items: a clip whose timecode component
// states more frames than the file holds gets the frames it holds as its duration; the
// stated value stays in stated_duration. The frames held: with an index entry array, up to
// the last frame whose entry the loaded segments hold, and no more than the entries they
// hold together (segments that hold fewer entries than their Index Duration states, the same
// number each, and start where so many entries a segment put them, cover as many edit units
// as they hold entries: the edit units per segment become that number; segments of differing
// sizes, one per partition, that follow each other hold the entries they hold together);
// with a constant edit unit size, the whole edit units from the first content package to the
// footer partition or the end of the file, whichever comes first of those known (none when
// the first package cannot be found). Nothing changes for a clip that needs recovery, or
// when neither end is known.
void limitDurationToFile(kelmmxf_file_t* h);

// Step of the open after the maker items, before limitDurationToFile: an index that places
// frames closer together than one content package is not believed as it stands. With a
// constant edit unit size: an Edit Unit Byte Count below the content package at the essence
// start (its KLV items up to the next item with the key it starts with, a partition pack or
// whatever is no KLV item) or below KELMMXF_MIN_PACKAGE_BYTES. With index entry arrays: an
// entry of a frame below the duration whose stream offset is less than
// KELMMXF_MIN_PACKAGE_BYTES after the entry before it. The clip's frames are then the content
// packages the file holds from the essence start, found as the scans of a clip without index
// table find them (scanPackages): the index becomes one segment of an entry for each (with
// slice offsets where the index had them), which limitDurationToFile then counts. Each step
// is logged at level 2. 0 when the index is believed or replaced; -9 when no package lies at
// the essence start, -13 for a handle of the static pool, or the scan's failure (each logged
// at level 0): the clip is then refused. Nothing is checked for a clip that needs recovery
// (its search checks the Edit Unit Byte Count, countPackagesOfSmallEditUnits, and the entries
// it collected, countPackagesOfCloseEntries).
int32_t checkIndexAgainstPackages(kelmmxf_file_t* h);

// Step of the recovery search of a clip with a constant edit unit size: an Edit Unit Byte
// Count below the content package at the essence start (measured as checkIndexAgainstPackages
// measures it) is not believed, and the clip's frames are the content packages the file holds
// from there, found and served as checkIndexAgainstPackages finds and serves them (at most as
// many as the index table limit gives entries of 11 bytes); the read position is left after
// the last one. Each step is logged at level 2 under `name`. counted := whether the packages
// were counted, packages := their count. 0 when the Edit Unit Byte Count is believed (or the
// clip has none, or no first package to measure) or the packages were counted; -4 when a read
// fails, -9 when no complete package lies at the essence start, -13 for a handle of the
// static pool, or the scan's failure (each logged at level 0): the handle then has its index
// as before.
int32_t countPackagesOfSmallEditUnits(kelmmxf_file_t* h, const char* name, bool* counted, uint64_t* packages);

// Step of the recovery search of a clip with index entry arrays, once it has collected the
// index segments of the partitions before the last one and scanned the last one's frames:
// an entry of one of the first `frames` frames that the loaded segments hold whose stream
// offset is less than KELMMXF_MIN_PACKAGE_BYTES after the entry before it (checked as
// checkIndexAgainstPackages checks it) is not believed, and the clip's frames are the content
// packages the file holds from the essence start, found and served as
// checkIndexAgainstPackages finds and serves them (slice offsets where the entries had them);
// the segments copied from the partitions are then no longer used, and the read position is
// left after the last package. Each step is logged at level 2 under `name`. counted :=
// whether the packages were counted, packages := their count. 0 when the entries are
// believed (or the clip has none) or the packages were counted; -9 when no complete package
// lies at the essence start, -13 for a handle of the static pool, or the scan's failure (each
// logged at level 0): the handle then has its index as before.
int32_t countPackagesOfCloseEntries(kelmmxf_file_t* h, uint64_t frames, const char* name, bool* counted,
                                    uint64_t* packages);

// The content packages from the file position `first` on, each checked as the scans of a clip
// without index table check a frame (kelmmxf_recovery_scan_current_frame, its continuity
// count the package's number): one after the other, into the essence of each body partition
// that follows (past its pack, fill, header metadata and index segment), up to any other
// partition, the end of the file, the first place that holds no complete package, or `most`
// packages. Each package's offset from `first` (and where its sound items start) becomes a
// scan entry (index_entries, scan_entry_count); the handle then has index entry arrays, its
// first package at `first`, its read position after the last package (at `first` when there
// is none). packages := the count. 0; -13 for a handle of the static pool;
// -3, -4 or -15 when the entries cannot be held or a read fails.
int32_t scanPackages(kelmmxf_file_t* h, uint64_t first, uint64_t most, uint64_t* packages);

// The bytes that lie between the first body partition's essence and the essence of the body
// partition whose index segment holds the frame's entry, besides the essence of the
// partitions before it (the packages' stream offsets count only essence). False on overflow.
bool partitionOverheadOfFrame(const kelmmxf_file_t* h, uint64_t frame, uint64_t* overhead);

// A batch or array item's header: count and element length; 8 + count x element length must
// fit in the value, else -9.
int32_t batchHeader(const kelmmxf_data_range& value, uint32_t* count, uint32_t* elementLength);

// An item of the set found through the primer pack (2-byte lengths).
int32_t findItem(kelmmxf_file_t* h, const kelmmxf_data_range& set, const kelmmxf_ul_entry* entry,
                 kelmmxf_data_range* value);

// A set of the entry's key in the range whose value lies wholly inside the range.
int32_t findSet(kelmmxf_file_t* h, const kelmmxf_data_range& range, const kelmmxf_ul_entry* entry,
                kelmmxf_data_range* value);

}  // namespace kelmmxf_detail
