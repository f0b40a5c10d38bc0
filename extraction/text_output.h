// Text files that the engine writes: lines end with CR LF, written explicitly, and a file
// that could not be written completely is reported, never passed off as written.
//
// Every file is created new (O_CREAT|O_EXCL|O_NOFOLLOW): nothing that exists under a name,
// a file, a folder or a link, is ever written through or replaced. When the name is taken,
// the file gets the first free name "<stem> copy (N)<extension>", N = 1, 2, ..., in the same
// folder, so that concurrent runs and runs into a folder that holds earlier outputs keep
// every file. Within a run the search for a name goes on from the copy number that the run
// last gave it (foundation::CopyNumbers).
#pragma once

#include "foundation/created_file.h"
#include "foundation/file_handle.h"
#include "foundation/file_utils.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CrLfTextFile {
public:
    CrLfTextFile() = default;
    CrLfTextFile(const CrLfTextFile&) = delete;
    CrLfTextFile& operator=(const CrLfTextFile&) = delete;
    // A file still open when the object goes was never finished: it is closed and removed.
    ~CrLfTextFile();

    // Creates the file under `path`, or under the first free copy name when something
    // exists there; path() tells which. False when it cannot be created; error() tells why.
    bool open(const std::string& path);
    // The same for one of a run's outputs: the copy names that `numbers` gave `path` earlier
    // in the run are not tried again.
    bool open(const std::string& path, foundation::CopyNumbers& numbers);
    // Writes the bytes as they are, without a line end (a binary file's content).
    void write(std::string_view bytes) { put(bytes); }
    // Writes the text as it is, then CR LF.
    void writeLine(std::string_view text);
    // Writes the text with every '\n' in it turned into CR LF, then CR LF.
    void writeLines(std::string_view text);
    // Closes the file. True when every write and the close succeeded; otherwise the file
    // is removed and error() tells why.
    bool close();
    // The errno value of the first failure, or 0.
    int error() const { return error_; }
    // The bytes handed to the file since it was opened (line ends included).
    uint64_t bytesWritten() const { return written_; }
    // The name the file was created under (the name asked for until open succeeds).
    const std::string& path() const { return path_; }
    // The file that open created (no file before). An owner that may remove it later keeps a
    // copy: the file is removed once, by this object or by the owner, and only while its name
    // still refers to it.
    const foundation::CreatedFile& createdFile() const { return created_; }
    // "Could not write " + path + ": " + the system's text of the failure + "\n".
    std::string failureMessage() const;

private:
    void put(std::string_view bytes);

    // The stream's buffer, larger than the default so that a long table goes out in a few
    // writes; it outlives the stream, which flushes it at the close.
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    std::unique_ptr<char[]> buffer_;
    foundation::FileHandle file_;
    foundation::CreatedFile created_;
    std::string path_;
    int error_ = 0;
    uint64_t written_ = 0;
};

// "<directory>/<stem> copy (n)<suffix>" of a file name: the name that the n-th copy of a
// file takes in the same folder. The suffix is kept whole: ".asc.cdl", ".mxf.NN.wav" and
// "_N.xmp" (N digits), else the file name's text from its last '.', else nothing.
std::string copyFileName(const std::string& name, uint64_t n);
