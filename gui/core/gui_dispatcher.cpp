/*
 * Keeps one process-wide dispatcher behind a mutex. runOnGuiThread copies it under the lock and
 * calls the copy after the lock is released, or runs the task directly when none is set.
 */
#include "gui/core/gui_dispatcher.h"

#include <mutex>

namespace Gui {

namespace {

std::mutex& dispatcherMutex() {
    static std::mutex mutex;
    return mutex;
}

GuiDispatcher& installedDispatcher() {
    static GuiDispatcher dispatcher;
    return dispatcher;
}

}  // namespace

void setGuiDispatcher(GuiDispatcher dispatcher) {
    std::lock_guard<std::mutex> lock(dispatcherMutex());
    // The old dispatcher ends up in the parameter, which is destroyed after the lock is released.
    installedDispatcher().swap(dispatcher);
}

void runOnGuiThread(GuiTask task) {
    GuiDispatcher dispatcher;
    {
        std::lock_guard<std::mutex> lock(dispatcherMutex());
        dispatcher = installedDispatcher();
    }
    if (dispatcher)
        dispatcher(std::move(task));
    else if (task)
        task();
}

}  // namespace Gui
