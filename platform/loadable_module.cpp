/*
 * Loads a shared object on first use under a mutex and caches the outcome. The first table() call
 * opens path_, looks up symbol_ and stores either the table pointer or an error text, and later
 * calls return the cached result without trying again. setPathForTesting clears the cache, so the
 * next table() loads from the new path.
 */
#include "platform/loadable_module.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

LoadableModule::LoadableModule(std::string path, std::string description, std::string symbol)
    : builtPath_(std::move(path)), description_(std::move(description)), symbol_(std::move(symbol)), path_(builtPath_) {}

const void* LoadableModule::table() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // tried_ is set before the load, so a failed load is not retried.
    if (tried_) return table_;
    tried_ = true;
    const std::string failure = "Cannot load " + description_ + " (" + path_ + "): ";
    void* handle = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error_ = failure + (reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }
    const void* table = ::dlsym(handle, symbol_.c_str());
    if (table == nullptr) {
        error_ = failure + "it holds no " + symbol_;
        ::dlclose(handle);
        return nullptr;
    }
    // Kept loaded for the rest of the process: what it hands out may outlive any caller.
    table_ = table;
    return table_;
}

std::string LoadableModule::error() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void LoadableModule::setPathForTesting(const std::string& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    path_ = path.empty() ? builtPath_ : path;
    tried_ = false;
    table_ = nullptr;
    error_.clear();
}

}  // namespace platform
