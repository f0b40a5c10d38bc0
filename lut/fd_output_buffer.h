// A stream buffer that writes to an open file descriptor, for writers that hand a
// std::ostream to a library. The first failed write sticks: later output is dropped and
// error() keeps the errno value, so that the caller can report why the file is incomplete.
#pragma once

#include <streambuf>

class FdOutputBuffer : public std::streambuf {
public:
    explicit FdOutputBuffer(int fd);
    FdOutputBuffer(const FdOutputBuffer&) = delete;
    FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

    // Writes out what is buffered; false after any failure.
    bool flushAll();
    // errno of the first failure, or 0.
    int error() const { return error_; }

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    bool writeAll(const char* data, std::size_t count);

    int fd_;
    int error_ = 0;
    char buffer_[64 * 1024];
};
