// Byte images of DPX frames that carry camera metadata in their user data, built from a
// minimal SMPTE 268 generic header (file information, one 1x1 10-bit RGB image element,
// the user data size) in either byte order. Write them with fixtures::writeFile.
#pragma once

#include "rawheader/kelmraw_header.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

enum class DpxByteOrder { Little, Big };

// A DPX file: the generic header, the user data from byte 2048 (user identifier
// included), then 4 bytes of image data.
std::vector<uint8_t> dpxFile(std::span<const uint8_t> userData, DpxByteOrder order = DpxByteOrder::Little);

// User data "KELMMETADATAV3": the identifier, the header, and (when given) the bytes that
// follow it from file byte 6176, e.g. a rawConverterRecord and its text.
std::vector<uint8_t> metadataV3UserData(const KelmrawHeader& header, std::span<const uint8_t> afterHeader = {});

struct DpxChunk {
    DpxChunk(std::string chunkId, std::vector<uint8_t> chunkPayload, std::optional<uint32_t> lengthField = {},
             uint32_t spareWord = 0)
        : id(std::move(chunkId)), payload(std::move(chunkPayload)), length(lengthField), spare(spareWord) {}

    std::string id;
    std::vector<uint8_t> payload;
    std::optional<uint32_t> length;  // the length field; default 40 + payload size
    uint32_t spare = 0;              // the uninterpreted second word
};

// User data "MULTICHUNK USER DATA V1": the identifier and the chunks, with a closing zero
// length word unless terminated is false. Chunk heads are written in the given byte order.
std::vector<uint8_t> multiChunkUserData(const std::vector<DpxChunk>& chunks,
                                        DpxByteOrder order = DpxByteOrder::Little, bool terminated = true);
// The file position of chunk index's payload in a file made from multiChunkUserData.
uint64_t chunkPayloadPosition(const std::vector<DpxChunk>& chunks, std::size_t index);

// A DPX frame whose user data is a renderer's chunk list: "KELMMETADATAV3" with the header,
// "KELMRAWRENDERER" with a render settings record (magic "KELMRAWCONVERTER", version 1, the
// id) followed by the settings text and its NUL, and "KELM.KELMRAW3DLUT" with patternLut().
std::vector<uint8_t> rendererDpxFrame(const KelmrawHeader& header, const std::string& settings,
                                      const std::string& converterId);

// A 140-byte render settings record: magic[32], version, text length, id[100].
std::vector<uint8_t> rawConverterRecord(const std::string& magic, uint32_t version, uint32_t textLength,
                                        const std::string& id);
// A renderer payload: version, id[100], each line NUL-ended, then one more NUL.
std::vector<uint8_t> rawRendererPayload(uint32_t version, const std::string& id,
                                        const std::vector<std::string>& lines);
// A MELDA payload: version, id[100], and the four texts, each NUL-ended at its slot
// (payload bytes 104, 136, 168, 200); a longer text runs on and a later slot overwrites it.
std::vector<uint8_t> meldaPayload(uint32_t version, const std::string& id, const std::string& lookName,
                                  const std::string& exposureIndex, const std::string& whiteBalance,
                                  const std::string& colorGamma);

}  // namespace fixtures
