/*
 * Implements CreatedFile. The constructor records the path and, when fstat succeeds on the
 * descriptor, the device and inode. remove() compares those with an lstat of the name before
 * unlinking it.
 */
#include "foundation/created_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

CreatedFile::CreatedFile(const std::string& path, int descriptor) : state_(std::make_shared<State>()) {
    state_->path = path;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return;
    state_->device = static_cast<uint64_t>(status.st_dev);
    state_->inode = static_cast<uint64_t>(status.st_ino);
    state_->identified = true;
}

const std::string& CreatedFile::path() const {
    static const std::string none;
    return state_ ? state_->path : none;
}

bool CreatedFile::remove() {
    if (!state_ || state_->removed) return false;
    // The flag is set before any check, so a failed check or a vanished name still uses up the
    // single removal shared by all copies.
    state_->removed = true;
    if (state_->identified) {
        struct stat status {};
        // lstat examines the name itself, so a symbolic link placed under it does not match the
        // recorded file.
        if (::lstat(state_->path.c_str(), &status) != 0) return false;
        if (static_cast<uint64_t>(status.st_dev) != state_->device ||
            static_cast<uint64_t>(status.st_ino) != state_->inode)
            return false;
    }
    return ::unlink(state_->path.c_str()) == 0;
}

}  // namespace foundation
