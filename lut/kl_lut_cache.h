// KLlutCache<T>: a process-wide cache of LUTs read from files, one per element type for
// unsigned short, unsigned long and float. Keyed by the file name exactly as given; holds at
// most 16 LUTs, most recently used first, and drops the least recently used one when a
// seventeenth is needed. Callers always receive a copy. There is no invalidation: a changed
// file is served from memory while its entry lives.
//
// KLlut<T>::readFile with LUT_CACHE_ON comes here when the type's cache switch is on.
#pragma once

#include "lut/kl_lut.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

template <typename T>
struct KLlutCacheServes : std::false_type {};
template <>
struct KLlutCacheServes<unsigned short> : std::true_type {};
template <>
struct KLlutCacheServes<unsigned long> : std::true_type {};
template <>
struct KLlutCacheServes<float> : std::true_type {};

// One cached LUT and the name it was requested under.
template <typename T>
struct KLlutCacheEntry {
    std::unique_ptr<KLlut<T>> lut;
    std::string name;
};

template <typename T>
class KLlutCache {
public:
    static constexpr bool kServed = KLlutCacheServes<T>::value;

    // The cache of this element type (only for the served types).
    static KLlutCache<T>& instance();

    // Fills target from the cache, reading the file (type 3, cache off, no adjusting) into a
    // LUT of target's shape on a miss. With adjust target takes the cached LUT's shape;
    // without it the shapes must agree. False (logged, target zeroed and its name emptied)
    // when the file cannot be read or the shapes differ; a failed read is not cached.
    bool copyLutData(KLlut<T>& target, const std::string& name, bool adjust);

    // Logs the contents at debug level.
    void dump();

private:
    KLlutCache() = default;
    void dumpLocked();

    std::mutex lock_;
    std::list<std::unique_ptr<KLlutCacheEntry<T>>> entries_;
};

extern template class KLlutCache<unsigned short>;
extern template class KLlutCache<unsigned long>;
extern template class KLlutCache<float>;
