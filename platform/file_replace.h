// Replacing a file's whole content safely: the text goes to a temporary file in the same
// folder, is flushed to the disk and renamed over the file, so that the file is either the
// old one or the whole new one. A file that is a symbolic link keeps the link: its target is
// replaced. An existing file keeps its permission bits; a new one gets 0666 under the umask.
// A failure removes the temporary file and leaves the old file as it was. Serves the settings
// file and the selection files.
#pragma once

#include <string>

namespace platform {

// Returns "" on success, else the system's reason of the failure.
std::string replaceFileText(const std::string& path, const std::string& text);

}  // namespace platform
