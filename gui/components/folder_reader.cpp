/*
 * Reads folders through POSIX calls and probes MXF clips for their picture essence type. Each
 * probe silences the MXF library's log on the calling thread for its duration and turns any
 * std::exception or ErrorValue into 0.
 */
#include "gui/components/folder_reader.h"

#include "clipio/container/mxf_container.h"
#include "extraction/metadata_extractor.h"
#include "mxf/kelm_mxf_util.h"
#include "mxf/lib/kelmmxf.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <memory>

namespace GuiComponents {

// Keeps what kelmmxf_quiet_thread returns, so the destructor can hand that earlier setting back.
QuietMxfProbe::QuietMxfProbe() : was_(kelmmxf_quiet_thread(true)) {}

QuietMxfProbe::~QuietMxfProbe() { kelmmxf_quiet_thread(was_); }

bool PosixFolderReader::folder(const std::string& path, FolderId& id) {
    struct stat status {};
    // stat follows links, so a link to a folder yields the target's device and inode; on failure
    // id is left untouched.
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    id = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return true;
}

bool PosixFolderReader::list(const std::string& path, std::vector<FolderEntry>& entries,
                             const std::function<bool()>& keepGoing) {
    // O_DIRECTORY makes the open fail on anything but a folder; the descriptor also anchors the
    // fstatat calls below.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    DIR* dir = ::fdopendir(descriptor);
    // fdopendir did not take the descriptor, so it is closed here by hand.
    if (dir == nullptr) {
        ::close(descriptor);
        return false;
    }
    // A false keepGoing still returns true with the entries read so far.
    while (keepGoing()) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const char* name = entry->d_name;
        // Skips ".", ".." and every other name that starts with a dot.
        if (name[0] == '\0' || name[0] == '.') continue;
        FolderEntry::Kind kind;
        if (entry->d_type == DT_DIR) {
            kind = FolderEntry::Kind::Folder;
        } else if (entry->d_type == DT_REG) {
            kind = FolderEntry::Kind::File;
        } else {
            // A link, or a file system that does not report types: the status after links.
            struct stat status {};
            // Flags 0 follow links, so a dangling link fails here and is skipped.
            if (::fstatat(descriptor, name, &status, 0) != 0) continue;
            if (S_ISDIR(status.st_mode))
                kind = FolderEntry::Kind::Folder;
            else if (S_ISREG(status.st_mode))
                kind = FolderEntry::Kind::File;
            else
                continue;
        }
        entries.push_back({name, kind});
    }
    ::closedir(dir);
    return true;
}

int32_t PosixFolderReader::containerEssence(const std::string& path) {
    QuietMxfProbe quiet;
    try {
        KelmFileIO::MxfContainer container(path, nullptr);
        return container.essenceType();
    } catch (const std::exception&) {
        return 0;
    } catch (const ErrorValue&) {
        return 0;
    }
}

int32_t PosixFolderReader::clipEssence(const std::string& path) {
    QuietMxfProbe quiet;
    try {
        MetaDataExtractor owner;
        KelmMxfUtil clip(path, &owner);
        return clip.pictureEssenceType;
    } catch (const std::exception&) {
        return 0;
    } catch (const ErrorValue&) {
        return 0;
    }
}

}  // namespace GuiComponents
