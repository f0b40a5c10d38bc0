/*
 * Serves LUT file reads for the three served element types from a per-type list, most recently
 * used first, guarded by one mutex. copyLutData searches the list by name and moves a hit to the
 * front. On a miss it reads the file into a new entry placed at the front. It then copies the
 * front entry into the caller's LUT. Any failure is thrown as an ErrorValue inside, logged once,
 * and ends with a zeroed target and false.
 */
#include "lut/kl_lut_cache.h"

#include "foundation/logger.h"
#include "lut/lut_limits.h"

namespace {

void lutLogDebug(const std::string& text) {
    if (BasicLogger* logger = BasicLogger::instance()) logger->debug("%s", text.c_str());
}

}  // namespace

template <typename T>
KLlutCache<T>& KLlutCache<T>::instance() {
    static KLlutCache<T> cache;
    return cache;
}

template <typename T>
void KLlutCache<T>::dump() {
    std::lock_guard<std::mutex> guard(lock_);
    // dumpLocked expects the caller to hold lock_; copyLutData calls it under its own guard, since
    // std::mutex cannot be locked twice.
    dumpLocked();
}

template <typename T>
void KLlutCache<T>::dumpLocked() {
    lutLogDebug("KLlutCache<T>::dump: Contents of lut cache:");
    for (const auto& entry : entries_)
        lutLogDebug(formatString("KLlutCache<T>::dump:   %ld %ld '%s'", long(entry->lut->channels()),
                              long(entry->lut->entries()), entry->name.c_str()));
}

template <typename T>
bool KLlutCache<T>::copyLutData(KLlut<T>& target, const std::string& name, bool adjust) {
    std::lock_guard<std::mutex> guard(lock_);
    // Shape is taken first: a miss reads into a LUT of this shape, and the non-adjusting path
    // checks the cached LUT against it.
    const unsigned channels = target.channels();
    const unsigned entries = target.entries();
    dumpLocked();
    try {
        auto hit = entries_.begin();
        while (hit != entries_.end() && (*hit)->name != name) ++hit;
        if (hit != entries_.end()) {
            lutLogDebug(formatString("KLlutCache<T>::dump: Lut '%s' cache hit.", name.c_str()));
            // splice relinks the node without copying, so on both paths front() is the requested
            // LUT.
            entries_.splice(entries_.begin(), entries_, hit);
        } else {
            lutLogDebug(formatString("KLlutCache<T>::dump: Lut '%s' cache miss.", name.c_str()));
            // The oldest entry is dropped before the read, so a failed read still costs one entry.
            if (entries_.size() >= lut_limits::kLutCacheCapacity) entries_.pop_back();
            auto entry = std::make_unique<KLlutCacheEntry<T>>();
            entry->lut = std::make_unique<KLlut<T>>(static_cast<int>(channels), static_cast<int>(entries));
            bool read = false;
            try {
                read = !entry->lut->readFile(name, LUT_FILE_AUTO, LUT_CACHE_OFF, false).isError;
            } catch (const ErrorValue&) {
                read = false;
            }
            // Throwing before push_front keeps a failed name out of the cache.
            if (!read) throw ErrorValue("Error reading lut %s.", name.c_str());
            entry->name = name;
            entries_.push_front(std::move(entry));
        }

        const KLlut<T>& cached = *entries_.front()->lut;
        ErrorValue copied;
        if (adjust) {
            copied = target.copyAndResize(cached);
        } else {
            if (cached.entries() != entries)
                throw ErrorValue("Expected %d entries, but has %d.", int(entries), int(cached.entries()));
            if (cached.channels() != channels) throw ErrorValue("Incorrect number of channels.");
            copied = target.copy(cached);
        }
        if (copied.isError) throw ErrorValue("Cannot copy lut data: %s.", copied.message.c_str());
        return true;
    } catch (const ErrorValue& e) {
        if (BasicLogger* logger = BasicLogger::instance())
            logger->error("KLlutCache<T>::copyLutData: Error reading lut '%s': %s.", name.c_str(), e.message.c_str());
        // clear() zeroes values and empties the name but keeps target's shape.
        target.clear();
        return false;
    }
}

template class KLlutCache<unsigned short>;
template class KLlutCache<unsigned long>;
template class KLlutCache<float>;
