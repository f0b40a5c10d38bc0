// The context manager's per-paint call: useContext for a context already bound to the
// calling thread. Needs a display (run under xvfb-run).
#include "gpu/gpu.h"
#include "platform/gui/gl_window.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Built once, on the first call. A failure at any step returns nullptr, which every later call
// gets too, with no retry. The window, device and Gpu are not freed here, so the manager stays
// usable for the whole process.
pylon::ContextManagerBase* mainContextManager() {
    static pylon::ContextManagerBase* manager = [] () -> pylon::ContextManagerBase* {
        std::string error;
        if (!platform::gui::startVideo(error))
            return nullptr;
        void* window = platform::gui::createHiddenGlWindow("bench", 64, 64, false, error);
        if (window == nullptr)
            return nullptr;
        auto* device = new pylon::OpenGlDeviceContext;
        device->setDeviceHandle(window);
        auto* gpu = new pylon::Gpu;
        if (gpu->create(*device).isError)
            return nullptr;
        return gpu->getContextManager(1);
    }();
    return manager;
}

void BM_UseContextOnOwnerThread(benchmark::State& state) {
    pylon::ContextManagerBase* manager = mainContextManager();
    if (manager == nullptr) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    // The address of a local int gives a key that no other context uses for as long as this call
    // lasts.
    int window = 0;
    const pylon::ContextKey key = pylon::contextKey(&window);
    // The context is requested and made current before the loop, so every timed useContext call
    // takes the already-bound path.
    if (manager->requestContext(key).isError || manager->useContext(key).isError) {
        state.SkipWithError("cannot make a context");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(manager->useContext(key));
    // The context is released once, after the timed loop.
    manager->releaseContext(key);
}
BENCHMARK(BM_UseContextOnOwnerThread);

}  // namespace
