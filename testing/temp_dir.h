// TempDir: a fresh directory for one test, removed with everything in it on destruction.
//
//   fixtures::TempDir dir;
//   std::string path = dir.file("frame.krf");      // a path inside it; nothing is created
//   fixtures::writeFile(path, bytes);
#pragma once

#include "foundation/file_handle.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fixtures {

class TempDir {
public:
    // Creates "ferrule-XXXXXX" under $TMPDIR (or /tmp); throws std::runtime_error on failure.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A path named `name` in a fresh folder of its own, so tests running at once never share a
// file; the folder goes with everything in it on destruction.
//
//   const fixtures::TempFile clip("clip.mxf");   // clip.path; nothing is created
struct TempFile {
    TempDir dir;
    std::string path;
    explicit TempFile(const std::string& name) : path(dir.file(name)) {}
};

// The names of the entries of `folder` (files and folders, not their contents), sorted; empty
// when it cannot be listed.
std::vector<std::string> sortedFileNames(const std::string& folder);

// A run's input and output folders ("in" and "out") in a fresh TempDir, both created.
struct RunFolders {
    TempDir dir;
    std::string in = dir.file("in");
    std::string out = dir.file("out");
    RunFolders();
};

using FileHandle = foundation::FileHandle;

// Opens a file with a C stream mode ("rb"); throws std::runtime_error when it cannot.
FileHandle openFile(const std::string& path, const char* mode = "rb");
// A read-only C stream over bytes that must outlive it (no file on disk). Seeking past
// the end fails on such a stream, unlike on a disk file.
FileHandle openMemory(std::span<const uint8_t> bytes);

// Writes the bytes as the whole content of the file; throws std::runtime_error on failure.
void writeFile(const std::string& path, std::span<const uint8_t> bytes);
// The whole content of the file; throws std::runtime_error when it cannot be read.
std::vector<uint8_t> readFile(const std::string& path);

}  // namespace fixtures
