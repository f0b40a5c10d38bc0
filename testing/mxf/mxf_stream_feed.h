// A clip's bytes cut into the pieces a stream parser is fed: the header piece (header
// partition pack and header metadata) and one piece per content package, optionally with the
// body partition that comes before the package (pack, fill, repeated header metadata, index).
//
//   std::vector<fixtures::StreamPiece> pieces = fixtures::streamPieces(bytes, positions, true);
//   fixtures::feedPiece(handle, bytes, pieces[0]);   // the header
#pragma once

#include "mxf/lib/kelmmxf.h"

#include <cstdint>
#include <vector>

namespace fixtures {

struct StreamPiece {
    uint64_t offset = 0;
    uint64_t size = 0;
    int32_t frame = -1;               // the package's frame number; -1 for the header piece
    bool leadingPartition = false;    // the piece starts with a body partition pack
};

// The header piece first (from offset 0 to the first body partition pack), then a piece per
// package at the given positions. A package ends where the next package or the next partition
// pack begins; the last one at the next partition pack (the footer) or the end of the bytes.
// With `withPartitions`, a package that follows a body partition starts at that partition's
// pack; otherwise the partition's bytes are left out.
std::vector<StreamPiece> streamPieces(const std::vector<uint8_t>& bytes, const std::vector<uint64_t>& packagePositions,
                                      bool withPartitions);

// Feeds one piece (its bytes in memory, kind 0) to kelmmxf_stream_feed; the feed's result.
int32_t feedPiece(kelmmxf_file_t* handle, const std::vector<uint8_t>& bytes, const StreamPiece& piece);

}  // namespace fixtures
