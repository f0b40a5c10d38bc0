// The built-in resources compiled into the program: every image of the GUI's own look as a
// PNG file and every font as a TrueType face file, one row per resource in registration
// order (246 rows: 237 "Gui::Png", 9 "Gui::Font"). The rows are made at build time by
// make_resources; nothing is read from files at run time. The bytes are constant and never
// freed; the six entries of one face point at the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Gui {

struct BuiltInResource {
    const char* name;          // registry key, e.g. "ButtonImage"
    const char* type;          // "Gui::Png" or "Gui::Font"
    const char* parameter;     // a font's point size ("8" ... "28"); empty for images
    const char* sourceHeader;  // informational
    const uint8_t* data;       // the complete PNG or face file
    int32_t size;              // bytes at data
};

extern const BuiltInResource builtInResources[];
extern const size_t builtInResourceCount;

}  // namespace Gui
