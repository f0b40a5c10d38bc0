/*
 * Implements the counting parts declared in gpu_property.h. Each managed storage takes a serial
 * number from a process-wide atomic counter and lowers its reference count without going below
 * zero. BindableProperty keeps a bind count and unit per storage, under that storage's mutex, so
 * every handle copy sharing the storage sees one count. bind and unbind reach the subclass hooks
 * only on the first bind and the last unbind. printableTypeName supplies the readable class name
 * that storage handles print.
 */
#include "gpu/gpu_property.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace {

// Shared by storages of every type; fetch_add keeps serials distinct across threads.
std::atomic<int32_t> storageSerialCounter{0};

}  // namespace

// fetch_add returns the value before the increment, so the first storage gets serial 1 and the
// second gets 2.
pylonManagedStorage::pylonManagedStorage() : serialId(storageSerialCounter.fetch_add(1) + 1) {}

uint32_t pylonManagedStorage::release() {
    uint32_t count = refCount.load();
    // Compare-exchange loop: on failure count is reloaded with the current value and retried, so a
    // concurrent addRef or release is not lost; at 0 the loop stops without storing anything.
    while (count != 0 && !refCount.compare_exchange_weak(count, count - 1)) {
    }
    // Reports the value after this thread's own decrement, e.g. 1 becomes 0, which the handle
    // takes as its last reference.
    return count == 0 ? 0 : count - 1;
}

namespace pylon {

std::string printableTypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the unique_ptr frees it with std::free;
    // on failure status is nonzero and the mangled name is returned instead.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

ErrorValue BindableProperty::bind(int32_t unit) {
    BindableStorage& state = *getStorage();
    std::lock_guard<std::mutex> lock(state.bindMutex);
    ErrorValue result;
    // Only the first bind reaches doBind; the count and unit are recorded before the call.
    if (state.bindCount == 0) {
        state.bindCount = 1;
        state.boundUnit = unit;
        try {
            result = doBind(unit);
        } catch (const ErrorValue& thrown) {
            result = thrown;
        }
    } else if (unit != state.boundUnit) {
        // Example: bound on unit 0, bind(1) returns this error and leaves the count as it was.
        result.set("Property is already bound on unit %d (!= %d).", state.boundUnit, unit);
    } else {
        ++state.bindCount;
    }
    result.append("Error binding texture.");
    return result;
}

ErrorValue BindableProperty::unbind() {
    BindableStorage& state = *getStorage();
    std::lock_guard<std::mutex> lock(state.bindMutex);
    // Nested unbinds only lower the count; doUnbind runs when the count is 1 or lower, on the unit
    // stored by the first bind.
    if (state.bindCount >= 2) {
        --state.bindCount;
        return ErrorValue();
    }
    ErrorValue result;
    try {
        result = doUnbind(state.boundUnit);
    } catch (const ErrorValue& thrown) {
        result = thrown;
    }
    // On failure the count and unit are kept, so the object still counts as bound and unbind can
    // be called again.
    if (result.isError)
        return result.append("Error unbinding texture.");
    state.bindCount = 0;
    state.boundUnit = 0;
    return result;
}

uint32_t BindableProperty::getBindCount() const {
    // const_cast because locking the mutex modifies it, even in a const getter.
    auto& state = const_cast<BindableStorage&>(*getStorage());
    std::lock_guard<std::mutex> lock(state.bindMutex);
    return state.bindCount;
}

int32_t BindableProperty::getBoundUnit() const {
    auto& state = const_cast<BindableStorage&>(*getStorage());
    std::lock_guard<std::mutex> lock(state.bindMutex);
    return state.boundUnit;
}

}  // namespace pylon
