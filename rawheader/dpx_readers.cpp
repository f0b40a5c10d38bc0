#include "rawheader/dpx_readers.h"

#include "foundation/byte_cursor.h"
#include "platform/byte_order.h"
#include "rawheader/header_readers.h"
#include "rawheader/limits.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

namespace {

constexpr const char* kIdMetadataV3 = "KELMMETADATAV3";
constexpr const char* kIdMultiChunk = "MULTICHUNK USER DATA V1";
constexpr const char* kIdRawMetadataV3 = "KELM.RAWMETADATAV3";
constexpr const char* kIdRawConverterRecord = "KELMRAWRENDERER";
constexpr const char* kIdRawRenderer = "KELM.RAWRENDERER";
constexpr const char* kIdLut3d = "KELM.KELMRAW3DLUT";
constexpr const char* kIdMelda = "KELM.MELDAMETADATA";
constexpr const char* kRawConverterMagic = "KELMRAWCONVERTER";

constexpr std::size_t kRendererHeadSize = 104;  // u32 version, char[100] id
constexpr std::size_t kMeldaHeadSize = 104;     // u32 version, char[100] id
constexpr std::size_t kMeldaSlotSize = 32;

// A fixed-width field holds the text when it starts with the text and its NUL.
bool holdsText(const uint8_t* field, std::size_t width, const char* text) {
    std::size_t length = std::strlen(text);
    return length < width && std::memcmp(field, text, length + 1) == 0;
}

template <std::size_t N>
std::string textUpToNul(const std::array<char, N>& field) {
    const char* end = static_cast<const char*>(std::memchr(field.data(), 0, N));
    return std::string(field.data(), end ? end : field.data() + N);
}

bool readExact(std::FILE* file, void* destination, std::size_t size) {
    return std::fread(destination, size, 1, file) == 1;
}

bool readUserDataId(std::FILE* file, std::array<uint8_t, kDpxUserDataIdSize>& id) {
    return fseeko(file, kDpxUserDataOffset, SEEK_SET) == 0 && readExact(file, id.data(), id.size());
}

struct ChunkHead {
    uint64_t start = 0;   // file position of the chunk's length field
    uint32_t length = 0;
    std::span<const uint8_t> id;

    uint64_t payload() const { return start + kDpxChunkHeadSize; }
    bool is(const char* text) const { return holdsText(id.data(), id.size(), text); }
};

// The size of the file, or -1 when it cannot be told.
int64_t fileSize(std::FILE* file) {
    const int descriptor = ::fileno(file);
    struct stat status;
    if (descriptor >= 0 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) return status.st_size;
    // A stream without a regular file (a memory stream): its end as a seek finds it.
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0) return -1;
    return end;
}

// Bytes between the current position and the end of the file, or -1 when unknown. The size
// of a regular file comes from its status: a seek to the end and back would cost the stream
// its buffer.
int64_t bytesLeft(std::FILE* file) {
    const off_t here = ftello(file);
    const int64_t end = here < 0 ? -1 : fileSize(file);
    if (end < 0 || end < here) return -1;
    return end - here;
}

// Reads up to `length` bytes from `offset` into `bytes` in one read (a pread on a file, a
// read on any other stream), which keeps what it got; false when nothing could be read.
bool readRegion(std::FILE* file, uint64_t offset, std::size_t length, std::vector<uint8_t>& bytes) {
    bytes.resize(length);
    std::size_t got = 0;
    const int descriptor = ::fileno(file);
    if (descriptor >= 0) {
        while (got < length) {
            const ssize_t n = ::pread(descriptor, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    } else if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0) {
        got = std::fread(bytes.data(), 1, length, file);
    }
    bytes.resize(got);
    return got > 0;
}

// The end of the user data as the DPX header sizes it (the u32 at byte 32 counts from byte
// 2048), or UINT64_MAX when the file is no DPX or the size is not given (0 or all ones).
uint64_t userDataEnd(std::FILE* file) {
    uint8_t magic[4];
    uint8_t word[4];
    if (fseeko(file, 0, SEEK_SET) != 0 || !readExact(file, magic, sizeof magic)) return UINT64_MAX;
    const bool swap = platform::loadLE32(magic) != kDpxMagic;
    if (swap && platform::loadBE32(magic) != kDpxMagic) return UINT64_MAX;
    if (fseeko(file, kDpxUserDataSizeOffset, SEEK_SET) != 0 || !readExact(file, word, sizeof word)) return UINT64_MAX;
    const uint32_t size = swap ? platform::loadBE32(word) : platform::loadLE32(word);
    if (size == 0 || size == 0xFFFFFFFFu) return UINT64_MAX;
    return uint64_t{kDpxUserDataOffset} + size;
}

// The bytes of the chunk list: from byte 2080 to the end of the user data as the DPX header
// sizes it (the u32 at byte 32 counts from byte 2048), or to the end of the file when that
// size is not given (0 or all ones) or the file is no DPX; never more than the limit.
std::vector<uint8_t> readChunkList(std::FILE* file, bool swap, bool dpx) {
    std::vector<uint8_t> list;
    const int64_t size = fileSize(file);
    if (size <= kDpxHeaderOffset) return list;
    uint64_t end = static_cast<uint64_t>(size);
    uint8_t word[4];
    if (dpx && fseeko(file, kDpxUserDataSizeOffset, SEEK_SET) == 0 && readExact(file, word, sizeof word)) {
        const uint32_t userDataSize = swap ? platform::loadBE32(word) : platform::loadLE32(word);
        if (userDataSize != 0 && userDataSize != 0xFFFFFFFFu)
            end = std::min<uint64_t>(end, uint64_t{kDpxUserDataOffset} + userDataSize);
    }
    if (end <= static_cast<uint64_t>(kDpxHeaderOffset)) return list;
    const uint64_t length = std::min<uint64_t>(end - kDpxHeaderOffset, rawheader_limits::kMaxDpxChunkListBytes);
    readRegion(file, kDpxHeaderOffset, static_cast<std::size_t>(length), list);
    return list;
}

// Walks a multi-chunk list, calling onChunk(head, result) with the file at each chunk's
// payload; onChunk replaces result when the chunk sets an outcome. The list is read at once
// into one buffer and walked with a cursor, so a length from the file can only move the
// walk forward through bytes that are there: it ends at the zero length, at the end of the
// list, or with an error. Payloads are read from the file by the chunk readers.
template <typename OnChunk>
ErrorValue walkChunks(std::FILE* file, OnChunk onChunk) {
    ErrorValue result;
    std::rewind(file);
    uint8_t magicBytes[4];
    bool magicRead = readExact(file, magicBytes, sizeof magicBytes);
    const bool swap = !magicRead || platform::loadLE32(magicBytes) != kDpxMagic;
    const bool dpx = magicRead && (!swap || platform::loadBE32(magicBytes) == kDpxMagic);
    if (!dpx) result = ErrorValue("Not a DPX file?");

    const std::vector<uint8_t> list = readChunkList(file, swap, dpx);
    uint64_t next = 0;  // the next chunk's place in the list
    while (next < list.size()) {
        foundation::ByteCursor cursor(list, kDpxHeaderOffset);
        cursor.skip(static_cast<std::size_t>(next), "chunk");
        ChunkHead chunk;
        chunk.start = cursor.offset();
        chunk.length = swap ? cursor.be32("chunk length") : cursor.le32("chunk length");
        if (!cursor || chunk.length == 0) break;
        cursor.skip(4, "chunk spare word");
        chunk.id = cursor.bytes(32, "chunk id");
        if (!cursor) break;
        if (chunk.length < kDpxChunkHeadSize) {
            result = ErrorValue("Invalid DPX user data chunk length %u at byte %llu.", chunk.length,
                                static_cast<unsigned long long>(chunk.start));
            break;
        }
        if (fseeko(file, static_cast<off_t>(chunk.payload()), SEEK_SET) != 0) break;
        onChunk(chunk, result);
        next += chunk.length;
    }
    return result;
}

void readHeaderChunk(const ChunkHead& chunk, FrameMetadata& record, std::FILE* file, ErrorValue& result) {
    KelmrawHeader& header = record.header();
    if (!readExact(file, header.bytes.data(), header.bytes.size())) {
        result = ErrorValue("Error in readMetadataFromFile. (result from fread =  %d)", 0);
        return;
    }
    result = extractMetaData(header.s32(kVersionOffset), record, file, static_cast<long>(chunk.payload()));
}

// Reads one text slot: the text up to its NUL or the end of the file; the slot keeps its
// first 32 bytes.
void readMeldaSlot(std::array<char, 32>& slot, std::FILE* file) {
    slot.fill(0);
    for (std::size_t kept = 0; kept < slot.size(); ++kept) {
        int c = std::fgetc(file);
        if (c == EOF || c == 0) return;
        slot[kept] = static_cast<char>(c);
    }
}

}  // namespace

std::string RawConverterMetaData::magicText() const { return textUpToNul(magic); }
std::string RawConverterMetaData::idText() const { return textUpToNul(id); }

ErrorValue readRawConverterMetaData(RawConverterMetaData& renderSettings, std::string& renderText,
                                    std::FILE* file, uint64_t room) {
    uint8_t record[RawConverterMetaData::kSize];
    if (!readExact(file, record, sizeof record)) return {};
    std::memcpy(renderSettings.magic.data(), record, renderSettings.magic.size());
    renderSettings.version = platform::loadLE32(record + 32);
    renderSettings.textLength = platform::loadLE32(record + 36);
    std::memcpy(renderSettings.id.data(), record + 40, renderSettings.id.size());
    if (renderSettings.textLength == 0) return {};

    // The length comes from the file: it must fit in the user data that holds it, under the
    // limit, and in what is left of the file, before anything is allocated.
    if (renderSettings.textLength > rawheader_limits::kMaxRenderSettingsTextBytes ||
        room < RawConverterMetaData::kSize || renderSettings.textLength > room - RawConverterMetaData::kSize)
        return ErrorValue("Could not read RawConverterMetaData.");
    int64_t left = bytesLeft(file);
    if (left < 0 || renderSettings.textLength > static_cast<uint64_t>(left))
        return ErrorValue("Could not read RawConverterMetaData.");
    std::string text(renderSettings.textLength, '\0');
    if (!readExact(file, text.data(), text.size())) return ErrorValue("Could not read RawConverterMetaData.");
    text.resize(std::strlen(text.c_str()));
    renderText = std::move(text);
    return {};
}

ErrorValue readRawConverterMetaDataAfterHeader(RawConverterMetaData& renderSettings,
                                               std::string& renderText, std::FILE* file) {
    const uint64_t end = userDataEnd(file);
    if (fseeko(file, kDpxRenderSettingsOffset, SEEK_SET) != 0) return {};
    const uint64_t room = end > uint64_t{kDpxRenderSettingsOffset} ? end - kDpxRenderSettingsOffset : 0;
    return readRawConverterMetaData(renderSettings, renderText, file, room);
}

ErrorValue readRawRendererChunk(RawConverterMetaData& renderSettings, std::string& renderText, std::FILE* file,
                                uint64_t room, bool* textCut) {
    uint8_t head[kRendererHeadSize];
    if (!readExact(file, head, sizeof head)) return {};
    renderSettings.textLength = 0;
    renderSettings.magic.fill(0);
    std::memcpy(renderSettings.magic.data(), kRawConverterMagic, std::strlen(kRawConverterMagic));
    std::memcpy(renderSettings.id.data(), head + 4, renderSettings.id.size());
    renderSettings.version = platform::loadLE32(head);

    // Each byte adds at most one character to the text, so the bytes that can fill what the
    // limit leaves, and one more that tells whether the text goes on, are all that is read.
    const std::size_t limit = rawheader_limits::kMaxRenderSettingsTextBytes;
    const std::size_t left = limit - std::min(renderText.size(), limit);
    const uint64_t payload = room > kRendererHeadSize ? room - kRendererHeadSize : 0;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::min<uint64_t>(payload, uint64_t{left} + 1)));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));

    // Lines end with a NUL, which becomes a line end; an empty line (a NUL right after the
    // NUL that ended a line) ends the list.
    const auto emptyLine =
        std::adjacent_find(bytes.begin(), bytes.end(), [](uint8_t a, uint8_t b) { return a == 0 && b == 0; });
    const std::size_t lines =
        emptyLine == bytes.end() ? bytes.size() : static_cast<std::size_t>(emptyLine - bytes.begin()) + 1;
    const std::size_t kept = std::min(lines, left);
    if (kept < lines && textCut != nullptr) *textCut = true;
    const std::size_t from = renderText.size();
    renderText.append(reinterpret_cast<const char*>(bytes.data()), kept);
    std::replace(renderText.begin() + static_cast<std::ptrdiff_t>(from), renderText.end(), '\0', '\n');
    return {};
}

ErrorValue readMeldaMetaData(MeldaMetaData& meldaRecord, std::FILE* file) {
    uint8_t head[kMeldaHeadSize];
    bool headRead = readExact(file, head, sizeof head);
    const off_t slots = ftello(file);
    if (headRead) {
        meldaRecord.version = platform::loadLE32(head);
        std::memcpy(meldaRecord.id.data(), head + 4, meldaRecord.id.size());
        readMeldaSlot(meldaRecord.lookNameText, file);
    }
    if (slots < 0) return {};
    std::array<char, 32>* later[] = {&meldaRecord.exposureIndexText, &meldaRecord.whiteBalanceText,
                                     &meldaRecord.colorGammaText};
    for (std::size_t i = 0; i < 3; ++i) {
        if (fseeko(file, slots + static_cast<off_t>((i + 1) * kMeldaSlotSize), SEEK_SET) == 0)
            readMeldaSlot(*later[i], file);
    }
    return {};
}

ErrorValue readMetadataFromDpxFile(FrameMetadata& record, bool& renderSettingsFound,
                                   RawConverterMetaData& renderSettings, std::string& renderText, std::FILE* file,
                                   bool* renderTextCut) {
    try {
        std::array<uint8_t, kDpxUserDataIdSize> id;
        if (!readUserDataId(file, id)) return ErrorValue("Unable to read identifier");

        if (holdsText(id.data(), id.size(), kIdMetadataV3)) {
            KelmrawHeader& header = record.header();
            ErrorValue result = readExact(file, header.bytes.data(), header.bytes.size())
                                    ? extractMetaData(header.s32(kVersionOffset), record, file, kDpxHeaderOffset)
                                    : ErrorValue("Unable to read fileheader.");
            std::rewind(file);
            uint8_t magic[32];
            if (fseeko(file, kDpxRenderSettingsOffset, SEEK_SET) == 0 && readExact(file, magic, sizeof magic) &&
                holdsText(magic, sizeof magic, kIdRawConverterRecord)) {
                renderSettingsFound = true;
                const ErrorValue settings = readRawConverterMetaDataAfterHeader(renderSettings, renderText, file);
                if (!result.isError) result = settings;
            }
            return result;
        }

        if (holdsText(id.data(), id.size(), kIdMultiChunk)) {
            return walkChunks(file, [&](const ChunkHead& chunk, ErrorValue& result) {
                if (chunk.is(kIdMetadataV3) || chunk.is(kIdRawMetadataV3)) {
                    readHeaderChunk(chunk, record, file, result);
                } else if (chunk.is(kIdRawConverterRecord)) {
                    renderSettingsFound = true;
                    result = readRawConverterMetaData(renderSettings, renderText, file,
                                                      chunk.length - kDpxChunkHeadSize);
                } else if (chunk.is(kIdRawRenderer)) {
                    renderSettingsFound = true;
                    result = readRawRendererChunk(renderSettings, renderText, file, chunk.length - kDpxChunkHeadSize,
                                                  renderTextCut);
                } else if (chunk.is(kIdLut3d)) {
                    // The header field is 32 bits wide; a position beyond it cannot be kept.
                    if (chunk.payload() < 0xFFFFFFFFu)
                        record.header().setU32(kLookLutOffsetOffset, static_cast<uint32_t>(chunk.payload()));
                }
            });
        }
        return {};
    } catch (...) {
        return ErrorValue("Error in readMetadataFromDpxFile. Unknown exception.");
    }
}

ErrorValue readMeldaMetadataChunk(bool& found, MeldaMetaData& meldaRecord, std::FILE* file) {
    try {
        std::array<uint8_t, kDpxUserDataIdSize> id;
        if (!readUserDataId(file, id)) return ErrorValue("Unable to read identifier");
        if (!holdsText(id.data(), id.size(), kIdMultiChunk)) return {};
        return walkChunks(file, [&](const ChunkHead& chunk, ErrorValue& result) {
            if (!chunk.is(kIdMelda)) return;
            found = true;
            result = readMeldaMetaData(meldaRecord, file);
        });
    } catch (...) {
        return ErrorValue("Error in readMetadataFromDpxFile. Unknown exception.");
    }
}
