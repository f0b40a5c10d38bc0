/*
 * Writes a real clip file through the clip writer, acting as its host. Host keeps the file
 * descriptor, call counters, failure indices and held write tokens that the write, resize and
 * allocation callbacks share; the allocation callback reaches it through a thread-local pointer
 * that is set for the whole run and cleared in finish. The run creates the builder, sets callbacks
 * and reserves, opens the handle, puts clip items and starts the clip. For each frame it puts
 * frame items and checksums, gets structures, adds the frame, then fills the package and writes it
 * at the returned position. Finalisation is retried while busy.
 */
#include "testing/mxf/mxf_clip_builder.h"

#include "mxf/lib/kelmmxf_maker_write.h"
#include "mxf/lib/kelmmxf_writer.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace fixtures {

namespace {

constexpr uint8_t kStamp[8] = {0x07, 0xEA, 12, 13, 10, 20, 30, 0};

// writes and resizes count callback calls from 0; done holds tokens of finished writes until
// complete() reports them; allocLimit 0 means allocations are not capped.
struct Host {
    int fd = -1;
    int writes = 0;
    int resizes = 0;
    int failWriteAt = -1;
    int failResizeAt = -1;
    std::vector<kelmmxf_media_buffer*> done;
    uint32_t allocLimit = 0;

    static int32_t alloc(kelmmxf_media_buffer* buffer, uint32_t size) {
        Host* host = current();
        // A set limit caps larger requests: with limit 1024, a request for 4096 allocates and
        // returns 1024. A zero request still allocates one byte, so a null pointer only means
        // failure.
        const uint32_t n = host != nullptr && host->allocLimit != 0 && size > host->allocLimit ? host->allocLimit : size;
        buffer->data = static_cast<uint8_t*>(std::calloc(n == 0 ? 1 : n, 1));
        buffer->address_valid = 0;
        return buffer->data != nullptr ? static_cast<int32_t>(n) : KELMMXF_ALLOC_FAILED;
    }
    static void release(kelmmxf_media_buffer* buffer) {
        std::free(buffer->data);
        buffer->data = nullptr;
    }
    // The allocation callback has no user pointer: the host of the running clip.
    static Host*& current() {
        static thread_local Host* host = nullptr;
        return host;
    }

    // Writes length bytes from buffer->data + offset to the file at position->position, looping
    // because pwrite may write fewer bytes than asked. The call whose index equals failWriteAt
    // writes and returns one byte fewer and queues no token, so its completion is never reported.
    static int64_t write(kelmmxf_media_buffer* buffer, uint64_t offset, const kelmmxf_read_position* position,
                         uint64_t length, void* user, kelmmxf_media_buffer* token) {
        auto* host = static_cast<Host*>(user);
        const bool fail = host->writes++ == host->failWriteAt;
        const uint64_t n = fail && length > 0 ? length - 1 : length;
        uint64_t put = 0;
        while (put < n) {
            const ssize_t w = ::pwrite(host->fd, buffer->data + offset + put, n - put,
                                       static_cast<off_t>(position->position + static_cast<int64_t>(put)));
            if (w <= 0) return -1;
            put += static_cast<uint64_t>(w);
        }
        if (!fail) host->done.push_back(token);
        return static_cast<int64_t>(put);
    }
    static int64_t resize(uint64_t requested, void* user) {
        auto* host = static_cast<Host*>(user);
        // The failing resize returns -1 before touching the file, and the call still counts.
        if (host->resizes++ == host->failResizeAt) return -1;
        if (::ftruncate(host->fd, static_cast<off_t>(requested)) != 0) return -1;
        return static_cast<int64_t>(requested);
    }
    // Reports every held completion to the library in the order the writes happened, then empties
    // the list.
    void complete(kelmmxf_file_t* handle) {
        for (kelmmxf_media_buffer* token : done) kelmmxf_notify_write_done(handle, token);
        done.clear();
    }
    // Writes the fixture's own package bytes, which do not go through the write callback and so
    // add nothing to the counters.
    bool put(const uint8_t* bytes, uint64_t length, uint64_t position) {
        uint64_t put = 0;
        while (put < length) {
            const ssize_t w = ::pwrite(fd, bytes + put, length - put, static_cast<off_t>(position + put));
            if (w <= 0) return false;
            put += static_cast<uint64_t>(w);
        }
        return true;
    }
};

struct HandleDeleter {
    void operator()(kelmmxf_file_t* handle) const { kelmmxf_close(handle); }
};

}  // namespace

const uint8_t* mxfClipTimestamp() { return kStamp; }

// The byte cycles from 0x40 to 0x7F: frame 70 gives 0x46.
uint8_t mxfClipPictureByte(uint32_t frame) { return static_cast<uint8_t>(0x40 + frame % 64); }

MxfClipResult writeMxfClip(const std::string& path, const MxfClipOptions& options) {
    MxfClipResult result;
    Host host;
    host.failWriteAt = options.failWriteAt;
    host.failResizeAt = options.failResizeAt;
    // O_TRUNC makes a reused path start empty, so the file holds only this run's bytes.
    host.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (host.fd < 0) {
        result.code = KELMMXF_WRITE_FAILED;
        return result;
    }
    // Has to stay set while the library may allocate, so every return path below goes through
    // finish, which clears it.
    Host::current() = &host;
    // Records the code and call counts and closes the file; the handle and builder are destroyed
    // afterwards by their deleters when the function returns.
    const auto finish = [&](int32_t code) {
        Host::current() = nullptr;
        result.code = code;
        result.writes = host.writes;
        result.resizes = host.resizes;
        ::close(host.fd);
        return result;
    };
    BuilderPtr builder = mxfBuilderPreset(options.preset);
    if (!builder) return finish(KELMMXF_NOT_INITIALIZED);
    // The host's write, resize, allocation and user pointer replace the preset's callbacks, and
    // the UUID source and min_io from mxfWriteCallbacks are kept.
    kelmmxf_io_callbacks callbacks = mxfWriteCallbacks();
    callbacks.write = Host::write;
    callbacks.resize = Host::resize;
    callbacks.media_alloc = Host::alloc;
    callbacks.media_release = Host::release;
    callbacks.user = &host;
    if (kelmmxfb_callbacks(builder.get(), &callbacks) != 0) return finish(KELMMXF_NOT_INITIALIZED);
    if (options.partitionSeconds != 0) kelmmxfb_set_partition_duration(builder.get(), options.partitionSeconds);
    // The checksum capabilities are added to those the builder already has.
    if (options.checksums)
        kelmmxfb_encoder_capabilities(builder.get(), builder->cpd.encoder_capabilities | KELMMXF_CAP_PICTURE_CHECKSUM |
                                                         KELMMXF_CAP_SOUND_CHECKSUM);
    for (const auto& [type, value] : options.clipItems)
        kelmmxfb_metadata_reserve(builder.get(), type, static_cast<uint32_t>(value.size()));
    // Each frame item type reserves the size of frame 0's bytes.
    for (const auto& [type, item] : options.frameItems)
        kelmmxfb_metadata_reserve(builder.get(), type, static_cast<uint32_t>(item(0).size()));
    if (options.adoptFrom != nullptr) {
        const int32_t adopted = kelmmxfb_adopt_metadata_history(builder.get(), options.adoptFrom);
        // A refused adoption is reported both as the result code and as makerCode.
        if (adopted != 0) {
            result.makerCode = adopted;
            return finish(adopted);
        }
    }
    // Resetting here makes the handle's UUIDs start from 1, whatever earlier builders or clips
    // have drawn.
    mxfResetUuidCounter();
    int32_t code = 0;
    std::unique_ptr<kelmmxf_file_t, HandleDeleter> handle(
        options.stream ? kelmmxf_file_create_stream(builder.get(), mxfTestUmid(), &code)
                       : kelmmxf_file_create(builder.get(), mxfTestUmid(), &code));
    if (!handle) return finish(code);
    kelmmxf_file_t* h = handle.get();
    if (options.stream && (code = kelmmxf_set_streaming_md(h, &options.streamingMd)) != 0) return finish(code);
    kelmmxf_creation_time(h, kStamp);
    kelmmxf_modification_time(h, kStamp);
    for (const auto& [type, value] : options.clipItems) {
        if ((code = kelmmxf_put_clip_metadata(h, type, value.data(), static_cast<uint32_t>(value.size()))) != 0) {
            result.makerCode = code;
            return finish(code);
        }
    }
    if ((code = kelmmxf_start_clip(h, 0)) != 0) return finish(code);
    // Completions from starting the clip are reported at once unless they are to be held.
    if (!options.holdWriteDone) host.complete(h);

    const kelmmxf_cp_description& cpd = h->write.cpd;
    const uint32_t type = cpd.picture_type;
    std::vector<uint8_t> package;
    for (uint32_t n = 0; n < options.frames; ++n) {
        uint32_t picture = options.pictureBytes ? options.pictureBytes(n)
                           : type == KELMMXF_PICTURE_KELMRAW ? cpd.sizes.picture_size
                           : type == KELMMXF_PICTURE_PRORES  ? 3000u
                                                             : 2000u;
        // The package buffer covers every part of the package plus four KAGs and 4096 bytes of
        // slack, and it is zeroed for each frame; the default KAG of 512 adds 6144 bytes.
        const uint64_t need = uint64_t{cpd.sizes.header_length} + cpd.sizes.video_hdr + picture +
                              cpd.sizes.sound_total + cpd.sizes.data_length + 4 * uint64_t{cpd.kag} + 4096;
        package.assign(need, 0);
        kelmmxf_cp_structures f{};
        f.header.data = package.data();
        std::vector<uint8_t> dataItem(cpd.sizes.data_length);  // placed behind the sound block below
        f.data.data = dataItem.data();
        f.picture_length = picture;
        f.key_frame_offset = 0;
        f.entry_flags = 0x80;
        // Sound samples of this frame: one more in the frames the sequence marks.
        const uint32_t* seq = h->write.sample_sequence;
        // seq[2] is the base count; bit n % seq[3] of seq[4] adds one. With seq[2] = 1601, seq[3]
        // = 5 and seq[4] = 0x0A, frames where n % 5 is 1 or 3 get 1602 samples.
        uint32_t samples = seq[2];
        if (seq[3] != 0 && (seq[4] >> (n % seq[3])) & 1) ++samples;
        if (cpd.sound_channel_count == 0) samples = 0;
        for (const auto& [type, make] : options.frameItems) {
            const std::vector<uint8_t> item = make(n);
            if ((code = kelmmxf_put_frame_metadata(h, type, item.data(), static_cast<uint32_t>(item.size()))) != 0) {
                result.makerCode = code;
                return finish(code);
            }
        }
        if (options.checksums) {
            // One entry more than the channel count, so the vector is never empty; the last entry
            // stays 0.
            std::vector<uint32_t> sound(cpd.sound_channel_count + 1);
            for (uint32_t c = 0; c < cpd.sound_channel_count; ++c) sound[c] = mxfClipSoundChecksum(n, c);
            if ((code = kelmmxf_set_frame_picture_checksum(h, mxfClipPictureChecksum(n))) != 0 ||
                (cpd.sound_channel_count != 0 && (code = kelmmxf_set_frame_audio_checksums(h, sound.data())) != 0))
                return finish(code);
        }
        // sound_offset, package_end and data_length, which are read below, are never set by this
        // fixture, so they come from this call and add_frame.
        if ((code = kelmmxf_add_cp_structures(h, &f, samples, nullptr, nullptr, nullptr)) != 0) return finish(code);
        uint64_t position = 0;
        code = kelmmxf_add_frame(h, &f, &position);
        // Only a single retry: the held completions are reported first, then the frame is added
        // again.
        if (code == KELMMXF_BUSY && options.holdWriteDone) {
            // A body partition is still with the host: report it and register the frame again.
            ++result.busyReturns;
            host.complete(h);
            code = kelmmxf_add_frame(h, &f, &position);
        }
        if (code != 0) return finish(code);
        // The picture starts after the package header and video header, and every picture byte is
        // the frame's pattern byte.
        const uint64_t at = uint64_t{cpd.sizes.header_length} + cpd.sizes.video_hdr;
        std::memset(package.data() + at, mxfClipPictureByte(n), f.picture_length);
        for (uint32_t c = 0; c < cpd.sound_channel_count; ++c) {
            uint8_t* s = package.data() + f.sound_offset + uint64_t{c} * cpd.sizes.sound_channel_slot + 20;
            // Each channel gets samples × bytes-per-sample bytes of c·16 + i % 7: channel 1 at 24
            // bits gives 16, 17, … 22, 16, and so on.
            for (uint32_t i = 0; i < samples * (cpd.sound_bits / 8); ++i) s[i] = static_cast<uint8_t>(c * 16 + i % 7);
        }
        // The data item is copied to the end of the package only when the stated length fits the
        // buffer that was given.
        if (f.data_length != 0 && f.data_length <= dataItem.size())
            std::memcpy(package.data() + f.package_end - f.data_length, dataItem.data(), f.data_length);
        // Only the package_end bytes are written, at the position add_frame returned.
        if (!host.put(package.data(), f.package_end, position)) return finish(KELMMXF_WRITE_FAILED);
        result.packagePositions.push_back(position);
        result.pictureOffsets.push_back(position + at);
        result.pictureLengths.push_back(f.picture_length);
        result.soundOffsets.push_back(cpd.sound_channel_count != 0 ? position + f.sound_offset + 20 : 0);
        if (n == 0) result.samplesPerChannel = samples;
        if (!options.holdWriteDone) host.complete(h);
    }
    if (options.finalize) {
        // The cap is set only now, so it applies only to allocations made during finalisation.
        host.allocLimit = options.footerBufferLimit;
        code = KELMMXF_BUSY;
        // Held writes are reported before each try, because a busy return asks to be called again;
        // the loop stops after 1000 tries, and each busy return is counted.
        for (int i = 0; i < 1000 && code == KELMMXF_BUSY; ++i) {
            host.complete(h);
            code = kelmmxf_finalize_clip(h, &result.size);
            if (code == KELMMXF_BUSY) ++result.busyReturns;
        }
        // Completions from the last call are reported too before the result is returned.
        host.complete(h);
        if (code != 0) return finish(code);
    }
    return finish(0);
}

}  // namespace fixtures
