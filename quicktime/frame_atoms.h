// The two atoms that make one frame of a camera QuickTime clip: the frame atom ('icpf',
// whose size is the distance to the next atom) and, right behind it, the per-frame dynamic
// metadata atom ('kvmd', read into a KvmdAtom record).
//
// Reading: the accessor's `failure` flag is the reader's failure state. A read that
// delivers fewer bytes than asked sets it, and a seek through seekAccessor clears it (as a
// seek clears the end-of-file state of a stream); a seek to an offset beyond the signed
// 64-bit range sets it instead of reaching the accessor. Accessor exceptions pass through.
//
// Messages of these functions go to standard output, as "ERR: ..." lines.
#pragma once

#include "clipio/file_accessor.h"
#include "quicktime/kvmd_atom.h"

#include <cstdint>
#include <string>

// The first 24 bytes of a frame atom. Only the size is converted to host order; the other
// bytes stay as they lie in the clip.
struct IcpfFrameHeader {
    uint32_t size;            // of the frame atom, the distance to the kvmd atom
    uint8_t type[4];          // 'icpf'
    uint8_t frameStart[4];    // start of the frame header, not used
    uint8_t encoder[4];       // encoder identifier
    uint8_t width[2];         // big-endian
    uint8_t height[2];        // big-endian
    uint8_t chromaFlags;      // bit 0x40: 4:4:4, else 4:2:2
    uint8_t rest[3];

    bool isIcpf() const;
    uint16_t frameWidth() const;
    uint16_t frameHeight() const;
};
static_assert(sizeof(IcpfFrameHeader) == 24);

// Seeks the accessor for reading to an absolute offset and clears its failure flag; an
// offset beyond the signed 64-bit range sets the flag instead. Returns !failure.
bool seekAccessor(KelmFileIO::FileAccessor& accessor, uint64_t offset);
// Reads exactly n bytes; a short read sets the failure flag. Returns !failure.
bool readAccessor(KelmFileIO::FileAccessor& accessor, void* buffer, uint64_t n);

// Reads 24 bytes at the accessor's position. 0, or -2 after printing why.
int32_t readIcpfHeader(KelmFileIO::FileAccessor& accessor, IcpfFrameHeader& header);

// Reads a kvmd atom at the accessor's position into the record. A type other than 'kvmd',
// a size outside 12 to 268, or a head that cannot be read gives size 0 and result 0 (no
// dynamic metadata); a body that cannot be read gives size 0 and -2. The atom is read with
// one read of up to 268 bytes; the accessor is left behind the atom (behind its 8-byte head
// when it is refused).
int32_t readKvmdAtom(KelmFileIO::FileAccessor& accessor, KvmdAtom& atom);

// One line per frame on standard output: index, offset (decimal and hex), atom size,
// encoder, width x height and chroma format.
void printIcpfFrameLine(const IcpfFrameHeader& header, uint32_t frameIndex, uint64_t offset);

// Writes the frame atom at the accessor's position (header.size bytes) to the file named by
// namePattern with the frame index put in (one printf integer conversion, "frame_%04d.icpf";
// a pattern with any other conversion is refused). With wrap, the frame is put between a
// fixed movie prefix and a sample description suffix. 0 on success, -2 after printing why.
int32_t writeIcpfFrameFile(KelmFileIO::FileAccessor& accessor, const IcpfFrameHeader& header,
                           const std::string& namePattern, uint32_t frameIndex, bool wrap);
