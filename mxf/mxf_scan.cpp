#include "mxf/mxf_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mxfscan {

std::unique_ptr<FileClipBytes> FileClipBytes::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileClipBytes>(new FileClipBytes(fd, static_cast<uint64_t>(st.st_size)));
}

FileClipBytes::~FileClipBytes() { ::close(fd_); }

std::size_t FileClipBytes::readAt(uint64_t offset, std::span<uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        if (offset + done >= size_) break;
        ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t MemoryClipBytes::readAt(uint64_t offset, std::span<uint8_t> out) {
    // An empty span may carry a null pointer, which memcpy must not be given even for 0 bytes.
    if (out.empty() || offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<uint64_t>(out.size(), bytes_.size() - offset);
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
}

PatternScanner::PatternScanner(ClipBytes& clip, std::function<void()> beforeRefill, std::size_t bufferSize)
    : clip_(clip), beforeRefill_(std::move(beforeRefill)), size_(clip.size()),
      // No larger than the clip: small clips (and tests) do not pay for a large buffer.
      buffer_(static_cast<std::size_t>(std::clamp<uint64_t>(size_, 64, std::max<std::size_t>(bufferSize, 64)))) {}

bool PatternScanner::holds(uint64_t offset, std::size_t length) const {
    return offset >= bufferStart_ && offset - bufferStart_ <= bufferLength_ &&
           length <= bufferLength_ - (offset - bufferStart_);
}

void PatternScanner::refill(uint64_t offset) {
    if (beforeRefill_) beforeRefill_();
    bufferStart_ = offset;
    bufferLength_ = clip_.readAt(offset, buffer_);
}

std::optional<uint64_t> PatternScanner::find(std::span<const uint8_t> pattern, uint64_t from, uint64_t limit) {
    const std::size_t n = pattern.size();
    if (n == 0 || n > buffer_.size() || n > size_) return std::nullopt;
    // The last offset at which the pattern fits wholly inside the clip, and the search's end.
    const uint64_t lastStart = size_ - n;
    if (limit == 0 || from > lastStart || from >= limit) return std::nullopt;
    const uint64_t stopStart = std::min(lastStart, limit - 1);  // last start to consider
    uint64_t pos = from;
    while (pos <= stopStart) {
        if (!holds(pos, n)) {
            refill(pos);
            if (bufferLength_ < n) return std::nullopt;  // the clip could not be read here
        }
        const uint64_t bufferEnd = bufferStart_ + bufferLength_;
        // Bytes to search: up to the buffer's end, and no further than the last start needs.
        const uint64_t searchEnd = std::min(bufferEnd, stopStart + n);
        const uint8_t* base = buffer_.data() + (pos - bufferStart_);
        const void* hit = ::memmem(base, searchEnd - pos, pattern.data(), n);
        if (hit != nullptr)
            return pos + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - base);
        if (searchEnd == stopStart + n) return std::nullopt;
        pos = searchEnd - n + 1;
    }
    return std::nullopt;
}

std::span<const uint8_t> PatternScanner::bytesAt(uint64_t offset, std::size_t length, std::span<uint8_t> spare) {
    if (holds(offset, length)) return {buffer_.data() + (offset - bufferStart_), length};
    return spare.first(clip_.readAt(offset, spare.first(length)));
}

std::optional<StaticXmlLocation> findStaticXml(ClipBytes& clip, const std::function<void()>& beforeRefill) {
    const uint64_t size = clip.size();
    if (size < kXmlWindow) return std::nullopt;
    // End of the last window that the clip fills; a key must lie wholly before it.
    const uint64_t searchedEnd = (size - kXmlWindow) / kXmlWindowStep * kXmlWindowStep + kXmlWindow;
    PatternScanner scanner(clip, beforeRefill);
    auto key = scanner.find(kXmlDocumentKey, 0, searchedEnd - kXmlDocumentKey.size() + 1);
    if (!key) return std::nullopt;

    StaticXmlLocation found;
    found.keyOffset = *key;
    const uint64_t lengthAt = *key + kXmlDocumentKey.size();
    std::array<uint8_t, kBerLengthWidth> ber{};
    if (clip.readAt(lengthAt, ber) != ber.size()) return found;
    found.lengthRead = true;
    // Bytes 1 to 3, big-endian; the first (0x83 in a well-formed file) is not checked.
    found.length = (uint32_t{ber[1]} << 16) | (uint32_t{ber[2]} << 8) | uint32_t{ber[3]};
    const uint64_t documentAt = lengthAt + kBerLengthWidth;
    const uint64_t available = size > documentAt ? size - documentAt : 0;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::min<uint64_t>(found.length, available)));
    bytes.resize(clip.readAt(documentAt, bytes));
    auto nul = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    found.document.assign(bytes.begin(), nul);
    return found;
}

void scanFrameItems(ClipBytes& clip, const std::function<bool(const FrameItem&)>& visit,
                    const std::function<void()>& beforeRefill) {
    PatternScanner scanner(clip, beforeRefill);
    const uint64_t size = clip.size();
    // A record that the scan buffer does not hold whole is read here.
    std::array<uint8_t, kRecordReadSize> spare;
    uint64_t from = 0;
    while (from < size) {
        auto key = scanner.find(kFrameSetKey, from, size);
        if (!key) return;
        const uint64_t window = *key / kFrameWindow * kFrameWindow;
        auto pattern = scanner.find(kItemPattern, *key, *key + kFrameWindow);
        if (pattern) {
            const uint64_t recordAt = *pattern + kItemPattern.size() + kRecordGap;
            if (!visit(FrameItem{*key, *pattern, scanner.bytesAt(recordAt, kRecordReadSize, spare)})) return;
        }
        from = window + kFrameWindow;
    }
}

uint32_t estimateFrameCount(ClipBytes& clip, const std::function<void()>& beforeRefill) {
    PatternScanner scanner(clip, beforeRefill);
    const uint64_t size = clip.size();
    auto windowEnd = [](uint64_t at) { return at / kCountWindow * kCountWindow + kCountWindow; };
    auto first = scanner.find(kFrameSetKey, 0, size);
    if (!first) return 0;
    const uint64_t e1 = windowEnd(*first);
    auto second = scanner.find(kFrameSetKey, e1, size);
    if (!second) return 0;
    const uint64_t e2 = windowEnd(*second);
    // A key in the clip's last, partial window ends its window past the clip's end.
    if (e1 > size) return 0;
    const uint64_t count = (size - e1) / (e2 - e1);
    return count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
}

}  // namespace mxfscan
