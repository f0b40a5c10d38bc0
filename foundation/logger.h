// The process-wide levelled text logger.
//
// Levels: 0 ERR, 1 WAR, 2 MSG, 3 DBG. Each line an output writes is the local time stamp
// ("YYYY.MM.DD hh:mm:ss"), the level tag (" ERR: " ...), the message and "\n". The logger is
// created on first use with one output, the console (standard output); a rotating file
// output exists for programs that add one. Lines from different threads never interleave.
#pragma once

#include "foundation/error_value.h"

#include <cstdarg>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BasicLoggerOutput {
public:
    explicit BasicLoggerOutput(std::string name);
    virtual ~BasicLoggerOutput() = default;

    // Writes a piece of text.
    virtual void output(const char* text) = 0;
    // Called with the message before each line is written.
    virtual void beforeWrite(const char* message) {}

    // Writes one line: time stamp, level tag, message, "\n"; nothing when the level's switch
    // is off or the level is not 0 to 3.
    void write(int level, const char* message);
    // Writes the current local time as formatTimeStamp gives it.
    void writeTimeStamp();

    void setErrorEnabled(bool on) { enabled_[0] = on; }
    void setWarningEnabled(bool on) { enabled_[1] = on; }
    void setMessageEnabled(bool on) { enabled_[2] = on; }
    void setDebugEnabled(bool on) { enabled_[3] = on; }
    void setAllEnabled(bool on);
    const std::string& name() const { return name_; }

private:
    bool enabled_[4] = {true, true, true, true};
    std::string name_;
};

// Writes to standard output, flushed at every line feed. Named "console".
class BasicLoggerConsole : public BasicLoggerOutput {
public:
    BasicLoggerConsole();
    void output(const char* text) override;
};

// Appends to a file, optionally rotating it into numbered old files ("app001.log" newest)
// before a message would take it beyond maxBytes. A leading '~' in the path is the home
// directory. A file that cannot be opened silences the output.
class BasicLoggerFile : public BasicLoggerOutput {
public:
    BasicLoggerFile(const char* path, bool rotate, int keptFiles, int maxBytes);

    void output(const char* text) override;
    void beforeWrite(const char* message) override;

    bool isOpen() const { return stream_ != nullptr; }
    void setRotation(bool rotate, int keptFiles, int maxBytes);

    const std::string& path() const { return path_; }
    int64_t currentSize() const { return currentSize_; }

private:
    void open();
    std::string path_;
    bool rotate_;
    int keptFiles_;
    int maxBytes_;
    std::unique_ptr<std::ofstream> stream_;
    int64_t currentSize_ = 0;
};

class BasicLogger {
public:
    // Reads KELM_LOGGER_LINELEN once: a value above 0 sets the line length (at most 65536),
    // otherwise it is 512.
    BasicLogger();
    BasicLogger(const BasicLogger&) = delete;
    BasicLogger& operator=(const BasicLogger&) = delete;
    virtual ~BasicLogger() = default;

    // The process-wide logger, created on first use; null only when creation failed.
    static BasicLogger* instance();

    // Level entries: take the front lock, and dispatch when the level's switch is on.
    void error(const char* format, ...) FERRULE_PRINTF(2, 3);
    void warning(const char* format, ...) FERRULE_PRINTF(2, 3);
    void message(const char* format, ...) FERRULE_PRINTF(2, 3);
    void debug(const char* format, ...) FERRULE_PRINTF(2, 3);
    // The same without the front lock.
    void verror(const char* format, va_list args);
    void vwarning(const char* format, va_list args);
    void vmessage(const char* format, va_list args);
    void vdebug(const char* format, va_list args);

    // Formats the message into lineLength bytes (longer messages are cut) and writes it to
    // every output in order, under the dispatch lock.
    void dispatch(int level, const char* format, va_list args);

    // Appends an output (not owned) and copies the logger's switches onto it; null is ignored.
    void addOutput(BasicLoggerOutput* output);
    // Empties the list without deleting the outputs.
    void clearOutputs();

    // Set the switch on every output and then on the logger.
    void setErrorEnabled(bool on);
    void setWarningEnabled(bool on);
    void setMessageEnabled(bool on);
    void setDebugEnabled(bool on);
    void setAllEnabled(bool on);

    bool isErrorEnabled() const { return enabled_[0]; }
    bool isWarningEnabled() const { return enabled_[1]; }
    bool isMessageEnabled() const { return enabled_[2]; }
    bool isDebugEnabled() const { return enabled_[3]; }
    bool isSilent() const;

    int lineLength = 512;
    std::vector<BasicLoggerOutput*> outputs;

private:
    void front(int level, const char* format, va_list args);
    void setEnabled(int level, bool on);
    bool enabled_[4] = {true, true, true, true};
    std::mutex frontLock_;
    std::mutex dispatchLock_;
};

// Process-wide set-up.
// Creates the logger and its console output when there is none; the first call registers
// shutdownLogger to run at exit. On failure writes "ERROR: Could not initialise error
// logging system." to standard error.
void createLogger();
// Makes logger the instance; it is not deleted at exit.
void installLogger(BasicLogger* logger);
// Adds a file output (see BasicLoggerFile).
void addLogFile(const char* path, bool rotate, int keptFiles, int maxBytes);
BasicLoggerFile* getLogFile();
// Removes all outputs and adds the console output again.
void resetLogOutputs();
// Sets all four switches of the console output.
void setConsoleLevels(bool on);
// Deletes the logger (unless installed from outside) and the outputs.
void shutdownLogger();

// Front ends: format into 2048 bytes (at most 2047 characters), take the next running
// number and log "[n] ERR: text" (WAR, MSG, DBG) at the level. logTrace logs "TRACE: text"
// at DBG without a number. All return false, so that a failing operation can return them.
bool logError(const char* format, ...) FERRULE_PRINTF(1, 2);
bool logWarning(const char* format, ...) FERRULE_PRINTF(1, 2);
bool logMessage(const char* format, ...) FERRULE_PRINTF(1, 2);
bool logDebug(const char* format, ...) FERRULE_PRINTF(1, 2);
bool logTrace(const char* format, ...) FERRULE_PRINTF(1, 2);

// A named error source: its messages start with "DEVICE::" (kind 1), "UNKNOWN::" (any kind
// but 0 and 1) or nothing (kind 0), then the name and "::". The name is data: a '%' in it is
// printed as it stands.
class ErrorObject {
public:
    ErrorObject();
    ErrorObject(int kind, const char* name);
    virtual ~ErrorObject() = default;

    void error(const char* format, ...) FERRULE_PRINTF(2, 3);
    void message(const char* format, ...) FERRULE_PRINTF(2, 3);
    void warning(const char* format, ...) FERRULE_PRINTF(2, 3);
    void debug(const char* format, ...) FERRULE_PRINTF(2, 3);
    void error(const std::string& text);
    void message(const std::string& text);
    void warning(const std::string& text);
    void debug(const std::string& text);

    void setName(const char* name);
    void getPrefix(std::string& out) const;

    std::string name;
    int kind = 0;

private:
    void log(int level, const std::string& text) const;
};

namespace Kelm {
class DummyLogReplacement : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};
}  // namespace Kelm
