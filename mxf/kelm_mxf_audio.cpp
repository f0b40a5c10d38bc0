// KelmMxfUtil::extractAudio: every selected sound channel of the clip into a mono WAV file
// of its own, the samples copied unchanged from the clip file.
#include "mxf/kelm_mxf_util.h"

#include "foundation/created_file.h"
#include "foundation/diagnostics.h"
#include "mxf/lib/kelmmxf_audio.h"
#include "mxf/lib/kelmmxf_read.h"
#include "platform/byte_order.h"
#include "platform/file_descriptor.h"
#include "platform/system_error.h"

#include <boost/thread/thread.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Channels 1 to 32 can be selected: the mask has 32 bits.
constexpr uint32_t kSelectableChannels = 32;

// "<what> (<errno>/<its text>)": printed on standard error, and a failure for the thread's
// diagnostic sink. Callers read errno before they make a text for `what`.
void report(std::string_view what, int error) {
    foundation::printDiagnostic(
        4, std::string(what) + " (" + std::to_string(error) + "/" + platform::systemErrorText(error) + ")\n");
}

// Copy names tried before giving up: a folder never holds that many copies of one output.
constexpr uint64_t kMaxCopyNames = 100000;

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// A file being written: removed when the object goes before keep() was called, so that a
// WAV that could not be written whole is not left behind as if it were.
class PartialFile {
public:
    explicit PartialFile(foundation::CreatedFile file) : file_(std::move(file)) {}
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() {
        if (!kept_) file_.remove();
    }
    void keep() { kept_ = true; }
    const foundation::CreatedFile& file() const { return file_; }

private:
    foundation::CreatedFile file_;
    bool kept_ = false;
};

// Creates "<base><suffix>" new, or the first free "<base> copy (N)<suffix>" when something
// exists under the name; -1 with errno when no name can be created. *name says which.
int createWav(const std::string& base, const std::string& suffix, std::string* name) {
    *name = base + suffix;
    int descriptor = platform::createReadWriteNew(*name);
    for (uint64_t n = 1; descriptor < 0 && errno == EEXIST && n <= kMaxCopyNames; ++n) {
        *name = base + " copy (" + std::to_string(n) + ")" + suffix;
        descriptor = platform::createReadWriteNew(*name);
    }
    if (descriptor < 0) *name = base + suffix;
    return descriptor;
}

// Writes the whole header at the descriptor's position; false after its message.
bool writeHeader(int descriptor, const uint8_t* header, uint32_t size) {
    uint32_t done = 0;
    while (done < size) {
        const int64_t n = platform::writeDescriptor(descriptor, header + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            report("header write failed", n < 0 ? errno : 0);
            return false;
        }
        if (static_cast<uint64_t>(n) > size - done) {
            foundation::printDiagnostic(
                4, "header write error: " + std::to_string(n) + " > " + std::to_string(size - done) + "\n");
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    return true;
}

// Writes all of bytes[0, size); false after its message.
bool writeAll(int descriptor, const uint8_t* bytes, uint64_t size) {
    uint64_t written = 0;
    while (written < size) {
        const int64_t n = platform::writeDescriptor(descriptor, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            report("write failed", errno);
            return false;
        }
        if (n == 0) {
            report("write failed 2", errno);
            return false;
        }
        written += static_cast<uint64_t>(n);
    }
    return true;
}

// Reads exactly size bytes at position into bytes, the descriptor's own position unchanged;
// *got says how many arrived before a failure.
bool readAllAt(int descriptor, uint8_t* bytes, uint64_t size, uint64_t position, uint64_t* got) {
    *got = 0;
    while (*got < size) {
        const int64_t n = platform::readAt(descriptor, bytes + *got, size - *got, position + *got);
        if (n < 0) {
            if (errno == EINTR) continue;
            report("read failed", errno);
            return false;
        }
        if (n == 0) {
            report("read failed 2", errno);
            return false;
        }
        *got += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

int32_t copyFdRange(uint8_t* buffer, uint64_t capacity, int32_t from, int32_t to, uint64_t count) {
    if (buffer == nullptr || capacity == 0) return -1;
    while (count != 0) {
        const uint64_t want = count < capacity ? count : capacity;
        const int64_t got = platform::readDescriptor(from, buffer, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            report("read failed", errno);
            return -1;
        }
        if (got == 0) {
            report("read failed 2", errno);
            return -1;
        }
        count -= static_cast<uint64_t>(got);
        uint64_t written = 0;
        while (written < static_cast<uint64_t>(got)) {
            const int64_t n = platform::writeDescriptor(to, buffer + written, static_cast<uint64_t>(got) - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                report("write failed", errno);
                return -1;
            }
            if (n == 0) {
                report("write failed 2", errno);
                return -1;
            }
            written += static_cast<uint64_t>(n);
        }
    }
    return 0;
}

int32_t KelmMxfUtil::writeChannelWav(kelmmxf_file_t* handle, const char* basePath, int32_t clipDescriptor,
                                     uint32_t channel, uint64_t first, uint64_t last, uint64_t dataLimit,
                                     MetaDataInterface* outputs) {
    if (basePath == nullptr) return -1;
    char index[24];
    std::snprintf(index, sizeof index, ".%02lu.wav", static_cast<unsigned long>(channel));
    std::string name;
    const int created = createWav(basePath, index, &name);
    if (created < 0) {
        const int error = errno;
        report("could not open .wav file " + name + " for writing", error);
        return -1;
    }
    // Closed before the partial file is removed: declared after it.
    PartialFile partial(foundation::CreatedFile(name, created));
    platform::UniqueDescriptor wav(created);
    if (outputs != nullptr) outputs->outputCreated(partial.file());
    uint8_t* raw = nullptr;
    uint32_t headerSize = 0;
    const int32_t built = kelmmxf_audio_build_wav_header(&raw, &headerSize, handle);
    std::unique_ptr<uint8_t, FreeDeleter> header(raw);
    if (built < 0) return -1;
    if (outputs != nullptr && !outputs->outputWritten(headerSize)) return -1;
    if (!writeHeader(wav.get(), header.get(), headerSize)) return -1;

    const uint32_t blockAlign = platform::loadLE16(header.get() + 32);
    // Consecutive frames' spans are gathered in the buffer and written together when it is
    // full; a span larger than the buffer is copied on its own.
    const auto buffer = std::make_unique<uint8_t[]>(kCopyBufferSize);
    uint64_t pending = 0;
    uint64_t total = 0;
    bool cut = false;
    for (uint64_t f = first; f <= last; ++f) {
        // An interrupted run leaves here; the unfinished file goes with `partial`.
        boost::this_thread::interruption_point();
        uint64_t offset = 0;
        uint64_t size = 0;
        if (kelmmxf_get_audio_frame_span(handle, f, channel, &offset, &size) != 0) return -1;
        // The header's 32-bit sizes must hold what is written.
        if (size > dataLimit - total) {
            foundation::printDiagnostic(4, "channel data would pass " + std::to_string(dataLimit) +
                                               " bytes, stopped before frame " + std::to_string(f) + "\n");
            cut = true;
            break;
        }
        if (offset > static_cast<uint64_t>(INT64_MAX)) {
            report("read failed", errno);
            return -1;
        }
        if (outputs != nullptr && !outputs->outputWritten(size)) return -1;
        if (size > kCopyBufferSize - pending) {
            const bool flushed = writeAll(wav.get(), buffer.get(), pending);
            pending = 0;
            if (!flushed) return -1;
        }
        if (size > kCopyBufferSize) {
            // Nothing is pending here: the span goes straight through from its own position.
            if (platform::seekDescriptor(clipDescriptor, static_cast<int64_t>(offset), false) < 0) {
                report("read failed", errno);
                return -1;
            }
            if (copyFdRange(buffer.get(), kCopyBufferSize, clipDescriptor, wav.get(), size) != 0) return -1;
        } else {
            // One positioned read per frame: no seek.
            uint64_t got = 0;
            const bool read = readAllAt(clipDescriptor, buffer.get() + pending, size, offset, &got);
            pending += got;
            if (!read) return -1;
        }
        total += size;
        if (f == UINT64_MAX) break;
    }
    if (!writeAll(wav.get(), buffer.get(), pending)) return -1;

    const uint64_t samples = blockAlign == 0 ? 0 : total / blockAlign;
    if (kelmmxf_audio_update_wav_sample_count(header.get(), headerSize, samples) < 0) return -1;
    if (platform::seekDescriptor(wav.get(), 0, false) < 0) {
        report("header write failed", errno);
        return -1;
    }
    if (!writeHeader(wav.get(), header.get(), headerSize)) return -1;
    if (platform::closeDescriptor(wav.release()) != 0) {
        report("write failed", errno);
        return -1;
    }
    // A file cut at the data limit is whole up to there (its header says so) and stays.
    partial.keep();
    return cut ? -1 : 0;
}

int32_t KelmMxfUtil::extractAudio(const std::string& basePath) {
    uint32_t channels = 0;
    const int32_t rc = kelmmxf_get_number_of_audio_channels(handle_, &channels);
    if (rc != 0 || channels == 0) {
        log(1, "No audio data in " + clipPath + "\n");
        return rc;
    }
    const uint32_t mask = owner != nullptr ? static_cast<uint32_t>(owner->audioChannelMask()) : UINT32_MAX;
    const uint32_t selectable = channels < kSelectableChannels ? channels : kSelectableChannels;
    bool any = false;
    for (uint32_t c = 0; c < selectable; ++c) any = any || ((mask >> c) & 1) != 0;
    if (!any) {
        log(1, "Audio Channels to be extracted are not available in file: " + clipPath + "\n");
        return KELMMXF_NOT_AVAILABLE;
    }
    uint64_t frames = 0;
    if (kelmmxf_get_duration(handle_, &frames) != 0) frames = 0;
    const uint64_t last = frames - 1;
    int32_t result = 0;
    for (uint32_t c = 0; c < selectable; ++c) {
        if (((mask >> c) & 1) == 0) continue;
        log(1, "Writing audio channel: " + std::to_string(c + 1) + "\n");
        // One channel that fails fails the whole: the later channels do not hide it.
        if (writeChannelWav(handle_, basePath.c_str(), descriptor, c, 0, last, kWavDataLimit, owner) != 0) {
            log(4, "Failed to write audio channel " + std::to_string(c + 1) + "\n");
            result = -1;
            // The clip's outputs passed their bound: no further channel is begun.
            if (owner != nullptr && !owner->outputWritten(0)) break;
        }
    }
    return result;
}
