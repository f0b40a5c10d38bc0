/*
 * Serves an in-memory byte vector through the library's I/O callback record. callbacks() packs the
 * static read and attributes functions into the record, with this object as the user pointer, and
 * the library hands that pointer back on every call. read logs each call before checking it. It
 * then resolves negative positions against the end and clamps the size to the chunk limit and to
 * the bytes left, and it can be made to fail or to overstate its count. MxfLogCapture sends the
 * library's log into one process-wide message list guarded by a mutex, so all captures share the
 * same messages.
 */
#include "testing/mxf/mxf_memory_source.h"

#include <cerrno>
#include <cstring>

namespace fixtures {

MxfMemorySource::MxfMemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

kelmmxf_io_callbacks MxfMemorySource::callbacks(bool withAttributes) {
    kelmmxf_io_callbacks record{};
    record.read = &MxfMemorySource::read;
    if (withAttributes) record.file_attribs = &MxfMemorySource::attributes;
    record.user = this;
    return record;
}

int64_t MxfMemorySource::read(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position,
                              uint64_t size, void* user) {
    auto* self = static_cast<MxfMemorySource*>(user);
    // The call is recorded before any check, so rejected and failing reads still show up in
    // calls() and callCount().
    self->calls_.push_back({position->position, position->from_end, offset, size});
    const auto total = static_cast<int64_t>(self->bytes_.size());
    // Example: with 1000 bytes, position -16 starts at 984, while a position below -1000 gives a
    // negative start and fails with EINVAL.
    const int64_t start = position->position < 0 ? total + position->position : position->position;
    if (buffer == nullptr || buffer->data == nullptr || start < 0) {
        errno = EINVAL;
        return -1;
    }
    // A start at or past the end delivers 0 bytes rather than an error.
    if (start >= total) return 0;
    uint64_t n = size;
    if (self->maxChunk_ != 0 && n > self->maxChunk_) n = self->maxChunk_;
    const auto left = static_cast<uint64_t>(total - start);
    // Example: 1000 bytes, start 984, size 100 and no chunk limit give n = 16.
    if (n > left) n = left;
    // The failure fires only when failAt_ lies inside the range actually delivered after clamping,
    // so a limited chunk can pass below it.
    if (self->failing_ && self->failAt_ >= static_cast<uint64_t>(start) && self->failAt_ < static_cast<uint64_t>(start) + n) {
        errno = EIO;
        return -1;
    }
    std::memcpy(buffer->data + offset, self->bytes_.data() + start, n);
    // overDelivery_ raises only the reported count, and memcpy copies just n bytes.
    return static_cast<int64_t>(n + self->overDelivery_);
}

int32_t MxfMemorySource::attributes(uint64_t values[4], void* user) {
    auto* self = static_cast<MxfMemorySource*>(user);
    // Only the first of the four values is written, and UINT64_MAX stands for no reported size
    // set.
    values[0] = self->reportedSize_ != UINT64_MAX ? self->reportedSize_ : self->bytes_.size();
    return 0;
}

namespace {

std::mutex g_lock;
std::vector<MxfLogCapture::Message> g_messages;

void record(const char* text, uint32_t level) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_messages.push_back({level, text});
}

}  // namespace

MxfLogCapture::MxfLogCapture(uint32_t level) {
    // Messages left by an earlier capture are dropped before the callback is installed, so each
    // capture starts empty.
    clear();
    kelmmxf_set_logging(level, &record);
}

MxfLogCapture::~MxfLogCapture() { kelmmxf_set_logging(2, nullptr); }

std::vector<MxfLogCapture::Message> MxfLogCapture::messages() const {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_messages;
}

bool MxfLogCapture::contains(const std::string& text, int level) const {
    std::lock_guard<std::mutex> guard(g_lock);
    for (const Message& m : g_messages)
        if (m.text.find(text) != std::string::npos && (level < 0 || m.level == static_cast<uint32_t>(level))) return true;
    return false;
}

void MxfLogCapture::clear() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_messages.clear();
}

}  // namespace fixtures
