// Clips whose recording was cut off: clip writer output that was never finalised, copies of
// it cut at chosen offsets, and a map of where its partitions and packages lie.
//
//   fixtures::UnfinishedClip clip = fixtures::unfinishedClip(path, options);
//   std::vector<uint8_t> cut = fixtures::cutAt(clip.bytes, clip.partitions.back() + 100);
#pragma once

#include "mxf/lib/kelmmxf.h"
#include "testing/mxf/mxf_clip_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct UnfinishedClip {
    int32_t code = 0;              // the writer's code (0: every frame written)
    std::vector<uint8_t> bytes;    // the file up to 4 MiB after the last package (the writer grows
                                   // it far ahead: zeros after the data)
    MxfClipResult written;         // package positions, picture offsets and lengths, sound offsets
    std::vector<uint64_t> partitions;  // offsets of every partition pack, the header's first
    uint64_t dataEnd = 0;          // end of the last package written
};

// Writes the clip without finalising it (options.finalize is ignored) and reads it back.
UnfinishedClip unfinishedClip(const std::string& path, MxfClipOptions options);

// The first `length` bytes.
std::vector<uint8_t> cutAt(const std::vector<uint8_t>& bytes, uint64_t length);

// Offsets of the partition packs met walking the KLVs from the start of the bytes; the walk
// ends at the first position without a key.
std::vector<uint64_t> partitionPackOffsets(const std::vector<uint8_t>& bytes);

// The end of a package: where its last item (with its fill) ends.
uint64_t packageEnd(const UnfinishedClip& clip, uint32_t frame);

// A media allocation callback that grants every request of `limit` bytes or more only
// `limit - 1` bytes (0: grants all), with its release callback.
void setMediaGrantLimit(uint32_t limit);
int32_t limitedMediaAlloc(kelmmxf_media_buffer* buffer, uint32_t size);
void limitedMediaRelease(kelmmxf_media_buffer* buffer);

}  // namespace fixtures
