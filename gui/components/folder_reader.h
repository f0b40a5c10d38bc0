// What the file browsers' scanner reads from the file system, behind an interface so that
// tests can put in a folder that fails, blocks or vanishes.
//
// Every call may block for as long as the file system makes it (a slow or vanished network
// mount); the scanner makes them on its own thread only. None throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace GuiComponents {

struct FolderEntry {
    enum class Kind { Folder, File };
    std::string name;
    Kind kind = Kind::File;
};

// A folder's identity, for finding loops of links.
struct FolderId {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator<(const FolderId& a, const FolderId& b) {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    }
};

class FolderReader {
public:
    virtual ~FolderReader() = default;

    // The folder's identity; false when its status cannot be read or it is not a folder.
    virtual bool folder(const std::string& path, FolderId& id) = 0;
    // Appends the folder's entries, their names as they are, of any kind but folders and
    // files (after links) skipped; so are entries whose status cannot be read (a dangling
    // link). keepGoing is asked before each entry: false ends the listing with what was
    // read. False when the folder cannot be read.
    virtual bool list(const std::string& path, std::vector<FolderEntry>& entries,
                      const std::function<bool()>& keepGoing) = 0;
    // The picture essence type an MXF clip's container reports (1 camera raw, 2 MPEG, 4
    // ProRes); 0 when it does not open.
    virtual int32_t containerEssence(const std::string& path) = 0;
    // The picture essence type the camera-raw MXF reader reports; 0 when it refuses the clip.
    virtual int32_t clipEssence(const std::string& path) = 0;
};

// While it lives, the calling thread is quiet in the MXF library's log: both MXF readers set
// the library's log level when they open a clip, and a probe on a worker thread says nothing
// and leaves the process's level and callback as another thread's run set them (a verbose
// extraction keeps its MXF lines).
class QuietMxfProbe {
public:
    QuietMxfProbe();
    ~QuietMxfProbe();
    QuietMxfProbe(const QuietMxfProbe&) = delete;
    QuietMxfProbe& operator=(const QuietMxfProbe&) = delete;

private:
    bool was_;
};

// The machine's file system: opendir/readdir and stat, the MXF readers on the clip. A probe
// logs nothing and leaves the MXF library's process-wide log level and callback as they are,
// also while it runs (another thread may be logging).
class PosixFolderReader : public FolderReader {
public:
    bool folder(const std::string& path, FolderId& id) override;
    bool list(const std::string& path, std::vector<FolderEntry>& entries,
              const std::function<bool()>& keepGoing) override;
    int32_t containerEssence(const std::string& path) override;
    int32_t clipEssence(const std::string& path) override;
};

}  // namespace GuiComponents
