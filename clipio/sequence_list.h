// Discovery of the numbered frame sequences below a directory.
//
// getSequenceList walks a directory tree (following links, skipping folders whose names
// begin with '.', entering no directory twice, so link cycles end), keeps each directory's
// files whose extension is in a list, puts them in natural order, cuts that order into runs
// of consecutively numbered files with one base and extension, and appends a description of
// every acceptable run. A directory's sequences are appended when its first regular file is
// met in the listing, so sub-folders listed before that file contribute theirs first.
//
// Each run is logged ("Retrieved sequence %d/%d ...") and each rejected run is logged as an
// error through the process-wide logger. Each directory entry visited is a thread
// interruption point; an interruption leaves the walk with the sequences appended so far.
#pragma once

#include <boost/filesystem/path.hpp>
#include <memory>
#include <string>
#include <vector>

#include "clipio/image_browser_output.h"
#include "foundation/error_value.h"

// An entry below the directory that the walk could not read: its path and the system's
// reason (a link loop, a link or a sub-folder without access).
struct SkippedEntry {
    std::string path;
    std::string reason;
};
// The reason given for a FIFO, device or socket named like a clip or frame: such an entry is
// skipped, never opened.
inline constexpr const char* kNotRegularFileReason = "not a regular file";

// The folder listings of discoveries below one tree. Given to several getSequenceList calls
// (one per extension, say), it lets each folder be read from the file system once: every
// later call walks the kept listing (names, types, statuses and the reason a folder could not
// be read) and gives the same sequences, logs and skipped entries as a walk of its own, as
// long as the tree does not change in between. The listings live as long as the object.
class FolderListings {
public:
    FolderListings();
    ~FolderListings();
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;

    struct Store;
    Store& store() { return *store_; }

private:
    std::unique_ptr<Store> store_;
};

// Appends the sequences found below directory to sequences (never clearing it). Extensions
// are matched exactly against the file names' extensions after the list is lower-cased,
// trimmed and given leading dots; an empty list takes every file. An empty directory text
// succeeds at once. A failure ends the walk of that directory and is returned with the
// context "getSequenceList(<directory>) failed". An entry below it whose status cannot be
// read and a sub-directory that cannot be listed are skipped, the walk going on, and
// appended to `skipped` when it is given. Folders already in `listings` (when given) are not
// read again; the folders read are added to it.
ErrorValue getSequenceList(const boost::filesystem::path& directory, std::vector<ImageBrowserOutput>& sequences,
                           std::vector<std::string> extensions, std::vector<SkippedEntry>* skipped = nullptr,
                           FolderListings* listings = nullptr);
// The same for one extension; an empty text takes every file.
ErrorValue getSequenceList(const boost::filesystem::path& directory, std::vector<ImageBrowserOutput>& sequences,
                           const std::string& extension, std::vector<SkippedEntry>* skipped = nullptr,
                           FolderListings* listings = nullptr);

// The description of one group of paths in natural order: directory, base, number width and
// extension of the first path, first and last numbers of the first and last path, step 1.
// Inconsistent groups are logged and give a value that is not valid.
ImageBrowserOutput getImageBrowserOutput(const std::vector<std::string>& files);

// A frame path split into its parent directory, its stem less the stem's trailing digits
// (base), those digits (number, maybe empty) and its extension with the dot.
struct SequencePathParts {
    std::string directory;
    std::string base;
    std::string number;
    std::string extension;
};
SequencePathParts splitSequencePath(const std::string& path);

// Cuts paths in natural order into groups of neighbours with one base and extension whose
// numbers rise by exactly one; logs each group.
std::vector<std::vector<std::string>> groupSequenceFiles(const std::vector<std::string>& files);
