/*
 * Keeps the library's single process-wide error callback and the CicSignal constructors, which
 * copy a message into a fixed buffer. reportError hands printf-style arguments to the current
 * callback, reportSignal sends a caught signal through it, and setErrorCallback swaps it and
 * returns the old one. The callback pointer is a plain global with no locking.
 */
#include "colorscience/cic_signal.h"

#include <cstdio>
#include <cstring>

namespace CameraImageCore {

namespace {
// Starts as the default, which prints to standard error; setting it to null silences all reports.
ErrorCallback errorCallback = &defaultErrorCallback;

void copyMessage(char (&dst)[CicSignal::kMessageSize], const char* src, std::size_t length) {
    // Text longer than kMessageSize − 1 bytes is cut, and the rest of the buffer is zero-filled,
    // so the message always ends in a terminator.
    std::size_t n = length < CicSignal::kMessageSize - 1 ? length : CicSignal::kMessageSize - 1;
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, CicSignal::kMessageSize - n);
}
}  // namespace

CicSignal::CicSignal() noexcept : code(kCicUnknownError), location(nullptr), message{} {}

CicSignal::CicSignal(int32_t code, const char* location, const char* text) noexcept
    : code(code), location(location), message{} {
    if (text) copyMessage(message, text, std::strlen(text));
}

CicSignal::CicSignal(int32_t code, const char* location, const std::string& text) noexcept
    : code(code), location(location), message{} {
    copyMessage(message, text.data(), text.size());
}

int reportError(const char* location, const char* format, ...) {
    ErrorCallback callback = errorCallback;
    // With no callback the arguments are never formatted and 0 is returned.
    if (!callback) return 0;
    va_list args;
    va_start(args, format);
    int result = callback(location, format, args);
    va_end(args);
    return result;
}

ErrorCallback setErrorCallback(ErrorCallback callback) {
    ErrorCallback previous = errorCallback;
    errorCallback = callback;
    return previous;
}

int defaultErrorCallback(const char* location, const char* format, va_list args) {
    std::fputs(location ? location : "", stderr);
    std::fputs(": ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    return 0;
}

void reportSignal(const CicSignal& signal) {
    // The message is passed as a "%s" argument, so a percent sign in it prints literally instead
    // of being read as a format.
    reportError(signal.location, "%s", signal.message);
}

}  // namespace CameraImageCore
