/*
 * Buffers output in a 64 KiB array and sends it to the descriptor with write(), looping over short
 * writes and retrying on EINTR. overflow and sync drain the array through flushAll. xsputn copies
 * a block that fits into the array. A block that does not fit is sent straight to the descriptor
 * after the pending bytes are flushed, which keeps the order. error_ gates writeAll, so once it is
 * set nothing more reaches the descriptor.
 */
#include "lut/fd_output_buffer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

FdOutputBuffer::FdOutputBuffer(int fd) : fd_(fd) {
    setp(buffer_, buffer_ + sizeof buffer_);
}

bool FdOutputBuffer::writeAll(const char* data, std::size_t count) {
    while (count > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
        } else if (n == 0) {
            // A write that returns zero bytes would loop forever, so it is recorded as EIO.
            error_ = EIO;
        } else {
            data += n;
            count -= static_cast<std::size_t>(n);
        }
    }
    return error_ == 0;
}

bool FdOutputBuffer::flushAll() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    if (pending > 0) writeAll(buffer_, pending);
    return error_ == 0;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type ch) {
    if (!flushAll()) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

std::streamsize FdOutputBuffer::xsputn(const char* data, std::streamsize count) {
    const std::size_t room = static_cast<std::size_t>(epptr() - pptr());
    if (static_cast<std::size_t>(count) <= room) {
        std::memcpy(pptr(), data, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    if (!flushAll() || !writeAll(data, static_cast<std::size_t>(count))) return 0;
    return count;
}

int FdOutputBuffer::sync() {
    return flushAll() ? 0 : -1;
}
