// What every GPU object is built from: the owning Gpu (GpuProperty), the managers'
// base (pylonManager), reference-counted shared storage (pylonManagedStorage and the
// handle pylonStorageProperty<S>), and bind counting (BindableProperty with
// BindableStorage).
//
// Copying or assigning a handle shares its storage; the handle that drops the last
// reference deletes the storage, whose destructor deletes the GL objects. The decrement
// and the test for zero are one atomic step, so two threads dropping the last two
// references delete the storage exactly once.
#pragma once

#include "foundation/error_value.h"

#include <atomic>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <typeinfo>

namespace pylon {

class Gpu;

class GpuProperty {
public:
    explicit GpuProperty(Gpu* gpu) : gpu(gpu) {}
    GpuProperty(const GpuProperty&) = default;
    GpuProperty& operator=(const GpuProperty&) = default;
    virtual ~GpuProperty() = default;

    Gpu* getGpu() const { return gpu; }

protected:
    Gpu* gpu;
};

// The printable (demangled) name of a type as run-time type information gives it.
std::string printableTypeName(const std::type_info& type);

}  // namespace pylon

class pylonManager : public pylon::GpuProperty {
public:
    explicit pylonManager(pylon::Gpu* gpu) : pylon::GpuProperty(gpu) {}
    ~pylonManager() override = default;
};

class pylonManagedStorage {
public:
    pylonManagedStorage();
    pylonManagedStorage(const pylonManagedStorage&) = delete;
    pylonManagedStorage& operator=(const pylonManagedStorage&) = delete;
    virtual ~pylonManagedStorage() = default;

    uint32_t getRefCount() const { return refCount.load(); }
    void addRef() { refCount.fetch_add(1); }
    // Lowers the count by one (never below 0) and returns the count left; never deletes.
    uint32_t release();
    int32_t getSerialId() const { return serialId; }

private:
    std::atomic<uint32_t> refCount{0};
    int32_t serialId;
};

template <class S>
class pylonStorageProperty {
public:
    // Takes a reference to a new storage.
    explicit pylonStorageProperty(S* newStorage) { setStorage(newStorage); }
    pylonStorageProperty(const pylonStorageProperty& other)
        : storage(other.storage), storageName(other.storageName) {
        storage->addRef();
    }
    pylonStorageProperty& operator=(const pylonStorageProperty& other) {
        if (this == &other)
            return *this;
        dropStorage(true);
        storage = other.storage;
        storageName = other.storageName;
        storage->addRef();
        return *this;
    }
    virtual ~pylonStorageProperty() { dropStorage(true); }

    // One line on standard output: storage class name, the text and the reference count.
    virtual void describe(const char* text) const {
        std::printf("%s - %s [ref count %u]\n", storageName.c_str(), text ? text : "",
                    static_cast<unsigned>(storage ? storage->getRefCount() : 0));
    }

    S* getStorage() { return storage; }
    const S* getStorage() const { return storage; }

    // Drops the current storage (deleting it, without the signal, when this was its last
    // reference) and takes a reference to the given one.
    void setStorage(S* newStorage) {
        storageName = pylon::printableTypeName(typeid(S));
        dropStorage(false);
        storage = newStorage;
        storage->addRef();
    }

    // Emitted just before this handle deletes the storage it held the last reference to.
    boost::signals2::signal<void()> beforeStorageDelete;

protected:
    S* storage = nullptr;
    std::string storageName;

private:
    void dropStorage(bool emitSignal) {
        if (storage == nullptr)
            return;
        if (storage->release() == 0) {
            if (emitSignal) {
                // A throwing observer must not keep the storage (and its GL objects) alive
                // or escape a destructor.
                try {
                    beforeStorageDelete();
                } catch (...) {
                }
            }
            delete storage;
        }
        storage = nullptr;
    }
};

namespace pylon {

class BindableStorage : public pylonManagedStorage {
public:
    BindableStorage() = default;
    ~BindableStorage() override = default;

    std::mutex bindMutex;
    uint32_t bindCount = 0;
    int32_t boundUnit = 0;
};

// Bind counting shared by every copy of one object: nested binds on one unit reach OpenGL
// once; a bind on another unit while bound is refused.
class BindableProperty : public pylonStorageProperty<BindableStorage> {
public:
    BindableProperty() : pylonStorageProperty<BindableStorage>(new BindableStorage) {}
    BindableProperty(const BindableProperty&) = default;
    BindableProperty& operator=(const BindableProperty&) = default;
    ~BindableProperty() override = default;

    ErrorValue bind(int32_t unit);
    ErrorValue unbind();

    uint32_t getBindCount() const;
    int32_t getBoundUnit() const;

protected:
    // Make the object current in OpenGL, and undo it. Called with the bind lock held: they
    // must not bind or unbind the same object.
    virtual ErrorValue doBind(int32_t unit) = 0;
    virtual ErrorValue doUnbind(int32_t unit) = 0;
};

}  // namespace pylon
