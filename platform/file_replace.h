// Replacing a file's whole content safely: the text goes to a temporary file in the same
// folder, is flushed to the disk and renamed over the file, so that the file is either the
// old one or the whole new one. Only a regular file is replaced, or a new one made where
// there is none: a folder, device, FIFO or socket at the path (or where its link points), and
// a link whose target does not exist, are refused and stay as they are. A file that is a
// symbolic link keeps the link: its target is replaced. An existing file keeps its permission
// bits; a new one gets 0666 under the umask. A file that the process may not write (its
// permission bits, for the effective user) is refused as a failed write, though the rename
// would only need the folder's permission. Nothing at the path is ever opened, so a FIFO or a
// device never makes the call wait. A failure removes the temporary file and leaves the old
// file as it was. Serves every file the GUI writes for the user: the settings file, the
// selection files, the GUI test files, test reports, screenshots and the log export.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Returns "" on success, else the reason of the failure: the system's ("Permission denied"
// for a file the process may not write), "not a regular file" or "a link to a file that
// does not exist".
std::string replaceFileText(const std::string& path, const std::string& text);
// The same for any bytes (a PNG file).
std::string replaceFileBytes(const std::string& path, const void* bytes, std::size_t size);

}  // namespace platform
