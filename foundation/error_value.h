// ErrorValue: the program's one error and status value.
//
// A default value is success (empty message, code 0, isError 0). Every constructor or
// setter that takes a message makes it an error. append() adds a line of context in front
// of the message, joined by "\n  - ", so the outermost context comes first and the root
// cause last. Formatting goes through a 2048-byte buffer: messages are cut to 2047
// characters. Functions either return an ErrorValue by value or throw it.
#pragma once

#include <cstdarg>
#include <string>

#if defined(__GNUC__)
#define FERRULE_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define FERRULE_PRINTF(fmtIndex, firstArg)
#endif

class ErrorValue {
public:
    ErrorValue() = default;
    explicit ErrorValue(const char* format, ...) FERRULE_PRINTF(2, 3);
    ErrorValue(int code, const char* format, ...) FERRULE_PRINTF(3, 4);
    ErrorValue(const ErrorValue&) = default;
    ErrorValue& operator=(const ErrorValue&) = default;
    ErrorValue(ErrorValue&&) noexcept = default;
    ErrorValue& operator=(ErrorValue&&) noexcept = default;
    virtual ~ErrorValue() = default;

    void set(const char* format, ...) FERRULE_PRINTF(2, 3);
    void set(int code, const char* format, ...) FERRULE_PRINTF(3, 4);
    void setMessage(const std::string& text);
    void setMessage(int code, const std::string& text);

    // Insert a formatted line in front of the message; no effect on a success value.
    // Returns the value itself, so that the result can be thrown or returned.
    ErrorValue& append(const char* format, ...) FERRULE_PRINTF(2, 3);
    // The same, and replaces the code when an error is set.
    ErrorValue& append(int code, const char* format, ...) FERRULE_PRINTF(3, 4);
    // Insert text in front of the message without testing isError; when the message was
    // not empty, the separator is appended to the caller's text itself.
    ErrorValue& append(std::string& text);

    // printf-style formatting into a 2048-byte buffer (at most 2047 characters); a null
    // format gives the empty text.
    static void vformat(std::string& out, const char* format, va_list args);

    std::string message;
    int code = 0;
    int isError = 0;

private:
    void prepend(std::string line);
};

// printf-style formatting with no length limit; an allocation failure gives "".
std::string formatString(const char* format, ...) FERRULE_PRINTF(1, 2);
std::string vformatString(const char* format, va_list args);

// printf-style formatting into a malloc'ed, zero-terminated buffer the caller frees.
// Returns the number of characters, or -1 (then *out is null) when formatting or the
// allocation fails.
int formatAlloc(char** out, const char* format, ...) FERRULE_PRINTF(2, 3);
