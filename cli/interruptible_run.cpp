#include "cli/interruptible_run.h"

#include <boost/thread/thread.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

// The write end of the pipe the handler tells the waiting thread through; -1 outside a run.
std::atomic<int> gSignalPipe{-1};

extern "C" void forwardSignal(int number) {
    const int saved = errno;
    const int fd = gSignalPipe.load();
    const unsigned char byte = static_cast<unsigned char>(number);
    const ssize_t written = fd >= 0 ? ::write(fd, &byte, 1) : 0;
    static_cast<void>(written);
    errno = saved;
}

// A pipe whose ends close with it.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() {
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a pipe");
    }
    ~Pipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

// The handlers for the duration of a run; the earlier dispositions come back with it.
class SignalForwarding {
public:
    explicit SignalForwarding(int pipeEnd) {
        gSignalPipe.store(pipeEnd);
        struct sigaction action {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
    }
    ~SignalForwarding() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
        gSignalPipe.store(-1);
    }
    SignalForwarding(const SignalForwarding&) = delete;
    SignalForwarding& operator=(const SignalForwarding&) = delete;

private:
    struct sigaction previous_[std::size(kSignals)] {};
};

// Waits until one of the pipes can be read; the signal number, or 0 when the work ended.
int waitForEndOrSignal(int signalEnd, int doneEnd) {
    pollfd fds[2] = {{signalEnd, POLLIN, 0}, {doneEnd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        unsigned char byte = 0;
        if ((fds[0].revents & POLLIN) && ::read(signalEnd, &byte, 1) == 1) return byte;
        if (fds[1].revents != 0) return 0;
    }
}

}  // namespace

int runInterruptibly(const std::function<int()>& work, const std::function<void(int)>& interrupted) {
    int result = 1;
    int caught = 0;
    std::exception_ptr failure;
    {
        Pipe signals;
        Pipe done;
        SignalForwarding forwarding(signals.ends[1]);
        boost::thread worker([&] {
            try {
                result = work();
            } catch (const boost::thread_interrupted&) {
                throw;
            } catch (...) {
                failure = std::current_exception();
            }
            const unsigned char byte = 1;
            const ssize_t written = ::write(done.ends[1], &byte, 1);
            static_cast<void>(written);
        });
        caught = waitForEndOrSignal(signals.ends[0], done.ends[0]);
        if (caught != 0) worker.interrupt();
        worker.join();
    }
    if (caught != 0) {
        if (interrupted) interrupted(caught);
        // The default action ends the process without flushing: what the log wrote to a
        // file (fully buffered) would be lost.
        std::cout.flush();
        std::fflush(nullptr);
        // The signal's own end: its default action, as if no handler had been there.
        ::signal(caught, SIG_DFL);
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, caught);
        ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
        ::raise(caught);
        return 128 + caught;
    }
    if (failure) std::rethrow_exception(failure);
    return result;
}
