// FileSizeLimit: while it lives, this process cannot make a file larger than the given
// number of bytes, so writes past it fail with EFBIG as writes to a full disk fail. The
// signal that such a write raises is ignored meanwhile; both are restored on destruction.
//
//   {
//       fixtures::FileSizeLimit limit(4096);
//       engine.writeCsv(path, bigTable);        // fails: "File too large"
//   }
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <stdexcept>

namespace fixtures {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) throw std::runtime_error("getrlimit failed");
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved_;
        limit.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::signal(SIGXFSZ, previous_);
            throw std::runtime_error("setrlimit failed");
        }
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit saved_;
    void (*previous_)(int) = nullptr;
};

}  // namespace fixtures
