#include "extraction/frame_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

using State = FrameStreamOpener::State;

// pread until `size` bytes are in or the file ends; -1 on an error before any byte.
ssize_t preadFully(int descriptor, char* bytes, std::size_t size, int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(descriptor, bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

ssize_t readStream(void* cookie, char* bytes, std::size_t size) {
    State& state = *static_cast<State*>(cookie);
    std::size_t done = 0;
    const auto held = static_cast<int64_t>(state.prefixLength);
    if (state.position < held) {
        done = std::min(size, static_cast<std::size_t>(held - state.position));
        std::memcpy(bytes, state.prefix.data() + state.position, done);
        state.position += static_cast<int64_t>(done);
    }
    if (done == size || (state.prefixIsWhole && state.position >= held)) return static_cast<ssize_t>(done);
    const ssize_t more = preadFully(state.descriptor, bytes + done, size - done, state.position);
    if (more < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    state.position += more;
    return static_cast<ssize_t>(done) + more;
}

int64_t streamSize(State& state) {
    if (state.size >= 0) return state.size;
    if (state.prefixIsWhole) {
        state.size = static_cast<int64_t>(state.prefixLength);
    } else {
        struct stat status;
        if (::fstat(state.descriptor, &status) != 0) return -1;
        state.size = status.st_size;
    }
    return state.size;
}

int seekStream(void* cookie, off64_t* offset, int whence) {
    State& state = *static_cast<State*>(cookie);
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = state.position;
    } else if (whence == SEEK_END) {
        base = streamSize(state);
        if (base < 0) return -1;
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    // As a file's seek does: a target before byte 0, or beyond what a position holds, fails.
    if ((*offset < 0 && base < -*offset) || (*offset > 0 && base > INT64_MAX - *offset)) {
        errno = EINVAL;
        return -1;
    }
    state.position = base + *offset;
    *offset = state.position;
    return 0;
}

int closeStream(void* cookie) {
    State& state = *static_cast<State*>(cookie);
    const int descriptor = std::exchange(state.descriptor, -1);
    if (state.closeInto != nullptr) {
        // A read-only file has nothing to lose at its close: whoever reads into the object
        // next closes it.
        FrameStreamOpener::Opened& into = *std::exchange(state.closeInto, nullptr);
        if (into.descriptor >= 0) ::close(into.descriptor);
        into.descriptor = descriptor;
        return 0;
    }
    return ::close(descriptor);
}

}  // namespace

FrameStreamOpener::Opened::~Opened() {
    if (descriptor >= 0) ::close(descriptor);
}

void FrameStreamOpener::Opened::swap(Opened& other) noexcept {
    std::swap(descriptor, other.descriptor);
    std::swap(got, other.got);
    std::swap(size, other.size);
    prefix.swap(other.prefix);
}

FrameStreamOpener::FrameStreamOpener() {
    state_.prefix.resize(kPrefixBytes);
    streamBuffer_.resize(kStreamBufferBytes);
}

void FrameStreamOpener::read(const std::string& path, Opened& file) {
    if (file.descriptor >= 0) ::close(file.descriptor);
    file.got = -1;
    file.size = -1;
    file.descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.descriptor < 0) return;
    // One read: a regular file that gives fewer bytes than asked ends there.
    file.prefix.resize(kPrefixBytes);
    do {
        file.got = ::pread(file.descriptor, file.prefix.data(), file.prefix.size(), 0);
    } while (file.got < 0 && errno == EINTR);
    // The size, here on the thread that reads ahead rather than on the run's.
    if (file.got >= 0 && static_cast<std::size_t>(file.got) < file.prefix.size()) {
        file.size = file.got;
    } else if (struct stat status {}; ::fstat(file.descriptor, &status) == 0) {
        file.size = status.st_size;
    }
}

foundation::FileHandle FrameStreamOpener::open(const std::string& path, bool fillPlainBuffer) {
    read(path, pending_);
    return open(pending_, fillPlainBuffer, false);
}

foundation::FileHandle FrameStreamOpener::open(Opened& file, bool fillPlainBuffer) {
    return open(file, fillPlainBuffer, true);
}

foundation::FileHandle FrameStreamOpener::open(Opened& opened, bool fillPlainBuffer, bool handBack) {
    if (opened.descriptor < 0) return nullptr;
    const int descriptor = std::exchange(opened.descriptor, -1);

    if (opened.got >= 0) {
        // The stream reads the bytes where they are; the opener's former buffer goes back.
        state_.prefix.swap(opened.prefix);
        state_.prefixLength = static_cast<std::size_t>(opened.got);
        state_.prefixIsWhole = state_.prefixLength < state_.prefix.size();
        state_.descriptor = descriptor;
        state_.position = 0;
        state_.size = opened.size;
        state_.closeInto = handBack ? &opened : nullptr;
        const cookie_io_functions_t functions{readStream, nullptr, seekStream, closeStream};
        foundation::FileHandle file(::fopencookie(&state_, "rb", functions));
        if (!file) {
            ::close(descriptor);
            state_.descriptor = -1;
            state_.closeInto = nullptr;
            return nullptr;
        }
        // A stream of this kind fills its buffer for every read, a byte at a time without
        // one: a small buffer keeps the copies short after each seek.
        std::setvbuf(file.get(), streamBuffer_.data(), _IOFBF, streamBuffer_.size());
        return file;
    }

    foundation::FileHandle file(::fdopen(descriptor, "rb"));
    if (!file) {
        ::close(descriptor);
        return nullptr;
    }
    plainBuffer_.resize(kPrefixBytes);
    std::setvbuf(file.get(), plainBuffer_.data(), _IOFBF, plainBuffer_.size());
    // A stream that knows its position serves a reader's seek into bytes it holds from the
    // buffer; otherwise it seeks the file and reads the buffer again.
    fseeko(file.get(), 0, SEEK_SET);
    if (fillPlainBuffer && std::fgetc(file.get()) != EOF) fseeko(file.get(), 0, SEEK_SET);
    return file;
}
