/*
 * Runs a background thread that sleeps on an eventfd and on the mount table file, and calls the
 * callback on that thread after a trigger or a mount change. The constructor opens both
 * descriptors and starts the thread only when the eventfd exists. trigger adds 1 to the eventfd
 * counter, and the destructor adds kStop and then joins.
 */
#include "platform/gui/mount_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform::gui {

namespace {

// eventfd adds every write into one counter, so stop is marked by a value that trigger writes of 1
// do not reach; three triggers and then a stop read back as kStop + 3, still at least kStop.
constexpr uint64_t kStop = 1ull << 40;

}  // namespace

MountWatcher::MountWatcher(std::function<void()> onChange) : onChange_(std::move(onChange)) {
    mounts_ = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    wake_ = eventfd(0, EFD_CLOEXEC);
    if (wake_ >= 0) thread_ = std::thread([this] { watch(); });
}

MountWatcher::~MountWatcher() {
    if (thread_.joinable()) {
        const uint64_t stop = kStop;
        (void)!write(wake_, &stop, sizeof stop);
        thread_.join();
    }
    if (wake_ >= 0) close(wake_);
    if (mounts_ >= 0) close(mounts_);
}

void MountWatcher::trigger() {
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

void MountWatcher::watch() {
    for (;;) {
        pollfd fds[2] = {{wake_, POLLIN, 0}, {mounts_, POLLPRI, 0}};
        // When mountinfo could not be opened only the eventfd is polled; the timeout of -1 waits
        // with no limit.
        const int ready = poll(fds, mounts_ >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bool changed = false;
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            if (read(wake_, &count, sizeof count) == sizeof count) {
                if (count >= kStop) return;
                changed = true;
            }
        }
        if (mounts_ >= 0 && (fds[1].revents & (POLLPRI | POLLERR))) {
            // The change is acknowledged by reading the table again from its start.
            char buffer[4096];
            lseek(mounts_, 0, SEEK_SET);
            while (read(mounts_, buffer, sizeof buffer) > 0) {
            }
            changed = true;
        }
        // Called at most once per wake, even when a trigger and a mount change arrive together.
        if (changed && onChange_) onChange_();
    }
}

}  // namespace platform::gui
