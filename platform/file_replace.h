// Replacing a file's whole content safely: the text goes to a temporary file in the same
// folder, is flushed to the disk and renamed over the file, so that the file is either the
// old one or the whole new one. Only a regular file is replaced, or a new one made where
// there is none: a folder, device, FIFO or socket at the path (or where its link points), and
// a link whose target does not exist, are refused and stay as they are. A file that is a
// symbolic link keeps the link: its target is replaced. An existing file keeps its permission
// bits; a new one gets 0666 under the umask. A failure removes the temporary file and leaves
// the old file as it was. Serves the settings file, the selection files and the GUI test
// files.
#pragma once

#include <string>

namespace platform {

// Returns "" on success, else the reason of the failure: the system's, "not a regular file"
// or "a link to a file that does not exist".
std::string replaceFileText(const std::string& path, const std::string& text);

}  // namespace platform
