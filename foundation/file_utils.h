// File helpers: size, change test and bytes left (reported through ErrorValue), and the
// copy numbers that one run gave the names of its new files.
#pragma once

#include "foundation/error_value.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace foundation {

// What trying one name of a series found: free (and, for a try that creates the file, now
// the caller's), taken by something that exists, or a failure that another name will not mend.
enum class NameTry { Free, Taken, Failed };

// The copy numbers given in one run, by the name asked for. A name's series is the name
// itself (number 0) and its copy names 1, 2, 3, ...; a search that remembers starts at the
// number last given for the name in the run instead of at 0, so that the k-th output of one
// name costs two tries (the number given before, found taken, and the next), not k. Every
// number below the start was found taken or given in this run, so the names given are those
// of a search from 0 unless something under them was removed during the run; a name that appears
// during the run is found taken and passed over. Only names that needed a copy number are
// kept. Not shared between threads: one run, one object.
class CopyNumbers {
public:
    // Tries the numbers of name's series from the one last given for it (0 when none) up to
    // maxCopy, in order, with tryNumber, and returns the first that it finds free (kept as
    // the name's last number when it is a copy number). Nothing when tryNumber fails or every
    // number up to maxCopy is taken.
    std::optional<uint64_t> firstFree(const std::string& name, uint64_t maxCopy,
                                      const std::function<NameTry(uint64_t number)>& tryNumber);
    // Forgets every number: the next search of any name starts at the name itself.
    void clear() { last_.clear(); }
    // How many numbers the searches of the whole process have tried so far, all objects and
    // threads together. Where each try is one attempt to create the file (CrLfTextFile), the
    // difference of two readings is the number of create attempts between them: the engine's
    // tests check with it that a run's outputs of one name cost two attempts each.
    static uint64_t triesMade();

private:
    std::unordered_map<std::string, uint64_t> last_;
};

}  // namespace foundation

// The size of an open file (fstat of its descriptor). Success at once when size is null; a
// null file gives size 0. Fails with "failed to get file size. errno is %d".
ErrorValue getFileSize(FILE* file, uint64_t* size);

// The size of the file at path; *size is 0 until it is known. Fails with
// "failed to get size of file '%s': cannot open file" when the file cannot be opened.
ErrorValue getFileSize(const std::string& path, uint64_t* size);

// *changed = the modification time of path (seconds since 1970) differs from
// modificationTime; false first. A null path (or a null changed) gives success; a failed
// stat gives the system's error text.
ErrorValue fileChangedSince(const char* path, int64_t modificationTime, bool* changed);

// True when at least one more byte can be read from file; the position is unchanged.
// Throws ErrorValue for a null file, an unknown position, a read error or a failed seek back.
bool fbytesfleft(FILE* file);
