/*
 * Queries file size and modification time with stat calls, tests for a remaining byte by reading
 * and seeking back, and tracks per-name copy numbers for new file names. A process-wide atomic
 * counts every try made by any CopyNumbers search, while each CopyNumbers object keeps, per name,
 * only the last copy number it handed out.
 */
#include "foundation/file_utils.h"

#include "platform/system_error.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

ErrorValue getFileSize(FILE* file, uint64_t* size) {
    if (size == nullptr) return {};
    if (file == nullptr) {
        *size = 0;
        return {};
    }
    struct stat st {};
    if (fstat(fileno(file), &st) != 0) return ErrorValue("failed to get file size. errno is %d", errno);
    // A negative size from fstat is reported as a failure.
    if (st.st_size < 0) return ErrorValue("failed to get file size. errno is %d", errno);
    *size = static_cast<uint64_t>(st.st_size);
    return {};
}

ErrorValue getFileSize(const std::string& path, uint64_t* size) {
    if (size == nullptr) return {};
    *size = 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return ErrorValue("failed to get size of file '%s': cannot open file", path.c_str());
    // The stream is closed whether or not the size query succeeded; the result is returned
    // afterwards.
    ErrorValue result = getFileSize(file, size);
    std::fclose(file);
    return result;
}

ErrorValue fileChangedSince(const char* path, int64_t modificationTime, bool* changed) {
    if (changed != nullptr) *changed = false;
    if (path == nullptr || changed == nullptr) return {};
    struct stat st {};
    // The error text is taken from the system right after stat fails, before other calls can
    // change errno.
    if (stat(path, &st) != 0) return ErrorValue("%s", platform::lastSystemErrorText().c_str());
    *changed = static_cast<int64_t>(st.st_mtime) != modificationTime;
    return {};
}

bool fbytesfleft(FILE* file) {
    if (file == nullptr) throw ErrorValue("fbytesfleft() file = NULL.");
    const long position = std::ftell(file);
    if (position < 0) throw ErrorValue("fbytesfleft(): failed to get file position.");
    unsigned char byte = 0;
    // A short read is either end of file or an error; only feof tells them apart.
    const bool left = std::fread(&byte, 1, 1, file) == 1;
    if (!left && !std::feof(file)) throw ErrorValue("fbytesfleft(): read error, but not EOF.");
    if (std::fseek(file, position, SEEK_SET) != 0)
        throw ErrorValue("fbytesfleft(): failed to reposition file pointer.");
    // The position is compared again so a seek that reports success but lands elsewhere also
    // throws.
    if (std::ftell(file) != position)
        throw ErrorValue("fbytesfleft():  position error after repositioning file pointer.");
    return left;
}

namespace foundation {

namespace {

std::atomic<uint64_t> triesInProcess{0};

}  // namespace

uint64_t CopyNumbers::triesMade() { return triesInProcess.load(std::memory_order_relaxed); }

std::optional<uint64_t> CopyNumbers::firstFree(const std::string& name, uint64_t maxCopy,
                                               const std::function<NameTry(uint64_t number)>& tryNumber) {
    const auto last = last_.find(name);
    // Example: the first search of "a" tries 0 (taken) then 1 (free) and stores 1; the next search
    // starts at 1 (taken) and returns 2, storing 2.
    for (uint64_t n = last == last_.end() ? 0 : last->second; n <= maxCopy; ++n) {
        // Counted before the try, so tries that fail or find the name taken are counted too.
        triesInProcess.fetch_add(1, std::memory_order_relaxed);
        const NameTry found = tryNumber(n);
        if (found == NameTry::Failed) return std::nullopt;
        if (found == NameTry::Taken) continue;
        if (last != last_.end()) {
            last->second = n;
        } else if (n > 0) {
            last_.emplace(name, n);
        }
        return n;
    }
    return std::nullopt;
}

}  // namespace foundation
