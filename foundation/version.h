// The version both programs show: the console's "--version", the GUI's title bar, about box
// and test files.
#pragma once

namespace foundation {

inline constexpr const char* kProgramVersion = "4.4.0.0";

}  // namespace foundation
