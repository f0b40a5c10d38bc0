// Signal set-up of the two programs, called first thing by their main functions (never by
// library code).
#pragma once

namespace platform {

// A write past the process's file-size limit (`ulimit -f`) raises SIGXFSZ, whose default
// action ends the process at once and leaves the file being written under its final name.
// Ignored, the write fails with EFBIG like a write to a full disk, and the writer's own
// failure handling removes the partial file and reports the failure.
void ignoreFileSizeLimitSignal();

}  // namespace platform
