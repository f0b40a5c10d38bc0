// GL errors as ErrorValues whose texts begin "GL_ERROR: ".
#pragma once

#include "foundation/error_value.h"

#include <functional>
#include <string>

namespace pylon {

// Drains the GL error queue of the context current on the calling thread: success when no
// error was pending; otherwise the text of the last code turned into text, and that code in
// *code when code is not null. At most 99 codes are turned into text; the 100th read ends
// the drain and is discarded.
ErrorValue getGlError(unsigned* code = nullptr);

// Throws getGlError() when it holds an error.
void checkGlError();

// The drain of getGlError over another source of codes.
ErrorValue drainGlErrors(const std::function<unsigned()>& nextCode, unsigned* code);

// "GL_ERROR: Invalid enum", ..., "GL_ERROR: Unknown error %d".
std::string glErrorText(unsigned code);

}  // namespace pylon
