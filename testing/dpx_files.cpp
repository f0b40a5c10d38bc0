/*
 * Assembles DPX byte images for tests. dpxFile lays out a 2048-byte generic header whose undefined
 * fields stay all ones, then the given user data, then four zero bytes of image data. Writer puts
 * its numeric fields in the chosen byte order. The other builders produce user data: a 32-byte
 * identifier followed by header bytes, or by chunks with 40-byte heads, plus the records and
 * payloads those chunks carry. chunkPayloadPosition gives where a chunk's payload lands, and
 * rendererDpxFrame combines the builders into one three-chunk frame.
 */
#include "testing/dpx_files.h"

#include "platform/byte_order.h"
#include "testing/frame_files.h"

#include <stdexcept>

namespace fixtures {

namespace {

constexpr std::size_t kGenericHeaderSize = 2048;
constexpr uint32_t kImageDataSize = 4;

void putText(std::vector<uint8_t>& bytes, std::size_t offset, std::size_t width, const std::string& text) {
    // Throws before writing anything; text exactly as wide as the field is kept with no
    // terminating zero. The caller must keep offset + width inside bytes.
    if (text.size() > width) throw std::length_error("text wider than its field: " + text);
    // Clears the whole field first, so shorter text ends in zeros.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
              bytes.begin() + static_cast<std::ptrdiff_t>(offset + width), 0);
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

struct Writer {
    DpxByteOrder order;
    // The DPX header fields and chunk heads go through these, so one flag sets their byte order.
    void u32(uint8_t* p, uint32_t v) const {
        order == DpxByteOrder::Big ? platform::storeBE32(p, v) : platform::storeLE32(p, v);
    }
    void u16(uint8_t* p, uint16_t v) const {
        order == DpxByteOrder::Big ? platform::storeBE16(p, v) : platform::storeLE16(p, v);
    }
};

std::vector<uint8_t> userDataId(const std::string& id) {
    std::vector<uint8_t> bytes(32, 0);
    putText(bytes, 0, 32, id);
    return bytes;
}

}  // namespace

std::vector<uint8_t> dpxFile(std::span<const uint8_t> userData, DpxByteOrder order) {
    const Writer w{order};
    // The image data starts right after the header and user data: 100 bytes of user data put it at
    // 2148 and the file size at 2152.
    const uint32_t imageOffset = static_cast<uint32_t>(kGenericHeaderSize + userData.size());
    // Undefined numeric fields are all ones, as the format has it.
    std::vector<uint8_t> file(kGenericHeaderSize, 0xFF);
    // File information header.
    w.u32(&file[0], 0x53445058);  // "SDPX" in the file's byte order
    w.u32(&file[4], imageOffset);
    putText(file, 8, 8, "V2.0");
    // File size: the image data is the last thing in the file.
    w.u32(&file[16], imageOffset + kImageDataSize);
    w.u32(&file[20], 1);      // new image
    w.u32(&file[24], 1664);   // generic header size
    w.u32(&file[28], 384);    // industry header size
    w.u32(&file[32], static_cast<uint32_t>(userData.size()));
    putText(file, 36, 100, "frame.dpx");
    putText(file, 136, 24, "2024:03:07:09:05:02");
    putText(file, 160, 100, "ferrule fixtures");
    putText(file, 260, 200, "");
    putText(file, 460, 200, "");
    putText(file, 664, 104, "");
    // Image information header: one element, 1x1, RGB 10 bit filled.
    w.u16(&file[768], 0);
    w.u16(&file[770], 1);
    w.u32(&file[772], 1);
    w.u32(&file[776], 1);
    w.u32(&file[780], 0);     // unsigned data
    file[800] = 50;           // RGB
    file[801] = 2;            // linear
    file[802] = 2;
    file[803] = 10;           // bit depth
    w.u16(&file[804], 1);     // packing: filled to 32-bit words
    w.u16(&file[806], 0);     // no run-length encoding
    w.u32(&file[808], imageOffset);
    w.u32(&file[812], 0);
    w.u32(&file[816], 0);
    putText(file, 820, 32, "");

    // User data and then the image bytes follow the fixed header, matching the offsets written
    // above.
    file.insert(file.end(), userData.begin(), userData.end());
    file.insert(file.end(), kImageDataSize, 0);
    return file;
}

std::vector<uint8_t> metadataV3UserData(const KelmrawHeader& header, std::span<const uint8_t> afterHeader) {
    std::vector<uint8_t> data = userDataId("KELMMETADATAV3");
    data.insert(data.end(), header.bytes.begin(), header.bytes.end());
    data.insert(data.end(), afterHeader.begin(), afterHeader.end());
    return data;
}

std::vector<uint8_t> multiChunkUserData(const std::vector<DpxChunk>& chunks, DpxByteOrder order, bool terminated) {
    const Writer w{order};
    std::vector<uint8_t> data = userDataId("MULTICHUNK USER DATA V1");
    for (const DpxChunk& chunk : chunks) {
        std::vector<uint8_t> head(40, 0);
        // The length covers the 40-byte head plus the payload unless the chunk sets its own, which
        // lets a test write a length that disagrees with the payload.
        w.u32(&head[0], chunk.length.value_or(static_cast<uint32_t>(40 + chunk.payload.size())));
        w.u32(&head[4], chunk.spare);
        putText(head, 8, 32, chunk.id);
        data.insert(data.end(), head.begin(), head.end());
        data.insert(data.end(), chunk.payload.begin(), chunk.payload.end());
    }
    // Four zero bytes after the last chunk, added only when asked for.
    if (terminated) data.insert(data.end(), 4, 0);
    return data;
}

uint64_t chunkPayloadPosition(const std::vector<DpxChunk>& chunks, std::size_t index) {
    // The 2048-byte header plus the 32-byte identifier; each earlier chunk adds its 40-byte head
    // and payload, and the final 40 skips this chunk's head. With a 100-byte first payload, index
    // 1 gives 2080 + 140 + 40 = 2260. Actual payload sizes are used, not any length override.
    uint64_t position = kGenericHeaderSize + 32;
    for (std::size_t i = 0; i < index; ++i) position += 40 + chunks.at(i).payload.size();
    return position + 40;
}

std::vector<uint8_t> rawConverterRecord(const std::string& magic, uint32_t version, uint32_t textLength,
                                        const std::string& id) {
    std::vector<uint8_t> record(140, 0);
    putText(record, 0, 32, magic);
    // These records are little endian whatever the DPX byte order.
    platform::storeLE32(&record[32], version);
    platform::storeLE32(&record[36], textLength);
    putText(record, 40, 100, id);
    return record;
}

std::vector<uint8_t> rawRendererPayload(uint32_t version, const std::string& id, const std::vector<std::string>& lines) {
    std::vector<uint8_t> payload(104, 0);
    platform::storeLE32(&payload[0], version);
    putText(payload, 4, 100, id);
    for (const std::string& line : lines) {
        payload.insert(payload.end(), line.begin(), line.end());
        payload.push_back(0);
    }
    // An extra zero after the last line's own terminator ends the list; with no lines the payload
    // is 104 bytes plus one zero.
    payload.push_back(0);
    return payload;
}

std::vector<uint8_t> meldaPayload(uint32_t version, const std::string& id, const std::string& lookName,
                                  const std::string& exposureIndex, const std::string& whiteBalance,
                                  const std::string& colorGamma) {
    std::vector<uint8_t> payload(232, 0);
    platform::storeLE32(&payload[0], version);
    putText(payload, 4, 100, id);
    // Four 32-byte text slots follow the version and identifier, at 104, 136, 168 and 200; each
    // text gets a terminating zero.
    std::size_t slot = 104;
    for (const std::string* text : {&lookName, &exposureIndex, &whiteBalance, &colorGamma}) {
        std::vector<uint8_t> bytes(text->begin(), text->end());
        bytes.push_back(0);
        placeBytes(payload, slot, bytes);
        slot += 32;
    }
    return payload;
}

std::vector<uint8_t> rendererDpxFrame(const KelmrawHeader& header, const std::string& settings,
                                      const std::string& converterId) {
    // The text length counts the settings plus the terminating zero appended below.
    auto converter = rawConverterRecord("KELMRAWCONVERTER", 1, static_cast<uint32_t>(settings.size() + 1), converterId);
    converter.insert(converter.end(), settings.begin(), settings.end());
    converter.push_back(0);
    const std::vector<DpxChunk> chunks = {
        {"KELMMETADATAV3", {header.bytes.begin(), header.bytes.end()}},
        {"KELMRAWRENDERER", converter},
        {"KELM.KELMRAW3DLUT", patternLut()},
    };
    return dpxFile(multiChunkUserData(chunks));
}

}  // namespace fixtures
