/*
 * Provides scratch directories and whole-file helpers for tests, throwing std::runtime_error on
 * failure except when listing a folder or removing a directory. TempDir creates a uniquely named
 * directory with mkdtemp and deletes the whole tree in its destructor. RunFolders creates its two
 * subfolders inside one such directory. openFile and openMemory wrap C streams in FileHandle.
 */
#include "testing/temp_dir.h"

#include "platform/system_error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fixtures {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, which is
    // why the string's own buffer is passed.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ferrule-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory: " + platform::lastSystemErrorText());
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

RunFolders::RunFolders() {
    // in and out are already set from dir when this body runs, because members are initialised in
    // declaration order: dir, in, out.
    std::filesystem::create_directory(in);
    std::filesystem::create_directory(out);
}

std::vector<std::string> sortedFileNames(const std::string& folder) {
    std::vector<std::string> names;
    // Passing error makes a missing or unlistable folder give an empty list instead of throwing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check also catches errors that only appear when buffered bytes are
    // flushed.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

FileHandle openFile(const std::string& path, const char* mode) {
    FileHandle file(std::fopen(path.c_str(), mode));
    if (!file) throw std::runtime_error("cannot open " + path + ": " + platform::lastSystemErrorText());
    return file;
}

FileHandle openMemory(std::span<const uint8_t> bytes) {
    // fmemopen needs a non-null buffer even for no bytes; it reads nothing from it then.
    static uint8_t none = 0;
    // fmemopen takes a non-const pointer, hence the cast; the "rb" mode keeps the stream from
    // writing through it.
    uint8_t* data = bytes.empty() ? &none : const_cast<uint8_t*>(bytes.data());
    FileHandle file(fmemopen(data, bytes.size(), "rb"));
    if (!file) throw std::runtime_error("cannot open a memory stream: " + platform::lastSystemErrorText());
    return file;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    // The extra parentheses stop this from being read as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a bad stream counts as a read failure here.
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

}  // namespace fixtures
