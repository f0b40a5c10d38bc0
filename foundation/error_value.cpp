/*
 * Builds and edits ErrorValue messages through one bounded vformat, and offers unbounded
 * formatting into a std::string or a malloc'ed buffer. Constructors and set mark the value as an
 * error; append only adds context when it already is one, placing each new line in front, so the
 * last context added is read first.
 */
#include "foundation/error_value.h"

#include <cstdio>
#include <cstdlib>

namespace {
constexpr const char* kSeparator = "\n  - ";
}

void ErrorValue::vformat(std::string& out, const char* format, va_list args) {
    if (format == nullptr) {
        out.clear();
        return;
    }
    char buffer[2048];
    // vsnprintf truncates at 2047 characters.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    // Forces termination even if the library left the last byte unset.
    buffer[sizeof buffer - 1] = '\0';
    // A negative result is an encoding error; the message becomes empty rather than holding
    // partial text.
    if (n < 0) buffer[0] = '\0';
    out.assign(buffer);
}

ErrorValue::ErrorValue(const char* format, ...) : isError(1) {
    va_list args;
    va_start(args, format);
    vformat(message, format, args);
    va_end(args);
}

ErrorValue::ErrorValue(int c, const char* format, ...) : code(c), isError(1) {
    va_list args;
    va_start(args, format);
    vformat(message, format, args);
    va_end(args);
}

void ErrorValue::set(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vformat(message, format, args);
    va_end(args);
    code = 0;
    isError = 1;
}

void ErrorValue::set(int c, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vformat(message, format, args);
    va_end(args);
    code = c;
    isError = 1;
}

void ErrorValue::setMessage(const std::string& text) { setMessage(0, text); }

void ErrorValue::setMessage(int c, const std::string& text) {
    // Guards against passing the object's own message, where the assignment would be a self-copy.
    if (&text != &message) message = text;
    code = c;
    isError = 1;
}

void ErrorValue::prepend(std::string line) {
    if (line.empty()) return;
    // Example: message "disk full", line "saving a.wav" gives "saving a.wav\n  - disk full"; an
    // empty message gets no separator.
    if (!message.empty()) line += kSeparator;
    message.insert(0, line);
}

ErrorValue& ErrorValue::append(const char* format, ...) {
    if (!isError) return *this;
    std::string line;
    va_list args;
    va_start(args, format);
    vformat(line, format, args);
    va_end(args);
    prepend(std::move(line));
    return *this;
}

ErrorValue& ErrorValue::append(int c, const char* format, ...) {
    if (!isError) return *this;
    std::string line;
    va_list args;
    va_start(args, format);
    vformat(line, format, args);
    va_end(args);
    prepend(std::move(line));
    code = c;
    return *this;
}

// Unlike the formatted overloads, this neither checks isError nor sets it, and an empty text still
// inserts nothing.
ErrorValue& ErrorValue::append(std::string& text) {
    if (!text.empty() && !message.empty()) text += kSeparator;
    message.insert(0, text);
    return *this;
}

std::string vformatString(const char* format, va_list args) {
    if (format == nullptr) return {};
    va_list measure;
    // The first vsnprintf consumes a va_list, so measuring uses a copy and the original is kept
    // for the real write.
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A zero length (empty result) and a formatting error both give the empty string.
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    // size()+1 lets vsnprintf write its terminator into the string's own trailing zero.
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = vformatString(format, args);
    va_end(args);
    return out;
}

// Measures, allocates n+1 bytes and formats again; on every failure path the buffer is freed and
// *out stays null.
int formatAlloc(char** out, const char* format, ...) {
    *out = nullptr;
    if (format == nullptr) return -1;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0) {
        va_end(args);
        return -1;
    }
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (buffer == nullptr) {
        va_end(args);
        return -1;
    }
    int written = std::vsnprintf(buffer, static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    if (written < 0) {
        std::free(buffer);
        return -1;
    }
    *out = buffer;
    return written;
}
