// Byte scans of the generic MXF reader: the clip is searched for fixed byte patterns (the
// static XML document key, the per-frame metadata set key, the 27-byte item pattern)
// without parsing its MXF structure.
//
// The clip is read through ClipBytes, a source that knows its size (a file, or bytes in
// memory for tests and fuzzing). PatternScanner reads it through one large reused buffer
// and finds patterns with memmem, also across buffer boundaries; a callback runs before
// every buffer refill (the thread interruption point of a long scan).
//
// Every offset is a 64-bit file offset; a search never reads outside the clip and a search
// range that ends past the clip is cut at its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mxfscan {

// 06 0E 2B 34 01 01 01 05 03 01 02 20 01 00 00 00: the static XML metadata document.
inline constexpr std::array<uint8_t, 16> kXmlDocumentKey{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                                                         0x03, 0x01, 0x02, 0x20, 0x01, 0x00, 0x00, 0x00};
// The per-frame metadata set.
inline constexpr std::array<uint8_t, 16> kFrameSetKey{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01,
                                                      0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x03, 0x02};
// Local tag 0x88 (length 280), the item key with its BER length 260, local tag 0x8200
// (length 256): what precedes a frame's dynamic metadata.
inline constexpr std::array<uint8_t, 27> kItemPattern{
    0x88, 0x01, 0x18, 0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0C, 0x02, 0x01,
    0x01, 0x01, 0x01, 0x00, 0x00, 0x83, 0x00, 0x01, 0x04, 0x82, 0x00, 0x01, 0x00};

// Bytes read as the document's BER length (0x83 and three big-endian bytes).
inline constexpr std::size_t kBerLengthWidth = 4;
// The record follows the pattern after 12 more bytes.
inline constexpr std::size_t kRecordGap = 12;
inline constexpr std::size_t kRecordReadSize = 256;

// Window sizes of the clip layouts these scans keep to: a frame belongs to the 256-byte
// window in which its set key begins; frame counting measures in 64-byte windows; the XML
// key is searched in 128-byte windows that overlap by the key's length.
inline constexpr uint64_t kFrameWindow = 256;
inline constexpr uint64_t kCountWindow = 64;
inline constexpr uint64_t kXmlWindow = 128;
inline constexpr uint64_t kXmlWindowStep = kXmlWindow - kXmlDocumentKey.size();

// Scan buffer: large enough that a refill costs little next to the bytes searched.
inline constexpr std::size_t kScanBufferSize = std::size_t{1} << 20;

class ClipBytes {
public:
    virtual ~ClipBytes() = default;
    virtual uint64_t size() const = 0;
    // Reads up to out.size() bytes at offset; returns the number read (fewer only at the
    // end of the clip or on a read error).
    virtual std::size_t readAt(uint64_t offset, std::span<uint8_t> out) = 0;
};

// A clip file opened read-only; closed on destruction.
class FileClipBytes final : public ClipBytes {
public:
    // Null when the file cannot be opened or is no regular file.
    static std::unique_ptr<FileClipBytes> open(const std::string& path);
    ~FileClipBytes() override;
    FileClipBytes(const FileClipBytes&) = delete;
    FileClipBytes& operator=(const FileClipBytes&) = delete;

    uint64_t size() const override { return size_; }
    std::size_t readAt(uint64_t offset, std::span<uint8_t> out) override;

private:
    FileClipBytes(int fd, uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    uint64_t size_;
};

// Bytes in memory that outlive the source.
class MemoryClipBytes final : public ClipBytes {
public:
    explicit MemoryClipBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(uint64_t offset, std::span<uint8_t> out) override;

private:
    std::span<const uint8_t> bytes_;
};

class PatternScanner {
public:
    explicit PatternScanner(ClipBytes& clip, std::function<void()> beforeRefill = {},
                            std::size_t bufferSize = kScanBufferSize);

    // File offset of the first occurrence of `pattern` that begins in [from, limit) and
    // lies wholly inside the clip; none when there is no such occurrence.
    std::optional<uint64_t> find(std::span<const uint8_t> pattern, uint64_t from, uint64_t limit);
    // The clip's bytes [offset, offset + length), fewer where the clip ends or cannot be read:
    // a view into the buffer when it holds them all, else read into `spare` (at least `length`
    // bytes) without moving the buffer. Valid until the next call.
    std::span<const uint8_t> bytesAt(uint64_t offset, std::size_t length, std::span<uint8_t> spare);

    uint64_t clipSize() const { return size_; }

private:
    bool holds(uint64_t offset, std::size_t length) const;
    void refill(uint64_t offset);

    ClipBytes& clip_;
    std::function<void()> beforeRefill_;
    uint64_t size_;
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;
    std::size_t bufferLength_ = 0;
};

// Where the static XML document lies: the key's offset, the document length read after it
// and the bytes that were read of it (up to the stated length, cut at the first NUL).
struct StaticXmlLocation {
    uint64_t keyOffset = 0;
    bool lengthRead = false;  // false: the clip ends inside the length field
    uint32_t length = 0;
    std::string document;
};

// The first XML document key that lies wholly in one full 128-byte window (windows start
// 112 bytes apart from offset 0; a window the clip does not fill is not searched). Reads at
// most `length` bytes of the document.
std::optional<StaticXmlLocation> findStaticXml(ClipBytes& clip, const std::function<void()>& beforeRefill = {});

// One per-frame item: where its key and pattern begin, and its record: the kRecordReadSize
// bytes from pattern + 39, fewer when the clip ends (or cannot be read) before them. The
// record's bytes are valid while the visitor runs.
struct FrameItem {
    uint64_t keyOffset;
    uint64_t patternOffset;
    std::span<const uint8_t> record;
};

// Visits the per-frame items in file order. A frame belongs to the 256-byte window (from
// offset 0) in which its set key begins, one frame per window: the window's first key
// counts, and its item pattern must begin within the 256 bytes from the key's start. An
// item may straddle windows. The visitor returns false to end the scan.
void scanFrameItems(ClipBytes& clip, const std::function<bool(const FrameItem&)>& visit,
                    const std::function<void()>& beforeRefill = {});

// Frame-count estimate: E1 and E2 are the ends of the 64-byte windows in which the first
// two frame set keys (in different windows) begin; (size - E1) / (E2 - E1), saturated to
// 32 bits; 0 with fewer than two such keys.
uint32_t estimateFrameCount(ClipBytes& clip, const std::function<void()>& beforeRefill = {});

}  // namespace mxfscan
