// Text files that the engine writes: lines end with CR LF, written explicitly, and a file
// that could not be written completely is reported, never passed off as written.
#pragma once

#include "foundation/file_handle.h"

#include <string>
#include <string_view>

class CrLfTextFile {
public:
    CrLfTextFile() = default;
    CrLfTextFile(const CrLfTextFile&) = delete;
    CrLfTextFile& operator=(const CrLfTextFile&) = delete;
    // A file still open when the object goes is closed (and kept as it is).
    ~CrLfTextFile() = default;

    // Creates or replaces the file. False when it cannot be created; error() tells why.
    bool open(const std::string& path);
    // Writes the text as it is, then CR LF.
    void writeLine(std::string_view text);
    // Writes the text with every '\n' in it turned into CR LF, then CR LF.
    void writeLines(std::string_view text);
    // Closes the file. True when every write and the close succeeded; otherwise the file
    // is removed and error() tells why.
    bool close();
    // The errno value of the first failure, or 0.
    int error() const { return error_; }
    // "Could not write " + path + ": " + the system's text of the failure + "\n".
    std::string failureMessage() const;

private:
    void put(std::string_view bytes);

    foundation::FileHandle file_;
    std::string path_;
    int error_ = 0;
};
