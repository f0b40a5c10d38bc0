#include "lut/baker_module.h"

#include <dlfcn.h>

#include <mutex>

namespace {

struct Loaded {
    std::mutex mutex;
    bool tried = false;
    const BakerModule* module = nullptr;
    std::string error;
    std::string path = FERRULE_BAKER_MODULE_PATH;
};

Loaded& loaded() {
    static Loaded state;
    return state;
}

}  // namespace

const BakerModule* bakerModule() {
    Loaded& state = loaded();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.tried) return state.module;
    state.tried = true;
    void* handle = ::dlopen(state.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        state.error = "Cannot load the LUT baker (" + state.path + "): " + (reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }
    const auto entry = reinterpret_cast<BakerModuleEntry>(::dlsym(handle, kBakerModuleEntry));
    const BakerModule* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr) {
        state.error = "Cannot load the LUT baker (" + state.path + "): it holds no " + kBakerModuleEntry;
        ::dlclose(handle);
        return nullptr;
    }
    // Kept loaded for the rest of the process: the library keeps state between calls.
    state.module = module;
    return module;
}

const std::string& bakerModuleError() {
    Loaded& state = loaded();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.error;
}

void setBakerModulePathForTesting(const std::string& path) {
    Loaded& state = loaded();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.path = path.empty() ? FERRULE_BAKER_MODULE_PATH : path;
    state.tried = false;
    state.module = nullptr;
    state.error.clear();
}
