/*
 * Assembles generic MXF test files byte by byte. buildGenericMxfFile lays out optional junk, an
 * XML KLV item and frame items through put and putBer4, which grow the buffer with zero bytes.
 * genericMxfRecord, evenlySpacedFrames and staticXmlDocument produce its inputs.
 * writeGenericMxfFillerFile reuses a one-frame build as the item it stamps into pseudo-random
 * chunks.
 */
#include "testing/generic_mxf_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace fixtures {

namespace {

const uint8_t kXmlKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                             0x03, 0x01, 0x02, 0x20, 0x01, 0x00, 0x00, 0x00};
const uint8_t kFrameKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01,
                               0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x03, 0x02};
const uint8_t kPattern[27] = {0x88, 0x01, 0x18, 0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53,
                              0x01, 0x01, 0x0C, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00,
                              0x00, 0x83, 0x00, 0x01, 0x04, 0x82, 0x00, 0x01, 0x00};

// Writing past the end first zero-fills up to the write, which is how gaps between items become
// 0x00.
void put(std::vector<uint8_t>& out, uint64_t at, const uint8_t* bytes, std::size_t n) {
    if (out.size() < at + n) out.resize(at + n, 0x00);
    std::memcpy(out.data() + at, bytes, n);
}

// Length 295 gives 0x83 00 01 27; only the low 24 bits of length are written.
void putBer4(std::vector<uint8_t>& out, uint64_t at, uint32_t length) {
    const uint8_t ber[4] = {0x83, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    put(out, at, ber, 4);
}

}  // namespace

GenericMxfRecord genericMxfRecord(const std::vector<std::pair<std::size_t, uint32_t>>& words) {
    GenericMxfRecord record;
    record.fill(0xFF);
    for (auto [offset, value] : words) {
        // Offsets up to 252 fit, and 253 would reach past byte 255 and throws. A later word at the
        // same offset overwrites an earlier one.
        if (offset + 4 > record.size()) throw std::out_of_range("record word outside the record");
        record[offset] = uint8_t(value >> 24);
        record[offset + 1] = uint8_t(value >> 16);
        record[offset + 2] = uint8_t(value >> 8);
        record[offset + 3] = uint8_t(value);
    }
    return record;
}

std::vector<uint8_t> buildGenericMxfFile(const GenericMxfLayout& layout) {
    std::vector<uint8_t> out;
    // Junk that never forms a key: no 0x06 byte in it.
    for (std::size_t i = 0; i < layout.junkPrefix; ++i) out.push_back(uint8_t(0x41 + i % 26));
    if (layout.xml) {
        // An explicit offset inside the junk overwrites it, and one past its end leaves a zero
        // gap.
        const uint64_t at = layout.xmlOffset.value_or(out.size());
        std::string document = *layout.xml;
        if (layout.xmlFinalNul) document.push_back('\0');
        put(out, at, kXmlKey, sizeof kXmlKey);
        // The override changes only the length field, never the bytes written, so a test can state
        // a length that disagrees with the document.
        putBer4(out, at + 16, layout.xmlStatedLength.value_or(static_cast<uint32_t>(document.size())));
        put(out, at + 20, reinterpret_cast<const uint8_t*>(document.data()), document.size());
    }
    uint64_t end = out.size();
    for (const GenericMxfFrame& frame : layout.frames) {
        // end starts at the buffer size after the junk and XML, so no frame may begin inside them.
        // An offset equal to end is allowed, which makes items adjacent.
        if (frame.offset < end) throw std::invalid_argument("frame items overlap or are out of order");
        put(out, frame.offset, kFrameKey, sizeof kFrameKey);
        putBer4(out, frame.offset + 16, kGenericMxfItemSize - 20);
        put(out, frame.offset + kGenericMxfPatternAt, kPattern, sizeof kPattern);
        const uint8_t gap[12] = {0x83, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        // These 12 bytes sit at item offset 47, between the pattern's end and the record at 59.
        put(out, frame.offset + kGenericMxfPatternAt + sizeof kPattern, gap, sizeof gap);
        put(out, frame.offset + kGenericMxfRecordAt, frame.record.data(), frame.record.size());
        end = frame.offset + kGenericMxfItemSize;
    }
    if (out.size() < layout.size) out.resize(layout.size, 0x00);
    // Bytes are cut from the file's end after the padding to layout.size, and never more than the
    // file holds.
    out.resize(out.size() - std::min<std::size_t>(layout.cutLastItem, out.size()));
    return out;
}

std::string staticXmlDocument(const std::vector<std::pair<std::string, std::string>>& keys, std::size_t nestedLevels) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StaticMetadata>\n";
    for (const auto& [key, value] : keys) xml += "  <" + key + " value=\"" + value + "\"/>\n";
    if (nestedLevels > 0) {
        // Each level adds 3 bytes for <a> and 4 for </a>, and the 20 covers the newline and the
        // closing tag.
        xml.reserve(xml.size() + 7 * nestedLevels + 20);
        for (std::size_t i = 0; i < nestedLevels; ++i) xml += "<a>";
        for (std::size_t i = 0; i < nestedLevels; ++i) xml += "</a>";
        xml += "\n";
    }
    xml += "</StaticMetadata>\n";
    return xml;
}

std::vector<GenericMxfFrame> evenlySpacedFrames(uint64_t first, uint64_t spacing, std::size_t count) {
    std::vector<GenericMxfFrame> frames;
    for (std::size_t i = 0; i < count; ++i)
        frames.push_back({first + i * spacing, genericMxfRecord({{20, static_cast<uint32_t>(i)}})});
    return frames;
}

void writeGenericMxfFillerFile(const std::string& path, std::size_t chunkSize, std::size_t chunks,
                               const std::function<bool(std::size_t)>& withItem) {
    GenericMxfLayout itemLayout;
    itemLayout.frames = {{0, genericMxfRecord({{20, 1}})}};
    const std::vector<uint8_t> item = buildGenericMxfFile(itemLayout);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    std::vector<uint8_t> chunk(std::max(chunkSize, item.size()));
    // The fixed seed makes every run write the same bytes. Each chunk's filler is drawn before the
    // item is copied over it, so which chunks get items never changes the filler sequence.
    uint32_t state = 12345;
    for (std::size_t c = 0; c < chunks && file; ++c) {
        for (auto& b : chunk) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
        if (withItem(c)) std::copy(item.begin(), item.end(), chunk.begin());
        file.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    }
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace fixtures
