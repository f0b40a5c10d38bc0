#include "platform/file_replace.h"

#include "platform/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

namespace platform {

namespace {

bool writeAll(int fd, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool isLink(const std::string& path) {
    struct stat entry {};
    return ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
}

// A name for the temporary file: hidden, short, and new in its folder (O_EXCL checks that).
std::string temporaryName() {
    static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = ".ferrule-";
    for (int i = 0; i < 6; ++i) name += kCharacters[random() % (sizeof kCharacters - 1)];
    return name + ".tmp";
}

// Closes the descriptor it holds when it goes.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string replaceFileText(const std::string& path, const std::string& text) {
    return replaceFileBytes(path, text.data(), text.size());
}

std::string replaceFileBytes(const std::string& path, const void* bytes, std::size_t size) {
    std::string target = path;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    } else if (const int failure = errno; isLink(path)) {
        // A link loop, or a folder on the way that may not be searched, has the system's reason.
        return failure == ENOENT ? "a link to a file that does not exist" : systemErrorText(failure);
    }
    // A new file goes only where there is none: a folder, a device node or a FIFO keeps its
    // place (the rename would replace the entry of anything but a folder).
    if (struct stat existing {}; ::stat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) return "not a regular file";
        // The rename asks only for the folder's permission: a file the user made read-only
        // is refused as the open of a plain write would refuse it.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return lastSystemErrorText();
    }

    const std::size_t slash = target.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    // The folder is synced after the rename, which needs it open for reading. A folder the
    // user may write but not list is still written to, without that sync.
    Descriptor folder{::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const bool folderSyncs = folder.fd >= 0;
    if (!folderSyncs && errno == EACCES) folder.fd = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) return lastSystemErrorText();

    // The temporary file has a short name of its own: the target's may be as long as the
    // system allows, and a longer one would be refused.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName();
        fd = ::openat(folder.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return lastSystemErrorText();

    // The replacement keeps the permission bits of the file it replaces.
    struct stat old {};
    bool ok = true;
    if (::fstatat(folder.fd, name.c_str(), &old, 0) == 0) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && writeAll(fd, static_cast<const char*>(bytes), size) && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlinkat(folder.fd, temporary.c_str(), 0);
        return systemErrorText(savedErrno);
    }
    // The new entry reaches the disk too, so that a save reported as done outlives a crash.
    // A file system that cannot sync a folder says EINVAL.
    if (folderSyncs && ::fsync(folder.fd) != 0 && errno != EINVAL) return lastSystemErrorText();
    return "";
}

}  // namespace platform
