#include "quicktime/frame_atoms.h"

#include "platform/byte_order.h"
#include "quicktime/limits.h"
#include "quicktime/moov_parser.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr std::size_t kZeroLead = 512;      // zero bytes at the start of a wrapped frame file
constexpr std::size_t kPrefixSize = 748;    // zero lead and the movie prefix
constexpr std::size_t kSuffixSize = 138;    // the sample description behind the frame
constexpr std::size_t kFrameBufferSize = quicktime_limits::kMaxWrittenFrameBytes;

// Movie prefix at 512..747: 'ftyp', 'wide', a 'free' filler and the 'mdat' head whose size
// is patched to hold the frame.
constexpr std::size_t kMdatHeadAt = kPrefixSize - 8;

// The smallest frame these readers take metadata from: a frame atom of its head alone (size
// and type; a smaller size would put the kvmd atom's head over the type) with the smallest kvmd
// atom right behind it. The frame index marks smaller samples as frames without metadata.
static_assert(kMinMetadataSampleBytes == offsetof(IcpfFrameHeader, frameStart) + KvmdAtom::kMinAtomSize);

void putAtomHead(std::vector<uint8_t>& b, std::size_t at, uint32_t size, const char* type) {
    platform::storeBE32(&b[at], size);
    std::memcpy(&b[at + 4], type, 4);
}

void fillPrefix(std::vector<uint8_t>& b) {
    std::size_t at = kZeroLead;
    putAtomHead(b, at, 20, "ftyp");
    std::memcpy(&b[at + 8], "qt  ", 4);
    platform::storeBE32(&b[at + 12], 0x20050300);
    std::memcpy(&b[at + 16], "qt  ", 4);
    at += 20;
    putAtomHead(b, at, 8, "wide");
    at += 8;
    putAtomHead(b, at, static_cast<uint32_t>(kMdatHeadAt - at), "free");
    putAtomHead(b, kMdatHeadAt, 8, "mdat");
}

// Suffix: an 'stsd' atom with one video sample description of the frame's codec.
void fillSuffix(uint8_t* s, const IcpfFrameHeader& header, const char* codec) {
    std::memset(s, 0, kSuffixSize);
    platform::storeBE32(s, kSuffixSize);
    std::memcpy(s + 4, "stsd", 4);
    platform::storeBE32(s + 12, 1);  // one entry
    uint8_t* e = s + 16;
    const uint32_t entrySize = kSuffixSize - 16;
    platform::storeBE32(e, entrySize);
    std::memcpy(e + 4, codec, 4);
    platform::storeBE16(e + 14, 1);           // data reference index
    std::memcpy(e + 32, header.width, 2);
    std::memcpy(e + 34, header.height, 2);
    platform::storeBE32(e + 36, 0x00480000);  // 72 dpi
    platform::storeBE32(e + 40, 0x00480000);
    platform::storeBE16(e + 48, 1);           // frames per sample
    static const char kName[] = "Apple ProRes 4444 decompressor";
    e[50] = sizeof kName - 1;
    std::memcpy(e + 51, kName, sizeof kName - 1);
    platform::storeBE16(e + 82, 24);          // depth
    platform::storeBE16(e + 84, 0xFFFF);      // no colour table
    uint8_t* x = e + 86;
    platform::storeBE32(x, 10);
    std::memcpy(x + 4, "fiel", 4);
    x[8] = 1;
    x += 10;
    platform::storeBE32(x, 18);
    std::memcpy(x + 4, "colr", 4);
    std::memcpy(x + 8, "nclc", 4);
    platform::storeBE16(x + 12, 1);
    platform::storeBE16(x + 14, 1);
    platform::storeBE16(x + 16, 1);
    x += 18;
    platform::storeBE32(x, 8);
    std::memcpy(x + 4, "free", 4);
}

// The file name from a pattern with one integer conversion (%d, %i, %u, optionally with a
// zero flag and a width) and "%%" for a percent sign; empty when the pattern has another
// conversion or none.
std::string frameFileName(const std::string& pattern, uint32_t index) {
    std::string out;
    bool converted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (++i < pattern.size() && pattern[i] == '%') {
            out += '%';
            continue;
        }
        bool zero = false;
        if (i < pattern.size() && pattern[i] == '0') {
            zero = true;
            ++i;
        }
        int width = 0;
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && width < 100)
            width = width * 10 + (pattern[i++] - '0');
        if (converted || i >= pattern.size() || (pattern[i] != 'd' && pattern[i] != 'i' && pattern[i] != 'u'))
            return {};
        char number[128];
        std::snprintf(number, sizeof number, zero ? "%0*u" : "%*u", width, index);
        out += number;
        converted = true;
    }
    return converted ? out : std::string();
}

}  // namespace

bool IcpfFrameHeader::isIcpf() const { return std::memcmp(type, "icpf", 4) == 0; }
uint16_t IcpfFrameHeader::frameWidth() const { return platform::loadBE16(width); }
uint16_t IcpfFrameHeader::frameHeight() const { return platform::loadBE16(height); }

bool seekAccessor(KelmFileIO::FileAccessor& accessor, uint64_t offset) {
    if (offset > uint64_t(std::numeric_limits<int64_t>::max())) {
        accessor.failure = true;
        return false;
    }
    accessor.seekRead(static_cast<int64_t>(offset), KelmFileIO::SeekFromStart);
    accessor.failure = false;
    return true;
}

bool readAccessor(KelmFileIO::FileAccessor& accessor, void* buffer, uint64_t n) {
    accessor.read(buffer, n, 1);
    if (accessor.lastReadCount() != n) accessor.failure = true;
    return !accessor.failure;
}

int32_t readIcpfHeader(KelmFileIO::FileAccessor& accessor, IcpfFrameHeader& header) {
    uint8_t bytes[sizeof(IcpfFrameHeader)] = {};
    std::memset(&header, 0, sizeof header);
    if (readAccessor(accessor, bytes, sizeof bytes)) {
        std::memcpy(&header, bytes, sizeof header);
        header.size = platform::loadBE32(bytes);
        return 0;
    }
    accessor.failure = false;
    const int64_t position = accessor.tellRead();
    if (!accessor.failure)
        std::printf("ERR: failed to read icpf atom (at file offset %" PRId64 ")\n", position);
    else
        std::printf("ERR: failed to read icpf atom");
    return -2;
}

int32_t readKvmdAtom(KelmFileIO::FileAccessor& accessor, KvmdAtom& atom) {
    uint8_t* b = atom.bytes.data();
    std::memset(b + 8, 0xFF, KvmdAtom::kRecordSize - 8);
    // One read of the largest atom the record holds, the head and the body together; what
    // lies beyond a smaller atom is given back by a seek.
    accessor.read(b, KvmdAtom::kRecordSize, 1);
    const uint64_t delivered = accessor.lastReadCount();
    if (accessor.failure || delivered < 8) {
        // Nothing of the atom could be read: the frame has no dynamic metadata.
        accessor.failure = true;
        platform::storeLE32(b, 0);
        std::memset(b + 4, 0xFF, KvmdAtom::kRecordSize - 4);
        return 0;
    }
    const uint32_t size = platform::loadBE32(b);
    platform::storeLE32(b, size);
    if (std::memcmp(b + 4, "kvmd", 4) != 0 || size < KvmdAtom::kMinAtomSize || size > KvmdAtom::kMaxAtomSize) {
        platform::storeLE32(b, 0);
        std::memset(b + 8, 0xFF, KvmdAtom::kRecordSize - 8);
        accessor.seekRead(-static_cast<int64_t>(delivered - 8), KelmFileIO::SeekFromCurrent);
        return 0;
    }
    if (delivered < size) {
        accessor.failure = true;
        std::printf("ERR: failed to read kvmd atom info\n");
        platform::storeLE32(b, 0);
        std::memset(b + 8, 0xFF, KvmdAtom::kRecordSize - 8);
        return -2;
    }
    if (delivered > size) {
        std::memset(b + size, 0xFF, KvmdAtom::kRecordSize - size);
        accessor.seekRead(-static_cast<int64_t>(delivered - size), KelmFileIO::SeekFromCurrent);
    }
    for (std::size_t at = KvmdAtom::kFirstWordOffset; at + 4 <= size; at += 4)
        platform::storeLE32(b + at, platform::loadBE32(b + at));
    return 0;
}

void printIcpfFrameLine(const IcpfFrameHeader& header, uint32_t frameIndex, uint64_t offset) {
    std::printf("F%04u %16llu 0x%012llx %12u ", frameIndex, static_cast<unsigned long long>(offset),
                static_cast<unsigned long long>(offset), header.size);
    std::printf("'%c%c%c%c' %4dx%4d %s\n", header.encoder[0], header.encoder[1], header.encoder[2],
                header.encoder[3], int{header.frameWidth()}, int{header.frameHeight()},
                (header.chromaFlags & 0x40) ? "4:4:4" : "4:2:2");
}

int32_t writeIcpfFrameFile(KelmFileIO::FileAccessor& accessor, const IcpfFrameHeader& header,
                           const std::string& namePattern, uint32_t frameIndex, bool wrap) {
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(kPrefixSize + kFrameBufferSize + kSuffixSize);
    } catch (const std::bad_alloc&) {
        std::printf("ERR: Malloc failed. Leaving.\n");
        return -2;
    }
    const std::size_t frameAt = wrap ? kPrefixSize : 0;
    if (wrap) fillPrefix(buffer);
    // The frame must fit the buffer; a larger one is refused before anything is read.
    if (header.size > kFrameBufferSize || !readAccessor(accessor, buffer.data() + frameAt, header.size)) {
        std::printf("ERR: read frame (size %d)\n", static_cast<int>(header.size));
        return -2;
    }
    std::size_t length = frameAt + header.size;
    if (wrap) {
        const char* codec = (header.chromaFlags & 0x40) ? "ap4h" : "apch";
        fillSuffix(buffer.data() + length, header, codec);
        length += kSuffixSize;
        platform::storeBE32(&buffer[kMdatHeadAt], 8 + header.size);
    }
    const std::string name = frameFileName(namePattern, frameIndex);
    std::FILE* file = name.empty() ? nullptr : std::fopen(name.c_str(), "wb");
    if (!file) {
        std::printf("ERR: Cannot open '%s'\n", name.empty() ? namePattern.c_str() : name.c_str());
        return -2;
    }
    const bool written = std::fwrite(buffer.data(), 1, length, file) == length;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::printf("ERR: write frame (size %d)\n", static_cast<int>(length));
        std::remove(name.c_str());
        return -2;
    }
    return 0;
}
