/*
 * Cuts a clip into pieces for the stream parser, using the partition pack offsets found by walking
 * its KLVs, and feeds one piece at a time. streamPieces expects package positions in ascending
 * order, because each package ends at the next position and the packs are searched with binary
 * search.
 */
#include "testing/mxf/mxf_stream_feed.h"

#include "mxf/lib/kelmmxf_stream.h"
#include "testing/mxf/mxf_unfinished_clips.h"

#include <algorithm>

namespace fixtures {

std::vector<StreamPiece> streamPieces(const std::vector<uint8_t>& bytes, const std::vector<uint64_t>& packagePositions,
                                      bool withPartitions) {
    std::vector<StreamPiece> pieces;
    if (packagePositions.empty()) return pieces;
    std::vector<uint64_t> packs = partitionPackOffsets(bytes);
    // The header partition's pack is not a body partition.
    if (!packs.empty() && packs.front() == 0) packs.erase(packs.begin());
    // The header piece ends at whichever comes first: the first body pack or the first package.
    // With no body packs it ends at the first package.
    const uint64_t firstBody = packs.empty() ? packagePositions.front() : std::min(packs.front(), packagePositions.front());
    pieces.push_back({0, firstBody, -1, false});
    for (size_t i = 0; i < packagePositions.size(); ++i) {
        const uint64_t at = packagePositions[i];
        uint64_t end = i + 1 < packagePositions.size() ? packagePositions[i + 1] : bytes.size();
        const auto next = std::upper_bound(packs.begin(), packs.end(), at);
        // Example: packages at 5000 and 9000 with a pack at 8000 give the first package the range
        // from 5000 to 8000.
        if (next != packs.end()) end = std::min(end, *next);
        uint64_t start = at;
        bool leading = false;
        if (withPartitions) {
            // The last partition pack between the previous package and this one.
            const uint64_t previous = i == 0 ? 0 : packagePositions[i - 1];
            auto before = std::lower_bound(packs.begin(), packs.end(), at);
            // The pack must lie after the previous package, so a pack already in front of an
            // earlier package is not taken twice.
            if (before != packs.begin() && *std::prev(before) > previous) {
                start = *std::prev(before);
                leading = true;
            }
        }
        pieces.push_back({start, end - start, static_cast<int32_t>(i), leading});
    }
    return pieces;
}

int32_t feedPiece(kelmmxf_file_t* handle, const std::vector<uint8_t>& bytes, const StreamPiece& piece) {
    kelmmxf_media_buffer data{};
    // No copy is made here: the buffer points straight at the piece inside the caller's vector.
    data.data = const_cast<uint8_t*>(bytes.data()) + piece.offset;
    return kelmmxf_stream_feed(handle, &data, piece.size);
}

}  // namespace fixtures
