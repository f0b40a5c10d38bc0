// FileHandle: the one owner of a C stream. It closes the stream when it goes out of scope;
// a writer that must know whether the close succeeded releases it and closes it itself
// (see CrLfTextFile).
//
//   foundation::FileHandle file(std::fopen(path.c_str(), "rb"));
//   if (!file) return error(...);
//   std::fread(buffer, 1, size, file.get());
#pragma once

#include <cstdio>
#include <memory>

namespace foundation {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace foundation
