// Readers that fill a FrameMetadata from camera raw frame files (".krf"), compressed raw
// frame files (".krx") and raw metadata side-cars (".krfmd"), all of which begin with the
// 4096-byte header; and the version dispatch shared with the DPX readers (dpx_readers.h).
//
// Files are buffered C streams opened by the caller in binary read mode; the readers
// position them with absolute seeks and never close them. The caller resets the record
// before a reader runs. Every reader returns an ErrorValue (no error set = success) and
// never throws; what a reader stored before a failure stays in the record.
#pragma once

#include "foundation/error_value.h"
#include "rawheader/frame_metadata.h"

#include <cstdint>
#include <cstdio>

// The legacy header of versions 1 and 2: a 512-byte block where a current header would lie.
inline constexpr std::size_t kLegacyHeaderSize = 512;

// Dispatches on the version word of the header just read into record, which lies at the
// absolute file offset headerPos: 1 or 2 convert the legacy header, 3 attaches the frame
// look LUT, anything else is "Error in extractMetaData. Incorrect version of KELMRAW data".
ErrorValue extractMetaData(int32_t version, FrameMetadata& record, std::FILE* file, long headerPos);

// Reads the 512-byte legacy header at headerPos and replaces the record's header by its
// conversion: all zero except header size, raw data type (the legacy version word), width,
// height and fixed defaults. A block that cannot be read leaves the record unchanged.
ErrorValue readLegacyHeader(FrameMetadata& record, std::FILE* file, long headerPos);

// Attaches the 6144-byte frame look LUT at the header's look LUT offset (from the start of
// the file) when colour processing version >= 4, look LUT mode 1, size 6144 and an offset
// that is set; otherwise success with the record unchanged.
ErrorValue readFrameLut(FrameMetadata& record, std::FILE* file);

// Reads the header at the current position (the start of a freshly opened file), then
// dispatches on its version with the header position 0.
ErrorValue readMetadataFromFile(FrameMetadata& record, std::FILE* file);
