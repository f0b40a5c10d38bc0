// The GUI program's log centre: one process-wide LogHistory keeps every message of the run
// in a bounded in-memory store (LogStore), tells the extraction page when a message wants
// the user's attention, and owns the log window.
//
// Levels: 0 "Internal" (written to standard error, never stored), 1 "Info", 2 "Success",
// 3 "Warning", 4 "Error". A level outside 0 to 4 is taken as 4 wherever a table is indexed.
//
// Threads: the entry points and every store operation may run on any thread; the entries
// are guarded by the store's mutex, and no signal is emitted under it. `changed` and
// `attention` fire on the thread that logged: their handlers hand widget work to the GUI
// thread. The window operations (openWindow, showWindow, hideWindow, closeWindow) run on the
// GUI thread. Entries are shared and immutable once stored, so a page taken with
// copyMatching or copyAll stays readable after the store dropped or cleared them.
#pragma once

#include "foundation/error_value.h"

#include <boost/signals2/signal.hpp>

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Gui {
class Object;
}

class Dialog;
class LogHistory;
class LogMatcher;

// The level's table row: a level outside 0 to 4 is taken as 4.
int logLevelIndex(int level);
// "Internal", "Info", "Success", "Warning", "Error".
const char* logLevelName(int level);

// The most bytes a formatted message keeps (a 4096-byte buffer with its terminator).
inline constexpr size_t kLogTextMax = 4095;

// The length of the longest prefix of text[0, limit) that ends at a whole UTF-8 sequence:
// a lead byte whose sequence the limit cuts is left out with its continuation bytes; other
// invalid bytes count as one each. limit beyond the text is the text's size.
size_t utf8CutLength(std::string_view text, size_t limit);

struct LogEntry {
    int64_t time = 0;  // calendar time of creation, seconds
    int level = 0;
    ErrorValue error;  // empty, isError clear, unless one was given
    bool hasException = false;
    std::string exceptionText = "Unknown exception";  // what() of the given exception
    std::string text;

    // The text with the error's message and the exception's text appended (each after a
    // blank, when present), as the list and the export show it.
    std::string displayText() const;
};

using LogEntryRef = std::shared_ptr<const LogEntry>;

struct LogFilter {
    // Per level; a level outside 0 to 4 reads row 4.
    std::array<bool, 5> show{};
    std::string text;

    // The level is shown, and the text is empty or held in the entry's text, letter case
    // ignored (upper-case forms in the global locale).
    bool matches(const LogEntry& entry) const;
    bool operator==(const LogFilter&) const = default;
};

class LogStore {
public:
    static constexpr size_t maxEntries = 100000;

    explicit LogStore(LogHistory* history);
    // Deletes the log window if it still exists, then every entry.
    ~LogStore();
    LogStore(const LogStore&) = delete;
    LogStore& operator=(const LogStore&) = delete;

    boost::signals2::signal<void()> changed;

    // Formats (snprintf semantics into 4096 bytes, cut at a whole UTF-8 sequence), appends,
    // and raises attention for the first stored-level message while armed. error and
    // exception may be null.
    void logv(int level, const ErrorValue* error, const std::exception* exception, const char* format,
              va_list args);
    // Stores an entry of level 1 to 4 (the oldest goes at 100000); a level-0 entry is written
    // to standard error instead. Emits changed in both cases.
    void append(std::unique_ptr<LogEntry> entry);
    size_t countMatching(const LogFilter& filter);
    // At most max matching entries, newest first, after the skip newest matching ones.
    void copyMatching(const LogFilter& filter, size_t skip, size_t max, std::vector<LogEntryRef>& out);
    // Every stored entry, newest first.
    void copyAll(std::vector<LogEntryRef>& out);
    size_t size();
    // Removes every entry, then emits changed.
    void clear();

    bool attentionArmed() const { return attentionArmed_.load(); }
    void setAttentionArmed(bool on) { attentionArmed_.store(on); }

    Dialog* window() const { return window_.get(); }
    void setWindow(std::unique_ptr<Dialog> window);

private:
    // The matches of one filter, oldest first, kept up to date by append, the cap and clear
    // while the filter asked for stays the same; rebuilt under the mutex when another comes.
    struct MatchCache {
        bool valid = false;
        LogFilter filter;
        // The filter's search, made once per filter (not once per appended entry).
        std::shared_ptr<const LogMatcher> matcher;
        std::deque<LogEntryRef> matches;
    };
    const std::deque<LogEntryRef>& matchesLocked(const LogFilter& filter);

    LogHistory* history_;
    std::mutex mutex_;
    std::deque<LogEntryRef> entries_;
    MatchCache cache_;
    std::unique_ptr<Dialog> window_;
    std::atomic<bool> attentionArmed_{true};
};

class LogHistory {
public:
    // The one object of the process, built before main runs; never null.
    static LogHistory& instance();

    LogHistory();
    ~LogHistory();
    LogHistory(const LogHistory&) = delete;
    LogHistory& operator=(const LogHistory&) = delete;

    boost::signals2::signal<void()> attention;
    boost::signals2::signal<void()> windowClosed;

    LogStore& store() { return *store_; }

    void info(const char* format, ...) FERRULE_PRINTF(2, 3);
    void info(const ErrorValue& error, const char* format, ...) FERRULE_PRINTF(3, 4);
    void warning(const char* format, ...) FERRULE_PRINTF(2, 3);
    void warning(const ErrorValue& error, const char* format, ...) FERRULE_PRINTF(3, 4);
    void error(const char* format, ...) FERRULE_PRINTF(2, 3);
    void error(const ErrorValue& error, const char* format, ...) FERRULE_PRINTF(3, 4);
    void internal(const char* format, ...) FERRULE_PRINTF(2, 3);
    void internal(const ErrorValue& error, const char* format, ...) FERRULE_PRINTF(3, 4);
    void internal(const std::exception& exception, const char* format, ...) FERRULE_PRINTF(3, 4);
    void log(int level, const char* format, ...) FERRULE_PRINTF(3, 4);
    void log(int level, const ErrorValue& error, const char* format, ...) FERRULE_PRINTF(4, 5);
    void log(int level, const std::exception& exception, const char* format, ...) FERRULE_PRINTF(4, 5);

    // GUI thread. openWindow makes the (hidden) log window a child of the window, replacing
    // one made before; the others leave the window alone while there is none (the attention
    // flag still follows showWindow and hideWindow).
    void openWindow(Gui::Object* window);
    // Centres, shows (taking the modal grab) and arms attention.
    void showWindow();
    // Hides, emits the window's closed and disarms attention.
    void hideWindow();
    // Deletes the window; the main window calls it before it goes.
    void closeWindow();

private:
    // Declared after the signals: destroyed first.
    std::unique_ptr<LogStore> store_;
    boost::signals2::scoped_connection windowClosedLink_;
};
