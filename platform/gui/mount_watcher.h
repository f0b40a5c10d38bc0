// Watches the mounted file systems: a thread polls /proc/self/mountinfo (which reports a
// change as POLLPRI) and calls the callback, on that thread, each time drives or media come
// or go. The destructor stops and joins the thread.
#pragma once

#include <functional>
#include <thread>

namespace platform::gui {

class MountWatcher {
public:
    explicit MountWatcher(std::function<void()> onChange);
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;
    ~MountWatcher();

    // Makes the thread report a change as if the mount table had changed (tests).
    void trigger();

private:
    void watch();

    std::function<void()> onChange_;
    int mounts_ = -1;
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace platform::gui
