// StateMachine<T>: one state of the enumeration T and a list of allowed, named transitions,
// each with an action run when it is taken. Callers ask for a target state; the machine
// takes the first transition registered from the current state to that state.
//
// changeState sets the new state under the mutex and then runs the action without the lock,
// so an action sees the new state and may change it again. An action that throws a
// std::exception is reported on standard output (" caught exception in StateMachine: ") and
// makes changeState return false; the state stays the new one. Other thrown values pass.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

template <typename T>
class StateMachine {
public:
    struct Transition {
        std::string name;  // descriptive only
        T from;
        T to;
        std::function<void()> action;
    };

    StateMachine() = default;
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    void addTransition(const std::string& name, T from, T to, std::function<void()> action) {
        transitions.push_back(Transition{name, from, to, std::move(action)});
    }

    bool changeState(T to) {
        const Transition* found = nullptr;
        const T current = state();
        for (const Transition& t : transitions) {
            if (t.from == current && t.to == to) {
                found = &t;
                break;
            }
        }
        if (found == nullptr) return false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            currentState.store(to, std::memory_order_relaxed);
        }
        // The action may add transitions; run a copy so the vector may grow underneath.
        const std::function<void()> action = found->action;
        try {
            action();
        } catch (const std::exception& e) {
            std::cout << " caught exception in StateMachine: " << e.what() << std::endl;
            return false;
        }
        return true;
    }

    // Without the lock (an atomic read, so readers on other threads stay well-defined).
    T state() const { return currentState.load(std::memory_order_relaxed); }

    bool isState(T s) const {
        std::lock_guard<std::mutex> lock(mutex);
        return currentState.load(std::memory_order_relaxed) == s;
    }

    // For readers that need a stable value across a few steps (the recorder's record()).
    std::mutex& stateMutex() const { return mutex; }

private:
    std::atomic<T> currentState{T(0)};
    std::vector<Transition> transitions;
    mutable std::mutex mutex;
};
