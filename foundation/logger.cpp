/*
 * Routes formatted log lines from front-end functions and ErrorObject through one process-wide
 * BasicLogger to its outputs (the console and at most one log file). The logger is created lazily
 * on first use, or installed from outside, and torn down at exit; stateLock guards the global
 * output pointers. Each line is formatted once into a buffer of lineLength bytes and then written
 * by every enabled output with a time stamp and level tag; the file output may rotate its file
 * before a line is written.
 */
#include "foundation/logger.h"

#include "foundation/clocks.h"
#include "foundation/env_utils.h"
#include "foundation/file_utils.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// A per-message buffer beyond this would cost far more memory than any line deserves.
constexpr long kMaxLineLength = 65536;
// The front ends' formatting buffer.
constexpr size_t kFrontBufferSize = 2048;

// Indexed by level: 0 error, 1 warning, 2 message, 3 debug, the numbering used by every level
// argument here.
const char* const kLevelTags[4] = {" ERR: ", " WAR: ", " MSG: ", " DBG: "};

// Process-wide state, guarded by stateLock (the instance pointer is read without it).
std::mutex stateLock;
// Atomic so instance() can read it without taking stateLock.
std::atomic<BasicLogger*> theLogger{nullptr};
// When set, shutdownLogger leaves the logger itself to its owner.
bool installedFromOutside = false;
bool shutdownRegistered = false;
BasicLoggerConsole* consoleOutput = nullptr;
BasicLoggerFile* fileOutput = nullptr;
// Starts at 0 and is shared by all front-end functions across threads.
std::atomic<uint32_t> runningNumber{0};

void registerShutdown() {
    if (shutdownRegistered) return;
    shutdownRegistered = true;
    // Registered only once however many times the logger is created or installed.
    std::atexit(shutdownLogger);
}

BasicLoggerConsole* ensureConsole() {
    if (consoleOutput == nullptr) consoleOutput = new BasicLoggerConsole();
    return consoleOutput;
}

void formatFront(char (&text)[kFrontBufferSize], const char* format, va_list args) {
    text[0] = '\0';
    if (format == nullptr) return;
    // Lines longer than 2047 characters are cut; an encoding error gives an empty text.
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    text[sizeof text - 1] = '\0';
}

long nextNumber() { return static_cast<long>(runningNumber.fetch_add(1)); }

}  // namespace

// ---- outputs

BasicLoggerOutput::BasicLoggerOutput(std::string name) : name_(std::move(name)) {}

void BasicLoggerOutput::setAllEnabled(bool on) {
    for (bool& e : enabled_) e = on;
}

void BasicLoggerOutput::write(int level, const char* message) {
    // Levels outside 0..3 are dropped, and each output filters by its own flags.
    if (level < 0 || level > 3 || !enabled_[level]) return;
    // Rotation happens before the time stamp, so a line is never split across two files.
    beforeWrite(message);
    writeTimeStamp();
    output(kLevelTags[level]);
    output(message);
    output("\n");
}

void BasicLoggerOutput::writeTimeStamp() {
    const std::time_t now = std::time(nullptr);
    output(formatTimeStamp(&now).c_str());
}

BasicLoggerConsole::BasicLoggerConsole() : BasicLoggerOutput("console") {}

void BasicLoggerConsole::output(const char* text) {
    if (text == nullptr) return;
    std::fputs(text, stdout);
    // Flushes only on text containing a line end, so a whole line reaches the console at once.
    if (std::strchr(text, '\n') != nullptr) std::fflush(stdout);
}

BasicLoggerFile::BasicLoggerFile(const char* path, bool rotate, int keptFiles, int maxBytes)
    : BasicLoggerOutput(path != nullptr ? path : ""),
      path_(path != nullptr ? path : ""),
      rotate_(rotate),
      keptFiles_(keptFiles),
      maxBytes_(maxBytes) {
    // Only a leading '~' is expanded.
    if (!path_.empty() && path_[0] == '~') path_.replace(0, 1, getHomeDirectory());
    uint64_t size = 0;
    // Counting the existing file's size makes rotation account for what earlier runs appended.
    if (!getFileSize(path_, &size).isError) currentSize_ = static_cast<int64_t>(size);
    open();
}

void BasicLoggerFile::open() {
    auto stream = std::make_unique<std::ofstream>(path_, std::ios::out | std::ios::app | std::ios::binary);
    // A file that cannot be opened leaves stream_ null, and output then drops every text.
    if (stream->is_open())
        stream_ = std::move(stream);
    else
        stream_.reset();
}

void BasicLoggerFile::output(const char* text) {
    if (!stream_ || text == nullptr) return;
    *stream_ << text;
    stream_->flush();
    // Counts every piece written, including time stamps, tags and line ends.
    currentSize_ += static_cast<int64_t>(std::strlen(text));
}

void BasicLoggerFile::setRotation(bool rotate, int keptFiles, int maxBytes) {
    rotate_ = rotate;
    keptFiles_ = keptFiles;
    maxBytes_ = maxBytes;
}

void BasicLoggerFile::beforeWrite(const char* message) {
    // Without an open file nothing is written, so there is nothing to rotate; rotating then
    // would only push the old files out one by one.
    if (!rotate_ || !stream_) return;
    const int64_t length = message != nullptr ? static_cast<int64_t>(std::strlen(message)) : 0;
    // Only the new message's length is added to the check, not its stamp or tag.
    if (currentSize_ + length <= maxBytes_) return;
    stream_.reset();

    std::string current = path_;
    std::string folder = ".";
    std::string file = path_;
    const size_t slash = path_.rfind('/');
    if (slash == std::string::npos) {
        current = "./" + path_;
    } else {
        folder = path_.substr(0, slash);
        file = path_.substr(slash + 1);
    }
    const size_t dot = file.rfind('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    // Example: path "logs/run.log" gives "logs/run001.log"; with keptFiles 3, run003 is removed,
    // run002 becomes run003, run001 becomes run002, and run.log becomes run001.
    auto numbered = [&](int i) { return folder + "/" + base + formatString("%03d", i) + extension; };

    for (int i = keptFiles_; i >= 1; --i) {
        if (i == keptFiles_)
            std::remove(numbered(i).c_str());
        else
            std::rename(numbered(i).c_str(), numbered(i + 1).c_str());
    }
    // The live file is renamed last, after the numbered files have made room for it.
    std::rename(current.c_str(), numbered(1).c_str());
    open();
    // If the reopen fails, the size is left as it was and the output writes nothing further.
    if (stream_) currentSize_ = 0;
}

// ---- BasicLogger

BasicLogger::BasicLogger() {
    if (const char* value = std::getenv("KELM_LOGGER_LINELEN")) {
        // Read like atoi; out-of-range values saturate before the clamp.
        const long n = std::strtol(value, nullptr, 10);
        // Zero, negative or non-numeric values leave the default; larger values are clamped to
        // kMaxLineLength.
        if (n > 0) lineLength = static_cast<int>(n < kMaxLineLength ? n : kMaxLineLength);
    }
}

BasicLogger* BasicLogger::instance() {
    BasicLogger* logger = theLogger.load();
    if (logger == nullptr) {
        // Several threads may get here at once; createLogger rechecks under stateLock so only one
        // logger is made.
        createLogger();
        logger = theLogger.load();
    }
    return logger;
}

void BasicLogger::front(int level, const char* format, va_list args) {
    // frontLock_ serialises the variadic entries; the v-entries below skip it and rely on
    // dispatchLock_ alone.
    std::lock_guard<std::mutex> guard(frontLock_);
    if (enabled_[level]) dispatch(level, format, args);
}

void BasicLogger::error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    front(0, format, args);
    va_end(args);
}

void BasicLogger::warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    front(1, format, args);
    va_end(args);
}

void BasicLogger::message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    front(2, format, args);
    va_end(args);
}

void BasicLogger::debug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    front(3, format, args);
    va_end(args);
}

void BasicLogger::verror(const char* format, va_list args) {
    if (enabled_[0]) dispatch(0, format, args);
}

void BasicLogger::vwarning(const char* format, va_list args) {
    if (enabled_[1]) dispatch(1, format, args);
}

void BasicLogger::vmessage(const char* format, va_list args) {
    if (enabled_[2]) dispatch(2, format, args);
}

void BasicLogger::vdebug(const char* format, va_list args) {
    if (enabled_[3]) dispatch(3, format, args);
}

void BasicLogger::dispatch(int level, const char* format, va_list args) {
    std::lock_guard<std::mutex> guard(dispatchLock_);
    // A lineLength of zero or less still yields a one-byte buffer, so every line is then empty.
    const size_t size = lineLength > 0 ? static_cast<size_t>(lineLength) : 1;
    std::vector<char> line(size, '\0');
    // Text beyond lineLength-1 characters is cut off.
    if (format != nullptr && std::vsnprintf(line.data(), size, format, args) < 0) line[0] = '\0';
    line[size - 1] = '\0';
    for (BasicLoggerOutput* output : outputs) output->write(level, line.data());
}

void BasicLogger::addOutput(BasicLoggerOutput* output) {
    if (output == nullptr) return;
    outputs.push_back(output);
    // The output's flags are copied from the logger's, so a new output starts with the logger's
    // levels.
    output->setErrorEnabled(enabled_[0]);
    output->setWarningEnabled(enabled_[1]);
    output->setMessageEnabled(enabled_[2]);
    output->setDebugEnabled(enabled_[3]);
}

void BasicLogger::clearOutputs() { outputs.clear(); }

void BasicLogger::setEnabled(int level, bool on) {
    // Setting a level on the logger overwrites that level on every output, including flags set per
    // output.
    for (BasicLoggerOutput* output : outputs) {
        switch (level) {
            case 0: output->setErrorEnabled(on); break;
            case 1: output->setWarningEnabled(on); break;
            case 2: output->setMessageEnabled(on); break;
            default: output->setDebugEnabled(on); break;
        }
    }
    enabled_[level] = on;
}

void BasicLogger::setErrorEnabled(bool on) { setEnabled(0, on); }
void BasicLogger::setWarningEnabled(bool on) { setEnabled(1, on); }
void BasicLogger::setMessageEnabled(bool on) { setEnabled(2, on); }
void BasicLogger::setDebugEnabled(bool on) { setEnabled(3, on); }

void BasicLogger::setAllEnabled(bool on) {
    for (int level = 0; level < 4; ++level) setEnabled(level, on);
}

bool BasicLogger::isSilent() const {
    return !enabled_[0] && !enabled_[1] && !enabled_[2] && !enabled_[3];
}

// ---- process-wide set-up

void createLogger() {
    std::lock_guard<std::mutex> guard(stateLock);
    registerShutdown();
    // registerShutdown runs even when a logger exists, so an installed logger still gets torn down
    // at exit.
    if (theLogger.load() != nullptr) return;
    // On allocation failure the pointer stays null, and instance() then returns null to callers.
    BasicLogger* logger = new (std::nothrow) BasicLogger();
    if (logger == nullptr) {
        std::fputs("ERROR: Could not initialise error logging system.\n", stderr);
        return;
    }
    installedFromOutside = false;
    logger->addOutput(ensureConsole());
    theLogger.store(logger);
}

void installLogger(BasicLogger* logger) {
    std::lock_guard<std::mutex> guard(stateLock);
    registerShutdown();
    theLogger.store(logger);
    installedFromOutside = true;
}

void addLogFile(const char* path, bool rotate, int keptFiles, int maxBytes) {
    // Called before taking stateLock, since createLogger takes the same non-recursive mutex.
    createLogger();
    std::lock_guard<std::mutex> guard(stateLock);
    BasicLogger* logger = theLogger.load();
    if (logger == nullptr) return;
    if (fileOutput != nullptr) {
        // Replace the earlier file output.
        std::erase(logger->outputs, fileOutput);
        delete fileOutput;
    }
    fileOutput = new BasicLoggerFile(path, rotate, keptFiles, maxBytes);
    logger->addOutput(fileOutput);
}

BasicLoggerFile* getLogFile() {
    std::lock_guard<std::mutex> guard(stateLock);
    return fileOutput;
}

void resetLogOutputs() {
    std::lock_guard<std::mutex> guard(stateLock);
    BasicLogger* logger = theLogger.load();
    if (logger == nullptr) return;
    // The file output is detached but stays allocated and is still returned by getLogFile.
    logger->clearOutputs();
    logger->addOutput(ensureConsole());
}

void setConsoleLevels(bool on) {
    std::lock_guard<std::mutex> guard(stateLock);
    if (consoleOutput != nullptr) consoleOutput->setAllEnabled(on);
}

void shutdownLogger() {
    std::lock_guard<std::mutex> guard(stateLock);
    // Exchanging to null lets a later instance() call create a fresh logger.
    BasicLogger* logger = theLogger.exchange(nullptr);
    // Outputs are deleted even for an installed logger, which may still list them.
    if (!installedFromOutside) delete logger;
    delete fileOutput;
    delete consoleOutput;
    fileOutput = nullptr;
    consoleOutput = nullptr;
}

// ---- front ends

namespace {

// Formats the caller's text, takes the next running number and logs "[n] TAG: text".
void frontEnd(int level, const char* format, va_list args) {
    char text[kFrontBufferSize];
    formatFront(text, format, args);
    // The number is taken even when the level is disabled, so numbers in the log can skip.
    const long number = nextNumber();
    BasicLogger* logger = BasicLogger::instance();
    if (logger == nullptr) return;
    switch (level) {
        // Example: counter 7 and logError("x %d", 5) log "[7] ERR: x 5", which the output writes
        // after its own stamp and tag.
        case 0: logger->error("[%ld] ERR: %s", number, text); break;
        case 1: logger->warning("[%ld] WAR: %s", number, text); break;
        case 2: logger->message("[%ld] MSG: %s", number, text); break;
        default: logger->debug("[%ld] DBG: %s", number, text); break;
    }
}

}  // namespace

#define FERRULE_FRONT_END(function, level)        \
    bool function(const char* format, ...) {      \
        va_list args;                             \
        va_start(args, format);                   \
        frontEnd(level, format, args);            \
        va_end(args);                             \
        return false;                             \
    }

FERRULE_FRONT_END(logError, 0)
FERRULE_FRONT_END(logWarning, 1)
FERRULE_FRONT_END(logMessage, 2)
FERRULE_FRONT_END(logDebug, 3)

#undef FERRULE_FRONT_END

bool logTrace(const char* format, ...) {
    if (format == nullptr) return false;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // Unlike the front ends, the trace text has no 2048-byte limit before it reaches the logger,
    // though dispatch still cuts it to lineLength.
    char* text = length >= 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1)) : nullptr;
    if (text != nullptr) std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    if (text == nullptr) return false;
    if (BasicLogger* logger = BasicLogger::instance()) logger->debug("TRACE: %s", text);
    std::free(text);
    return false;
}

// ---- ErrorObject

namespace {

using LevelEntry = void (BasicLogger::*)(const char*, va_list);

// Packs its arguments into a va_list, which is what the logger's v-entries take.
void callEntry(BasicLogger* logger, LevelEntry entry, const char* format, ...) {
    va_list args;
    va_start(args, format);
    (logger->*entry)(format, args);
    va_end(args);
}

}  // namespace

ErrorObject::ErrorObject() = default;

ErrorObject::ErrorObject(int k, const char* n) : name(n != nullptr ? n : ""), kind(k) {}

void ErrorObject::setName(const char* n) { name = n != nullptr ? n : ""; }

void ErrorObject::getPrefix(std::string& out) const {
    // Example: kind 1 with name "cam" gives "DEVICE::cam::"; kind 0 gives "cam::".
    out = kind == 0 ? "" : kind == 1 ? "DEVICE::" : "UNKNOWN::";
    out += name;
    out += "::";
}

void ErrorObject::log(int level, const std::string& text) const {
    BasicLogger* logger = BasicLogger::instance();
    if (logger == nullptr) return;
    // The v-entries skip frontLock_ and go straight to dispatch after their level check.
    static const LevelEntry entries[4] = {&BasicLogger::verror, &BasicLogger::vwarning,
                                          &BasicLogger::vmessage, &BasicLogger::vdebug};
    std::string prefix;
    getPrefix(prefix);
    // The prefix is data, never part of the format.
    callEntry(logger, entries[level], "%s%s", prefix.c_str(), text.c_str());
}

// Each level gets a printf-style overload, formatted with no length limit, and a plain-text
// overload; both log through log().
#define FERRULE_ERROR_OBJECT_ENTRY(method, level)            \
    void ErrorObject::method(const char* format, ...) {      \
        va_list args;                                        \
        va_start(args, format);                              \
        const std::string text = vformatString(format, args); \
        va_end(args);                                        \
        log(level, text);                                    \
    }                                                        \
    void ErrorObject::method(const std::string& text) { log(level, text); }

FERRULE_ERROR_OBJECT_ENTRY(error, 0)
FERRULE_ERROR_OBJECT_ENTRY(warning, 1)
FERRULE_ERROR_OBJECT_ENTRY(message, 2)
FERRULE_ERROR_OBJECT_ENTRY(debug, 3)

#undef FERRULE_ERROR_OBJECT_ENTRY
