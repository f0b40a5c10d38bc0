// File helpers: size, change test and bytes left (reported through ErrorValue), and a
// name for a new file that replaces nothing.
#pragma once

#include "foundation/error_value.h"

#include <cstdint>
#include <cstdio>
#include <string>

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

// The name itself when nothing exists under it (or its status cannot be read); otherwise
// the first "<directory>/<stem> copy (N)<extension>", N = 1, 2, ..., under which nothing
// exists. A relative directory gets "/." appended; an empty one becomes ".".
std::string uniqueFileName(const std::string& name);
