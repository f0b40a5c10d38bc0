// Error signalling of the colour library.
//
// Every internal failure of the library is raised as a CicSignal (code, static location
// text, message). Public operations never let an exception escape: they run their body
// through guardedCall, which reports the failure through the process-wide error callback
// and returns the code (0 for success).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace CameraImageCore {

// The codes every public operation of the library returns; 0 is success.
enum CicErrorCode : int32_t {
    kCicSuccess = 0,
    kCicIllegalIndex = 1,
    kCicIllegalValue = 3,
    kCicUnknownNode = 4,
    kCicIllegalScaling = 5,
    kCicCalibrationData = 6,
    kCicReadOnly = 7,
    kCicMagicMismatch = 8,
    kCicUnknownVersion = 9,
    kCicChecksumMismatch = 10,
    kCicUnknownAtomKey = 13,
    kCicUnknownMetadataVersion = 14,
    kCicUnknownColorSpaceName = 15,
    kCicUnknownLookFeature = 16,
    kCicVersionUnsupported = 17,
    kCicIllegalCall = 18,
    kCicUnknownRevision = 21,
    kCicUnknownError = 999,
};

#define CIC_STRINGIFY_(x) #x
#define CIC_STRINGIFY(x) CIC_STRINGIFY_(x)
// The location text of a report: source file, colon, line and " ERROR".
#define CIC_LOCATION __FILE_NAME__ ":" CIC_STRINGIFY(__LINE__) " ERROR"

// The library's exception. The message is copied and cut to 1023 bytes plus its zero.
class CicSignal {
public:
    static constexpr std::size_t kMessageSize = 1024;

    // Code 999, no location, an all-zero message.
    CicSignal() noexcept;
    CicSignal(int32_t code, const char* location, const char* message) noexcept;
    CicSignal(int32_t code, const char* location, const std::string& message) noexcept;

    int32_t code;
    const char* location;  // static text, may be null
    char message[kMessageSize];
};

// A callback receives the location text, a format text and its arguments; its result is
// not used.
using ErrorCallback = int (*)(const char* location, const char* format, va_list args);

// Hands location, format and arguments to the installed callback; does nothing and returns
// 0 when the callback is null, else returns the callback's result.
int reportError(const char* location, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Installs a callback (null silences all reports) and returns the previous one. One
// process-wide variable, meant to be set once at start-up.
ErrorCallback setErrorCallback(ErrorCallback callback);

// The callback installed at start-up: "<location>: <formatted message>\n" on standard error.
int defaultErrorCallback(const char* location, const char* format, va_list args);

// Reports a caught signal: its location, and its message as the argument of "%s", so that
// no text of a message can act as a format.
void reportSignal(const CicSignal& signal);

// Runs the body of a public operation and turns every failure into a reported code:
// a CicSignal gives its own code; a standard-library exception gives 999 and "unexpected
// error from standard library: <what>" (or "unknown error" when catchStandard is false);
// anything else gives 999 and "unknown error". Success gives 0.
template <class Body>
int32_t guardedCall(const char* location, Body&& body, bool catchStandard = true) noexcept {
    try {
        std::forward<Body>(body)();
        return kCicSuccess;
    } catch (const CicSignal& signal) {
        reportSignal(signal);
        return signal.code;
    } catch (const std::exception& e) {
        if (catchStandard)
            reportError(location, "unexpected error from standard library: %s", e.what());
        else
            reportError(location, "unknown error");
        return kCicUnknownError;
    } catch (...) {
        reportError(location, "unknown error");
        return kCicUnknownError;
    }
}

// The same for a body that returns its own result code on success (such as 7 for a value
// set on a read-only parameter); a failure gives the code of guardedCall.
template <class Body>
int32_t guardedResult(const char* location, Body&& body, bool catchStandard = true) noexcept {
    int32_t result = kCicSuccess;
    const int32_t code = guardedCall(
        location, [&] { result = std::forward<Body>(body)(); }, catchStandard);
    return code != kCicSuccess ? code : result;
}

}  // namespace CameraImageCore
