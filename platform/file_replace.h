// Replacing a file's whole content safely: the text goes to a temporary file with a short
// hidden name of its own in the same folder (".ferrule-XXXXXX.tmp", so that a name as long
// as the system allows can still be saved), is flushed to the disk and renamed over the
// file, and the folder is flushed after the rename: the file is either the old one or the
// whole new one, also after a crash. Only a regular file is replaced, or a new one made
// where there is none: a folder, device, FIFO or socket at the path (or where its link
// points), and a link whose target does not exist, are refused and stay as they are. A file
// that is a symbolic link keeps the link: its target is replaced. An existing file keeps its
// permission bits; a new one gets 0666 under the umask. A file that the process may not
// write (its permission bits, for the effective user) is refused as a failed write, though
// the rename would only need the folder's permission. Nothing at the path is ever opened, so
// a FIFO or a device never makes the call wait. A failure removes the temporary file and
// leaves the old file as it was, except a failed flush of the folder after the rename: that
// is reported, though the file is the new one. Serves every file the GUI writes for the user:
// the settings file, the selection files, the GUI test files, test reports, screenshots and
// the log export.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Returns "" on success, else the reason of the failure: the system's ("Permission denied"
// for a file the process may not write or a folder on the way it may not search, "Too many
// levels of symbolic links" for a link loop), "not a regular file" or "a link to a file
// that does not exist".
std::string replaceFileText(const std::string& path, const std::string& text);
// The same for any bytes (a PNG file).
std::string replaceFileBytes(const std::string& path, const void* bytes, std::size_t size);

}  // namespace platform
