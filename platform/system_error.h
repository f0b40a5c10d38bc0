// System error texts: the text the C library gives for an errno value.
#pragma once

#include <string>

namespace platform {

// The system's text for the error number (strerror_r); never empty, never throws.
std::string systemErrorText(int errnum);

// The system's text for the current errno.
std::string lastSystemErrorText();

}  // namespace platform
