// One-shot timers: Gui::TimerInterface is what widgets hold (a timeout signal, start and
// stop); Gui::TimerWindows implements it over the timer service thread of platform/.
//
// start(seconds) arms the timer once; when it expires, timeout is emitted on the GUI thread
// (through runOnGuiThread, gui_dispatcher.h). A timer that is armed, or has fired and was not
// stopped since, ignores start; stop disarms it, and only then does start arm it again.
// Slots may call stop and start on their own timer. A stop made after the expiry drops an
// emission that is still on its way to the GUI thread.
//
// Destroying a timer cancels a pending expiry and waits for an emission running on another
// thread; destroying it from inside its own emission is allowed (the remaining slots are
// skipped).
#pragma once

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>

namespace platform {
class TimerService;
}

namespace Gui {

class TimerInterface {
public:
    using TimeoutSignal = boost::signals2::signal<void(TimerInterface*)>;

    TimerInterface();
    // Disconnects every slot.
    virtual ~TimerInterface();
    TimerInterface(const TimerInterface&) = delete;
    TimerInterface& operator=(const TimerInterface&) = delete;

    // Arm the timer so that timeout is emitted once after the given time; does nothing here.
    virtual void start(double seconds);
    // Disarm; does nothing here.
    virtual void stop();

    TimeoutSignal timeout;
};

class TimerWindows : public TimerInterface {
public:
    // Joins the timer service (starting its thread with the first timer). When the thread
    // cannot start, prints "CreateTimerQueue failed (<errno>)" and the timer never fires.
    TimerWindows();
    ~TimerWindows() override;

    void start(double seconds) override;
    void stop() override;

    // The due time of start(seconds): seconds × 1000 truncated toward zero (1/60 s gives
    // 16 ms); negative or NaN gives 0, and it is at most 2^32 - 1 ms (about 49 days).
    static int64_t dueMilliseconds(double seconds);

private:
    struct Control;
    static void deliver(const std::weak_ptr<Control>& weakControl, uint64_t generation);

    std::shared_ptr<Control> control;
    std::shared_ptr<platform::TimerService> service;
};

}  // namespace Gui
