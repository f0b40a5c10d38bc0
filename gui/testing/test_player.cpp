/*
 * Replays a recorded GUI test into a window and draws where the replayed clicks land. The player
 * reads the test file's events, and its worker thread (started by start) paces them by their
 * recorded timestamps and posts each one to the GUI thread through postAlive. There replayEvent
 * turns the event into a mouse or key call on the window, or a screenshot, then calls
 * eventHandled. The two threads share state_, handled_ and stopRequested_ under mutex_, waiting on
 * one condition variable. The drawer keeps fading marks of replayed clicks plus the pointer image
 * at the last position, and it is drawn on the GUI thread.
 */
#include "gui/testing/test_player.h"

#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "gui/testing/test_file.h"
#include "gui/testing/test_handler.h"

#include <GL/glew.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

namespace Gui {
namespace {

using Clock = std::chrono::steady_clock;

uint64_t nowMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// A decimal int as the recorder writes it (an optional '-' and digits); nothing for any
// other text or a value outside int.
std::optional<int> decimal(const std::string& text) {
    // Eleven characters is enough for "-2147483648"; the int64 accumulator cannot overflow within
    // that length, so the range test below sees the true value: "2147483648" is rejected there.
    if (text.empty() || text.size() > 11) return std::nullopt;
    std::size_t i = text[0] == '-' ? 1 : 0;
    // A lone "-" is not a number; a leading '+' fails the digit test.
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-') value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// How long the player waits for the previous event's handling before it goes on: a second,
// or the milliseconds FERRULE_GUI_TEST_EVENT_WAIT_MS names. The GUI test programs set it
// longer, so a screenshot slowed by a loaded machine is waited for instead of replaying
// the next event out of its order.
std::chrono::milliseconds handlingWait() {
    // The variable is read once per process; a missing, malformed, zero or negative value gives
    // 1000 ms.
    static const std::chrono::milliseconds wait = [] {
        const char* text = std::getenv("FERRULE_GUI_TEST_EVENT_WAIT_MS");
        const std::optional<int> value = text != nullptr ? decimal(text) : std::nullopt;
        return std::chrono::milliseconds(value && *value > 0 ? *value : 1000);
    }();
    return wait;
}

// A missing or malformed timestamp counts as 0, so its gap to the previous event is not waited.
int timestampOf(const TestEvent& event) { return decimal(event.timestamp).value_or(0); }

// Relies on the enum order: every action whose value lies from MOUSE_LEFT_PRESSED to MOUSE_SCROLL
// counts as a mouse action and must carry x and y.
bool isMouseAction(TestEventAction action) { return action >= MOUSE_LEFT_PRESSED && action <= MOUSE_SCROLL; }

constexpr double kTwoPi = 6.283052;  // the circles' own constant

// An outline of 32 straight segments around (x, y).
void drawCircle(double x, double y, double radius) {
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < 32; ++k) {
        const double a = k * kTwoPi / 32;
        glVertex2d(std::cos(a) * radius + x, std::sin(a) * radius + y);
    }
    glEnd();
}

}  // namespace

// ---- drawer ----

GuiTestPlayerEventDrawer::GuiTestPlayerEventDrawer(Window* window) : Object(window) {
    name_ = "Gui Test Player Event Drawer";
    // Layer -10 and the whole client area, so the marks and pointer can be drawn anywhere in the
    // window.
    setLayer(-10);
    Object::setPosition(0, 0, false);
    setSize(window->clientWidth(), window->clientHeight());
    pointerImage_ = window->mousePointerImage();
}

GuiTestPlayerEventDrawer::~GuiTestPlayerEventDrawer() = default;

// Releases and double clicks become marks. They are restamped with the wall time now, because
// drawEvent ages them from that stamp and uses it to find them again.
void GuiTestPlayerEventDrawer::addEvent(const TestEvent& event) {
    const auto x = decimal(event.paramValue(TAG_X));
    const auto y = decimal(event.paramValue(TAG_Y));
    switch (event.action) {
    case MOUSE_LEFT_RELEASED:
    case MOUSE_RIGHT_RELEASED:
    case MOUSE_LEFT_DOUBLE_CLICK:
    case MOUSE_RIGHT_DOUBLE_CLICK: {
        TestEvent mark = event;
        mark.timestamp = std::to_string(nowMs());
        std::lock_guard<std::mutex> lock(marksMutex_);
        marks_.push_back(std::move(mark));
        break;
    }
    // A move only moves the drawn pointer. Presses, scrolls, keys and screenshots return before
    // the pointer update.
    case MOUSE_MOVE:
        break;
    default:
        return;
    }
    // An event without a readable x or y leaves the pointer where it was.
    if (x && y) {
        pointerX_ = *x;
        pointerY_ = *y;
    }
}

size_t GuiTestPlayerEventDrawer::markCount() const {
    std::lock_guard<std::mutex> lock(marksMutex_);
    return marks_.size();
}

void GuiTestPlayerEventDrawer::drawEvent() {
    // While a screenshot is pending, nothing is drawn, so the capture holds no marks or replay
    // pointer.
    if (screenshotPending_) return;
    std::vector<TestEvent> marks;
    {
        std::lock_guard<std::mutex> lock(marksMutex_);
        marks = marks_;
    }
    if (!playing_ && marks.empty()) return;
    const uint64_t now = nowMs();
    std::vector<std::string> expired;
    for (const TestEvent& mark : marks) {
        const uint64_t at = std::strtoull(mark.timestamp.c_str(), nullptr, 10);
        const double age = now > at ? static_cast<double>(now - at) : 0.0;
        // A mark lives one second. A mark 400 ms old is drawn with alpha 0.6, and at 1001 ms it is
        // queued for removal.
        if (age > 1000.0) {
            expired.push_back(mark.timestamp);
            continue;
        }
        const auto x = decimal(mark.paramValue(TAG_X));
        const auto y = decimal(mark.paramValue(TAG_Y));
        if (!x || !y) continue;
        const double alpha = 1.0 - age / 1000.0;
        const bool right = mark.action == MOUSE_RIGHT_RELEASED || mark.action == MOUSE_RIGHT_DOUBLE_CLICK;
        const bool twice = mark.action == MOUSE_LEFT_DOUBLE_CLICK || mark.action == MOUSE_RIGHT_DOUBLE_CLICK;
        // Saves the colour, line, enable and blend state that this drawing changes, and restores
        // it at glPopAttrib.
        glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_RECTANGLE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glLineWidth(2.0f);
        // Yellow for the left button and orange for the right. A double click adds an inner circle
        // of radius 6.
        glColor4d(1.0, right ? 0.5 : 1.0, 0.0, alpha);
        // Marks hold window coordinates; drawing is relative to the drawer's own position.
        const double cx = *x - this->x();
        const double cy = *y - this->y();
        drawCircle(cx, cy, 12);
        if (twice) drawCircle(cx, cy, 6);
        glPopAttrib();
    }
    if (!expired.empty()) {
        std::lock_guard<std::mutex> lock(marksMutex_);
        // Marks are matched by their stamp. Each expired entry removes one mark, so two marks with
        // the same millisecond stamp are both removed.
        for (const std::string& at : expired)
            for (auto it = marks_.begin(); it != marks_.end(); ++it)
                if (it->timestamp == at) {
                    marks_.erase(it);
                    break;
                }
    }
    const int px = pointerX_;
    const int py = pointerY_;
    // The pointer is skipped while either coordinate is negative or the window gave no pointer
    // image.
    if (px >= 0 && py >= 0 && pointerImage_ != nullptr) {
        glPushAttrib(GL_CURRENT_BIT);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        const int w = pointerImage_->width();
        const int h = pointerImage_->height();
        pointerImage_->drawNineSlice(px - this->x(), py - this->y(), w / 2, h / 2, 0, 0, w, h, 0, 0, 0, 0);
        glPopAttrib();
    }
}

// ---- player ----

GuiTestPlayer::GuiTestPlayer(Window& window, GuiTestHandler& handler, GuiTestPlayerEventDrawer& drawer,
                             const std::string& testFile)
        : window_(window), handler_(handler), drawer_(drawer) {
    // The events are copied twice: events_ is what play replays, and expected_ is consumed front
    // first by compare as replayed events come back.
    testFile_ = std::make_unique<GuiTestFile>(testFile, 0, 0, "", true);
    events_ = testFile_->events();
    expected_ = events_;
    eventCount_ = testFile_->eventCount();
    duration_ = testFile_->duration();
    // A file that could not be read names no size; the window keeps its own.
    if (testFile_->windowWidth() > 0 && testFile_->windowHeight() > 0)
        window_.setSize(testFile_->windowWidth(), testFile_->windowHeight());
}

void GuiTestPlayer::start() {
    // Calling it again while the thread runs does nothing.
    if (!thread_.joinable()) thread_ = std::thread([this] { play(); });
}

GuiTestPlayer::~GuiTestPlayer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
        // Setting handled_ together with stopRequested_ is what play reads as abandoned, so it
        // posts no further event before the join.
        handled_ = true;
    }
    condition_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void GuiTestPlayer::pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a running player pauses. The loop then blocks before its next event, and the event
    // already posted still completes.
    if (state_ == Running) state_ = Paused;
}

void GuiTestPlayer::resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == Paused) state_ = Running;
    }
    condition_.notify_all();
}

void GuiTestPlayer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
    }
    condition_.notify_all();
}

void GuiTestPlayer::eventHandled() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handled_ = true;
    }
    condition_.notify_all();
}

// Taking and releasing the lock before notifying means a waiter that has just tested its predicate
// is already asleep and receives this wake-up, so it re-reads handler_.eventInProgress.
void GuiTestPlayer::wake() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    condition_.notify_all();
}

int GuiTestPlayer::state() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

TestResult GuiTestPlayer::compare(const TestEvent& replayed) {
    TestResult result;
    // With nothing left to expect, a default TestResult is returned and nothing is consumed.
    if (expected_.empty()) return result;
    const TestComparison comparison = expected_.front().compare(replayed);
    result.success = comparison.success;
    result.message = comparison.message;
    result.screenshotDifference = comparison.screenshotDifference;
    result.expected = expected_.front();
    result.replayed = replayed;
    expected_.erase(expected_.begin());
    return result;
}

template <class Pred>
bool GuiTestPlayer::waitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout, Pred done) {
    // True only if done() holds at the end. A timeout, or a stop without done(), gives false; a
    // stop still ends the wait early.
    return condition_.wait_for(lock, timeout, [&] { return stopRequested_.load() || done(); }) && done();
}

void GuiTestPlayer::postAlive(std::function<void()> function) {
    std::weak_ptr<Token> token = alive_;
    window_.postToGuiThread([token, function = std::move(function)] {
        if (token.lock()) function();
    });
}

void GuiTestPlayer::play() {
    const std::vector<TestEvent> events = events_;
    // These signals fire on the worker thread; the handler moves them to the GUI thread.
    fileInfo(eventCount_, duration_);
    progress(0, 0);
    if (events.empty()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_ = Finished;
        }
        // Without events the playback is over at once (the handler goes back to idle).
        postAlive([this] { finished(); });
        return;
    }
    drawer_.setPlaying(true);
    // The first event waits 100 ms, as if a previous event had come 100 ms before it.
    int previous = timestampOf(events.front()) - 100;
    const int first = timestampOf(events.front());
    for (size_t i = 0; i < events.size(); ++i) {
        const TestEvent& event = events[i];
        std::unique_lock<std::mutex> lock(mutex_);
        handled_ = false;
        // A stop while paused still replays this event, then ends the loop.
        condition_.wait(lock, [this] { return state_ != Paused || stopRequested_.load(); });
        lock.unlock();
        // The previous event's handling may outlive its replayEvent call (a screenshot waits for
        // its frame). The next event waits for it, at most handlingWait(), so that events stay in
        // order.
        if (handler_.eventInProgress) {
            lock.lock();
            const bool done =
                waitFor(lock, handlingWait(), [this] { return !handler_.eventInProgress.load(); });
            lock.unlock();
            if (!done && !stopRequested_)
                std::cout << " waited > " << handlingWait().count() << " ms for event handling - event dropped?" << std::endl;
        }
        // Reproduces the recorded spacing: timestamps 1000 and 1350 give a 350 ms wait. An equal
        // or earlier timestamp gives no wait.
        const int gap = timestampOf(event) - previous;
        if (gap > 0 && !stopRequested_) {
            lock.lock();
            // The predicate is never true, so this only sleeps for the gap, cut short by a stop.
            waitFor(lock, std::chrono::milliseconds(gap), [] { return false; });
            lock.unlock();
        }
        lock.lock();
        // The destructor marks the event handled: then nothing more is replayed.
        const bool abandoned = stopRequested_ && handled_;
        lock.unlock();
        if (abandoned) break;
        // The event is copied into the task. The alive_ token drops the task if the player is
        // destroyed before the GUI thread runs it.
        postAlive([this, event] { replayEvent(event); });
        // With first at 1000 and the third event at 1800, this reports (3, 800).
        progress(static_cast<int>(i + 1), timestampOf(event) - first);
        lock.lock();
        // Released by replayEvent's eventHandled on the GUI thread, or at once by a stop.
        condition_.wait(lock, [this] { return handled_ || stopRequested_.load(); });
        lock.unlock();
        if (stopRequested_) break;
        previous = timestampOf(event);
    }
    // The last event may still be in the handler's hands (a screenshot waits for its
    // frame): its comparison belongs to this playback, so the end waits for it as the next
    // event would.
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!stopRequested_ && handler_.eventInProgress)
            waitFor(lock, handlingWait(), [this] { return !handler_.eventInProgress.load(); });
        // Finished is set even after a stop, and finished() is still posted, so the handler sees
        // every playback end.
        state_ = Finished;
    }
    drawer_.setPlaying(false);
    postAlive([this] { finished(); });
}

// Returns an empty string for a playable event. Only mouse actions and key presses are checked;
// other actions always pass.
std::string GuiTestPlayer::unplayableReason(const TestEvent& event) {
    const std::string id = std::to_string(event.id);
    if (isMouseAction(event.action)) {
        if (!decimal(event.paramValue(TAG_X)) || !decimal(event.paramValue(TAG_Y)))
            return "Event id " + id + " not replayed: x or y missing or not a number\n";
    } else if (event.action == KEY_PRESS) {
        const auto key = decimal(event.paramValue(TAG_KEY_CODE));
        // A key code must fit the uint8_t that replayEvent stores it in.
        if (!key || *key < 0 || *key > 255)
            return "Event id " + id + " not replayed: keyCode missing or not a number\n";
    }
    return "";
}

void GuiTestPlayer::replayEvent(const TestEvent& event) {
    const std::string reason = unplayableReason(event);
    if (!reason.empty()) {
        // Taken off the expected list so that later events stay paired with theirs.
        TestResult result;
        result.success = false;
        result.replayed = event;
        result.message = reason;
        // The matching expected event is found by id rather than taken from the front, and
        // removed, so later comparisons stay paired with their own events.
        for (auto it = expected_.begin(); it != expected_.end(); ++it)
            if (it->id == event.id) {
                result.expected = *it;
                expected_.erase(it);
                break;
            }
        std::cout << reason << std::flush;
        handler_.addResult(result);
        // Without this call the loop would wait on handled_ forever, because nothing is delivered.
        eventHandled();
        return;
    }
    drawer_.addEvent(event);
    // Set before delivery; the handler clears it when the event's handling ends, and play waits on
    // it before the next event.
    handler_.eventInProgress = true;
    const int x = decimal(event.paramValue(TAG_X)).value_or(0);
    const int y = decimal(event.paramValue(TAG_Y)).value_or(0);
    // The keyboard of a replay holds nothing: what was held when the event was recorded is
    // what the window reports while the event is delivered (none where the file says none).
    const auto modifierValue = decimal(event.paramValue(TAG_MODIFIERS)).value_or(0);
    // A missing or out-of-range modifier value replays with no modifiers held.
    const auto modifiers = static_cast<uint8_t>(modifierValue >= 0 && modifierValue <= 255 ? modifierValue : 0);
    // It lives until replayEvent returns, covering the whole delivery below.
    Window::ReplayedModifiers held(window_, modifiers);
    auto say = [this](const char* text) {
        if (verbose_) std::cout << text << std::endl;
    };
    auto deliver = [this](MouseEvent& mouse, void (Window::*op)(MouseEvent&)) {
        // The flag marks the event as coming from playback.
        mouse.setFromPlayback(true);
        (window_.*op)(mouse);
    };
    try {
        switch (event.action) {
        case MOUSE_LEFT_PRESSED: {
            say("playing left mouse press");
            MouseEvent mouse(x, y, 0, modifiers);
            deliver(mouse, &Window::mousePressEvent);
            break;
        }
        case MOUSE_LEFT_RELEASED: {
            say("playing left mouse release");
            MouseEvent mouse(x, y, 0, modifiers);
            deliver(mouse, &Window::mouseReleaseEvent);
            break;
        }
        case MOUSE_RIGHT_PRESSED: {
            say("playing right mouse press");
            // Button 1 is the right button here, 0 the left, and 2 is used for moves and scrolls.
            MouseEvent mouse(x, y, 1, modifiers);
            deliver(mouse, &Window::mousePressEvent);
            break;
        }
        case MOUSE_RIGHT_RELEASED: {
            say("playing right mouse release");
            MouseEvent mouse(x, y, 1, modifiers);
            deliver(mouse, &Window::mouseReleaseEvent);
            break;
        }
        case MOUSE_LEFT_DOUBLE_CLICK: {
            say("playing left double click");
            MouseEvent mouse(x, y, 0, modifiers);
            deliver(mouse, &Window::mouseDoublePressEvent);
            break;
        }
        case MOUSE_RIGHT_DOUBLE_CLICK: {
            say("playing right double click");
            MouseEvent mouse(x, y, 1, modifiers);
            deliver(mouse, &Window::mouseDoublePressEvent);
            break;
        }
        case MOUSE_MOVE: {
            say("playing mouse move");
            MouseEvent mouse(x, y, 2, modifiers);
            deliver(mouse, &Window::mouseMoveEvent);
            break;
        }
        case MOUSE_SCROLL: {
            say("playing mouse scroll ");
            // A missing value parses as 0; an infinite or NaN delta is also replayed as 0.
            const double delta = std::strtod(event.paramValue(TAG_WHEEL_DELTA_Y).c_str(), nullptr);
            MouseEvent mouse(x, y, 2, Xy<double>(0.0, std::isfinite(delta) ? delta : 0.0), modifiers);
            deliver(mouse, &Window::mouseScrollEvent);
            break;
        }
        case KEY_PRESS: {
            KeyEvent::KeyInfo key{};
            key.keyCode = static_cast<uint8_t>(decimal(event.paramValue(TAG_KEY_CODE)).value_or(0));
            const std::string text = event.paramValue(TAG_UTF8_KEY_CODE);
            // The UTF-8 text is cut to the size of key.text.
            std::memcpy(key.text, text.data(), std::min<size_t>(text.size(), sizeof key.text));
            // Any nonzero value becomes 1.
            key.isCommandKey = decimal(event.paramValue(TAG_IS_COMMAND_KEY)).value_or(0) != 0 ? 1 : 0;
            KeyEvent keyEvent(0, 0, key, modifiers);
            keyEvent.setFromPlayback(true);
            window_.keyDownEvent(keyEvent);
            break;
        }
        case SCREENSHOT:
            // eventInProgress stays set until the handler has used the captured frame, which the
            // next event and the end of play wait for.
            handler_.takeScreenshot();
            break;
        default:
            // Nothing is delivered, so nothing will clear the flag.
            handler_.eventInProgress = false;
            break;
        }
    } catch (const std::exception& e) {
        // No exception reaches the GUI thread's loop from a replayed event.
        std::cout << "replaying event " << event.id << " failed: " << e.what() << std::endl;
    }
    eventHandled();
}

}  // namespace Gui
