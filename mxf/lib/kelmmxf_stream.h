// Clips as streams: a read handle that is fed a clip in pieces instead of reading a file, and
// the write handle that writes a clip for streaming (body partitions that repeat the header
// metadata, MXF-live descriptive metadata).
//
// Reading a stream:
//   kelmmxf_file_t* h = kelmmxf_open_stream(&callbacks, 0, &status);  // callbacks.frame set
//   kelmmxf_stream_feed(h, &header, header_size);    // partition pack and header metadata
//   kelmmxf_stream_feed(h, &package, package_size);  // one content package per call, with or
//                                                    // without a body partition before it
// Each package reaches the frame callback as a kelmmxf_cp_record (kelmmxf_read.h) whose
// references lie inside the bytes fed. Nothing is read through a read callback; the fed bytes
// are copied out of their media reference through the copy-in path. No copy reaches past the
// size given with the data: a header or package that claims more bytes than were fed is -9.
#pragma once

#include "mxf/lib/kelmmxf.h"
#include "mxf/lib/kelmmxf_builder.h"
#include "mxf/lib/kelmmxf_read.h"

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Reading a stream
// ---------------------------------------------------------------------------------------
// A handle in stream mode; nothing is read. Status -1 (null argument, or an allocation
// callback without its release callback), -3, or the initialisation's code; null then.
kelmmxf_file_t* kelmmxf_open_stream(const kelmmxf_io_callbacks* callbacks, uint32_t flags, int32_t* status);

// Before the header was seen, the data is taken as the clip's beginning: 0 when it was, 0
// too (with "possibly frame received but no header seen yet" at level 2) when it was not
// a header partition, else the failure's code. After the header, the data is one content
// package: the frame callback's result, or the code of the failing step.
int32_t kelmmxf_stream_feed(kelmmxf_file_t* handle, const kelmmxf_media_buffer* data, uint64_t size);
int32_t kelmmxf_stream_feed_init(kelmmxf_file_t* handle, const kelmmxf_media_buffer* data, uint64_t size);
int32_t kelmmxf_stream_feed_frame(kelmmxf_file_t* handle, const kelmmxf_media_buffer* data, uint64_t size);

// The header partition pack and the header metadata at the start of the data.
int32_t kelmmxf_parse_init_header(kelmmxf_file_t* handle, const kelmmxf_media_buffer* data, uint64_t size);
// A body partition pack at the start of the data: body KAG, index byte count, and the
// partition's leading bytes (pack, fill, header metadata and index) as partition_pack_skip.
int32_t kelmmxf_stream_parse_body_partition_header(kelmmxf_file_t* handle, const kelmmxf_media_buffer* data,
                                                   uint64_t size);
// The content-package layout from the first package fed (kelmmxf_get_cp_data runs it on a
// stream handle): system item, checksums, picture item offset and header, data item size.
int32_t kelmmxf_stream_init_cp_internals(kelmmxf_file_t* handle, const kelmmxf_media_buffer* data, uint64_t size);

// ---------------------------------------------------------------------------------------
// Writing for a stream
// ---------------------------------------------------------------------------------------
struct kelmmxf_streaming_md {
    uint32_t stream_generation_index;
    uint8_t segment_of_interest;
    uint8_t primary_stream;
    uint32_t streaming_mode;
};

// kelmmxf_file_create for a stream: the handle also writes MXF-live metadata, and a partition
// duration above 3 seconds becomes 1.
kelmmxf_file_t* kelmmxf_file_create_stream(kelmmxf_builder* builder, const uint8_t* umid32, int32_t* result);
// The MXF-live values of the descriptive metadata; -14 ("file is no streaming file") for a
// handle that kelmmxf_file_create_stream did not create.
int32_t kelmmxf_set_streaming_md(kelmmxf_file_t* handle, const kelmmxf_streaming_md* record);
