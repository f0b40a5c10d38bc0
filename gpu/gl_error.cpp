/*
 * Turns pending GL error codes into ErrorValues. The drain reads codes from a source until none is
 * pending or the read limit is reached, and it keeps only the last code's text. getGlError runs
 * the drain over glGetError.
 */
#include "gpu/gl_error.h"

#include <GL/glew.h>

namespace pylon {

namespace {

// Reading stops after this many codes, so a context that keeps reporting cannot hang us.
constexpr int maxGlErrorReads = 100;

const struct {
    unsigned code;
    const char* text;
} glErrorTexts[] = {
    {GL_INVALID_ENUM, "GL_ERROR: Invalid enum"},
    {GL_INVALID_VALUE, "GL_ERROR: Invalid value"},
    {GL_INVALID_OPERATION, "GL_ERROR: Invalid operation"},
    {GL_STACK_OVERFLOW, "GL_ERROR: Stack overflow"},
    {GL_STACK_UNDERFLOW, "GL_ERROR: Stack underflow"},
    {GL_OUT_OF_MEMORY, "GL_ERROR: Out of memory"},
    {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_ERROR: Invalid framebuffer operation"},
    {GL_TABLE_TOO_LARGE, "GL_ERROR: Table too large"},
};

}  // namespace

// Codes not in the table get a numeric text.
std::string glErrorText(unsigned code) {
    for (const auto& row : glErrorTexts)
        if (row.code == code)
            return row.text;
    return formatString("GL_ERROR: Unknown error %d", static_cast<int>(code));
}

// Example: the source yields an invalid enum, then out of memory, then no error. That is three
// reads, and the result holds "GL_ERROR: Out of memory" with that code in *code.
ErrorValue drainGlErrors(const std::function<unsigned()>& nextCode, unsigned* code) {
    ErrorValue result;
    unsigned current = nextCode();
    int reads = 1;
    while (current != GL_NO_ERROR && reads < maxGlErrorReads) {
        result.setMessage(glErrorText(current));
        if (code != nullptr)
            *code = current;
        current = nextCode();
        ++reads;
    }
    return result;
}

ErrorValue getGlError(unsigned* code) {
    return drainGlErrors([] { return static_cast<unsigned>(glGetError()); }, code);
}

void checkGlError() {
    ErrorValue error = getGlError();
    if (error.isError)
        throw error;
}

}  // namespace pylon
