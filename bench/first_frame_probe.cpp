// first_frame_probe: a library that app_startup_bench preloads into the GUI program
// (LD_PRELOAD) to time it from outside. It stands in front of SDL's SDL_ShowWindow and
// SDL_GL_SwapWindow: when the window is first shown and when the first frame has been swapped
// to it, it writes both CLOCK_MONOTONIC times in seconds ("shown swapped\n") to the file that
// FERRULE_FIRST_FRAME_PROBE_OUT names, and then ends the process at once with status 0. The
// program's first frame is a whole frame of its window: the main page with Start.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <time.h>

namespace {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double shownAt = 0;

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// SDL_Window is opaque here: the pointer is handed on as it came.
extern "C" void SDL_ShowWindow(void* window) {
    static const auto real = next<void (*)(void*)>("SDL_ShowWindow");
    if (shownAt == 0) shownAt = monotonicSeconds();
    if (real != nullptr) real(window);
}

extern "C" void SDL_GL_SwapWindow(void* window) {
    static const auto real = next<void (*)(void*)>("SDL_GL_SwapWindow");
    if (real != nullptr) real(window);
    const double swappedAt = monotonicSeconds();
    if (const char* path = std::getenv("FERRULE_FIRST_FRAME_PROBE_OUT")) {
        char line[96];
        const int n = std::snprintf(line, sizeof line, "%.9f %.9f\n", shownAt, swappedAt);
        const int out = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out >= 0) {
            const ssize_t written = n > 0 ? ::write(out, line, static_cast<size_t>(n)) : 0;
            static_cast<void>(written);
            ::close(out);
        }
    }
    ::_exit(0);
}
