/*
 * Keeps the in-memory log. LogHistory is a single instance built before main; it formats each call
 * into a LogEntry through LogStore::logv. The store keeps up to maxEntries entries of nonzero
 * level in arrival order and prints level-0 entries to stderr instead. Readers get a filter's
 * matches through a cache holding the last filter, its matcher and its matching entries; append
 * and the dropping of the oldest entry keep that cache current, so newest-first paging does not
 * rescan. The store's mutex guards the entries and the cache. changed fires after every append and
 * clear, and the first nonzero-level entry after showWindow calls attention once.
 */
#include "app/log_history.h"

#include "app/log_window.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <locale>

namespace {

// Indexed by logLevelIndex, so an out-of-range level is named "Error".
constexpr std::array<const char*, 5> kLevelNames = {"Internal", "Info", "Success", "Warning", "Error"};

}  // namespace

// The letter-case-free search of one filter text: a table of the global locale's upper-case
// forms of every byte, and the filter text in those forms.
class LogMatcher {
public:
    // The table is built from the global locale when the matcher is constructed; a later change of
    // locale does not affect an existing matcher.
    explicit LogMatcher(const LogFilter& filter) : show_(filter.show) {
        const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
        for (int c = 0; c < 256; ++c) upper_[c] = ctype.toupper(static_cast<char>(c));
        needle_.reserve(filter.text.size());
        // The filter text passes through the same table, so both sides are compared byte by byte
        // in one form.
        for (char c : filter.text) needle_ += upper_[static_cast<unsigned char>(c)];
    }

    bool matches(const LogEntry& entry) const {
        // Level filter first; show_ has one slot for each of the five level indices.
        if (!show_[static_cast<size_t>(logLevelIndex(entry.level))]) return false;
        // An empty text matches every entry whose level is shown.
        if (needle_.empty()) return true;
        const std::string& hay = entry.text;
        if (hay.size() < needle_.size()) return false;
        const size_t last = hay.size() - needle_.size();
        const char first = needle_[0];
        // Each start position whose first byte matches is extended until a byte differs. Needle
        // "ERR" in "an error" matches at index 3.
        for (size_t i = 0; i <= last; ++i) {
            if (upper_[static_cast<unsigned char>(hay[i])] != first) continue;
            size_t k = 1;
            while (k < needle_.size() && upper_[static_cast<unsigned char>(hay[i + k])] == needle_[k]) ++k;
            if (k == needle_.size()) return true;
        }
        return false;
    }

private:
    std::array<bool, 5> show_;
    std::array<char, 256> upper_{};
    std::string needle_;
};


// Levels outside 0..4 count as 4.
int logLevelIndex(int level) { return level >= 0 && level <= 4 ? level : 4; }

const char* logLevelName(int level) { return kLevelNames[static_cast<size_t>(logLevelIndex(level))]; }

size_t utf8CutLength(std::string_view text, size_t limit) {
    const size_t n = std::min(limit, text.size());
    if (n == 0) return 0;
    // The start of the last sequence: back over at most three continuation bytes.
    size_t start = n - 1;
    while (start > 0 && n - 1 - start < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto lead = static_cast<unsigned char>(text[start]);
    size_t length = 1;
    // For text "aé" (bytes 61 C3 A9) with limit 2, start backs up to 1 and lead C3 gives length 2.
    // Since 1 + 2 > 2, the result is 1 and only "a" is kept; limit 3 keeps all 3 bytes.
    if ((lead & 0xE0) == 0xC0)
        length = 2;
    else if ((lead & 0xF0) == 0xE0)
        length = 3;
    else if ((lead & 0xF8) == 0xF0)
        length = 4;
    // A sequence that the limit cuts is left out whole; stray bytes count one each.
    return start + length > n ? start : n;
}

std::string LogEntry::displayText() const {
    std::string out = text;
    // The error message and the exception text are each appended after a space, only when present.
    // ListPane shortens this text for its rows.
    if (error.isError) {
        out += ' ';
        out += error.message;
    }
    if (hasException) {
        out += ' ';
        out += exceptionText;
    }
    return out;
}

// Builds a fresh matcher, locale table included, on every call; the store's cache avoids this for
// repeated matching.
bool LogFilter::matches(const LogEntry& entry) const { return LogMatcher(*this).matches(entry); }

LogStore::LogStore(LogHistory* history) : history_(history) {}

LogStore::~LogStore() {
    // The window is released first, outside the lock; the cache and the entries are then cleared
    // under it.
    window_.reset();
    std::lock_guard lock(mutex_);
    cache_ = MatchCache{};
    entries_.clear();
}

void LogStore::setWindow(std::unique_ptr<Dialog> window) { window_ = std::move(window); }

void LogStore::logv(int level, const ErrorValue* error, const std::exception* exception, const char* format,
                    va_list args) {
    auto entry = std::make_unique<LogEntry>();
    entry->time = static_cast<int64_t>(std::time(nullptr));
    entry->level = level;
    // vsnprintf ends what it writes with a terminator: the buffer needs no clearing.
    std::array<char, kLogTextMax + 1> buffer;
    // A null format gives an empty text. vsnprintf returns the full length it would have written,
    // so n above kLogTextMax means the text was cut.
    const int n = format != nullptr ? std::vsnprintf(buffer.data(), buffer.size(), format, args) : 0;
    const size_t written = n < 0 ? 0 : std::min(static_cast<size_t>(n), kLogTextMax);
    std::string_view text(buffer.data(), written);
    // A cut text ends at its last whole UTF-8 sequence.
    if (n >= 0 && static_cast<size_t>(n) > kLogTextMax) text = text.substr(0, utf8CutLength(text, kLogTextMax));
    entry->text.assign(text);
    if (error != nullptr) {
        entry->error.message = error->message;
        entry->error.code = error->code;
        entry->error.isError = error->isError;
    }
    if (exception != nullptr) {
        entry->hasException = true;
        entry->exceptionText = exception->what();
    }
    append(std::move(entry));
    // Only nonzero levels fire attention. exchange disarms in the same step, so only the first
    // such entry after arming fires it; a null history skips it.
    if (level != 0 && attentionArmed_.exchange(false) && history_ != nullptr) history_->attention();
}

void LogStore::append(std::unique_ptr<LogEntry> entry) {
    if (entry == nullptr) return;
    if (entry->level != 0) {
        // The unique entry becomes shared here, so pages and the match cache can hold it.
        LogEntryRef stored(std::move(entry));
        // The dropped entry is released after the lock (a page may still hold it).
        LogEntryRef dropped;
        {
            std::lock_guard lock(mutex_);
            // At maxEntries the oldest entry is dropped. If it matched, it is also the oldest
            // match, so only the cache's front needs checking.
            if (entries_.size() >= maxEntries) {
                dropped = std::move(entries_.front());
                entries_.pop_front();
                if (cache_.valid && !cache_.matches.empty() && cache_.matches.front() == dropped)
                    cache_.matches.pop_front();
            }
            // A valid cache gets the new entry when its matcher accepts it, which keeps the cache
            // equal to a full rescan.
            if (cache_.valid && cache_.matcher->matches(*stored)) cache_.matches.push_back(stored);
            entries_.push_back(std::move(stored));
        }
    } else {
        // Level-0 entries go to stderr with their error and exception fields, even when those are
        // empty, and are never stored.
        std::string line = entry->text;
        line += "  ErrorValue: ";
        line += entry->error.message;
        line += "  ex: ";
        line += entry->exceptionText;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    // changed fires outside the lock, for stored and printed entries alike.
    changed();
}

const std::deque<LogEntryRef>& LogStore::matchesLocked(const LogFilter& filter) {
    // A changed filter or an invalid cache rebuilds the matches from all entries in order; the
    // same filter reuses them. The caller must hold mutex_.
    if (!cache_.valid || !(cache_.filter == filter)) {
        cache_.valid = true;
        cache_.filter = filter;
        cache_.matcher = std::make_shared<const LogMatcher>(filter);
        cache_.matches.clear();
        for (const LogEntryRef& entry : entries_)
            if (cache_.matcher->matches(*entry)) cache_.matches.push_back(entry);
    }
    return cache_.matches;
}

size_t LogStore::countMatching(const LogFilter& filter) {
    std::lock_guard lock(mutex_);
    return matchesLocked(filter).size();
}

void LogStore::copyMatching(const LogFilter& filter, size_t skip, size_t max, std::vector<LogEntryRef>& out) {
    std::lock_guard lock(mutex_);
    const std::deque<LogEntryRef>& matches = matchesLocked(filter);
    const size_t count = matches.size();
    // Matches are kept oldest first, so count - 1 - i walks newest first. With 10 matches, skip 3
    // and max 2 on an empty out, matches 6 and 5 are copied; max bounds out's total size, earlier
    // contents included.
    for (size_t i = skip; i < count && out.size() < max; ++i) out.push_back(matches[count - 1 - i]);
}

void LogStore::copyAll(std::vector<LogEntryRef>& out) {
    std::lock_guard lock(mutex_);
    out.reserve(out.size() + entries_.size());
    // Newest first, appended after whatever out already holds.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) out.push_back(*it);
}

size_t LogStore::size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void LogStore::clear() {
    std::deque<LogEntryRef> gone;
    {
        std::lock_guard lock(mutex_);
        // The entries are swapped out under the lock and released after it. The cache stays valid
        // with no matches, which agrees with the now empty store.
        gone.swap(entries_);
        cache_.matches.clear();
    }
    gone.clear();
    changed();
}

// The one log history, built during start-up before main and destroyed at exit.
namespace {
const bool kLogHistoryBuilt = (LogHistory::instance(), true);
}

LogHistory& LogHistory::instance() {
    static LogHistory history;
    return history;
}

LogHistory::LogHistory() : store_(std::make_unique<LogStore>(this)) {}

// The window link is cut before the store, which holds the window, is destroyed.
LogHistory::~LogHistory() {
    windowClosedLink_.disconnect();
    store_.reset();
}

// Each log call forwards its variable arguments to logv with a fixed level, error and exception;
// va_end runs after logv returns.
#define FERRULE_LOG_FORWARD(level, error, exception)         \
    va_list args;                                             \
    va_start(args, format);                                   \
    store_->logv((level), (error), (exception), format, args); \
    va_end(args)

// info is level 1, warning 3, error 4 and internal 0, which is printed but not stored. log passes
// any level, and logLevelIndex treats an out-of-range level as 4.
void LogHistory::info(const char* format, ...) { FERRULE_LOG_FORWARD(1, nullptr, nullptr); }
void LogHistory::info(const ErrorValue& error, const char* format, ...) { FERRULE_LOG_FORWARD(1, &error, nullptr); }
void LogHistory::warning(const char* format, ...) { FERRULE_LOG_FORWARD(3, nullptr, nullptr); }
void LogHistory::warning(const ErrorValue& error, const char* format, ...) {
    FERRULE_LOG_FORWARD(3, &error, nullptr);
}
void LogHistory::error(const char* format, ...) { FERRULE_LOG_FORWARD(4, nullptr, nullptr); }
void LogHistory::error(const ErrorValue& error, const char* format, ...) { FERRULE_LOG_FORWARD(4, &error, nullptr); }
void LogHistory::internal(const char* format, ...) { FERRULE_LOG_FORWARD(0, nullptr, nullptr); }
void LogHistory::internal(const ErrorValue& error, const char* format, ...) {
    FERRULE_LOG_FORWARD(0, &error, nullptr);
}
void LogHistory::internal(const std::exception& exception, const char* format, ...) {
    FERRULE_LOG_FORWARD(0, nullptr, &exception);
}
void LogHistory::log(int level, const char* format, ...) { FERRULE_LOG_FORWARD(level, nullptr, nullptr); }
void LogHistory::log(int level, const ErrorValue& error, const char* format, ...) {
    FERRULE_LOG_FORWARD(level, &error, nullptr);
}
void LogHistory::log(int level, const std::exception& exception, const char* format, ...) {
    FERRULE_LOG_FORWARD(level, nullptr, &exception);
}

#undef FERRULE_LOG_FORWARD

void LogHistory::openWindow(Gui::Object* window) {
    // Any earlier dialog is disconnected and dropped before the new one is made. Only one log
    // window exists, and no old closed signal reaches windowClosed.
    windowClosedLink_.disconnect();
    store_->setWindow(nullptr);
    auto dialog = std::make_unique<Dialog>(window, store_.get());
    dialog->setVisible(false);
    // One connection for the window's life, however often it is shown.
    windowClosedLink_ = dialog->closed.connect([this] { windowClosed(); });
    store_->setWindow(std::move(dialog));
}

void LogHistory::showWindow() {
    if (Dialog* window = store_->window()) {
        // Each show re-centres the window, and arms attention even when there is no window.
        window->centerInWindow();
        window->setVisible(true);
        window->update();
    }
    store_->setAttentionArmed(true);
}

void LogHistory::hideWindow() {
    if (Dialog* window = store_->window()) {
        window->setVisible(false);
        window->update();
        // Hiding emits closed itself, so windowClosed runs through the link just as for any other
        // close.
        window->closed();
    }
    store_->setAttentionArmed(false);
}

void LogHistory::closeWindow() {
    // The link is cut before the dialog is dropped.
    windowClosedLink_.disconnect();
    store_->setWindow(nullptr);
}
