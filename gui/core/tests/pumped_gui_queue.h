// A GUI-thread dispatcher for tests: tasks handed to the GUI thread wait in a queue until the
// test pumps it on its own thread. Installed for the object's lifetime.
#pragma once

#include "gui/core/gui_dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class PumpedGuiQueue {
public:
    PumpedGuiQueue() : state(std::make_shared<State>()) {
        Gui::setGuiDispatcher([s = state](Gui::GuiTask task) {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->tasks.push_back(std::move(task));
            s->changed.notify_all();
        });
    }
    ~PumpedGuiQueue() { Gui::setGuiDispatcher(nullptr); }
    PumpedGuiQueue(const PumpedGuiQueue&) = delete;
    PumpedGuiQueue& operator=(const PumpedGuiQueue&) = delete;

    // Runs the tasks queued now (not those they queue); returns how many ran.
    int pump() {
        std::deque<Gui::GuiTask> tasks;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            tasks.swap(state->tasks);
        }
        for (auto& task : tasks) task();
        return static_cast<int>(tasks.size());
    }

    // Waits until at least n tasks are queued; false when that does not happen in time.
    bool waitForTasks(std::size_t n, std::chrono::milliseconds giveUp = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(state->mutex);
        return state->changed.wait_for(lock, giveUp, [&] { return state->tasks.size() >= n; });
    }

    std::size_t pending() {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->tasks.size();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Gui::GuiTask> tasks;
    };
    std::shared_ptr<State> state;
};
