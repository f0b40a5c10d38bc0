// CreatedFile: a file that this process created new, known by its name and by its identity
// (device and inode, read from the descriptor it was created with), for the one removal of a
// file that must not stay (a partial output, the outputs of a clip that was stopped).
//
// remove() unlinks the name only once, and only when it still refers to that file just before
// the unlink: a file that another run writing into the same folder made under the name after
// this one was removed (or that replaced it before the removal) is left alone. The name is
// checked, then unlinked: a replacement in the instant between the two is not seen, as no
// system call unlinks a name only while it refers to a given file. Copies share one state, so that the writer that made the
// file and the owner it reported the file to remove it once between them, whichever comes
// first. Where the identity could not be read, remove() unlinks the name as it is. Not shared
// between threads.
//
//   const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
//   foundation::CreatedFile file(path, descriptor);
//   ...
//   if (!written) file.remove();
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace foundation {

class CreatedFile {
public:
    // No file: path() is empty and remove() does nothing.
    CreatedFile() = default;
    // The file just created under `path`, open on `descriptor`.
    CreatedFile(const std::string& path, int descriptor);

    // The name it was created under ("" for no file).
    const std::string& path() const;
    // Unlinks the name when this is the first removal of the file by any copy and the name still
    // refers to it; true when the file was unlinked.
    bool remove();

private:
    struct State {
        std::string path;
        uint64_t device = 0;
        uint64_t inode = 0;
        bool identified = false;  // device and inode were read
        bool removed = false;     // a copy has removed it (or found it gone)
    };
    std::shared_ptr<State> state_;
};

}  // namespace foundation
