/*
 * Implements the toolkit's object tree. Each Object keeps absolute coordinates, a list of children
 * kept in layer order, and a parent pointer with an iterator to its own entry in the parent's
 * list. An object may also be listed by objects other than its parent; those listers are recorded
 * in listedBy_, so either side can unlink the other when it is destroyed. While a child list is
 * walked, ChildWalk turns erasures into null entries that are purged when the outermost walk ends,
 * so every loop over children_ skips nulls. Drawing runs through a list front to back and event
 * dispatch runs back to front; objects that watch being shown are told once when they drop out of
 * the window's tree.
 */
#include "gui/core/object.h"

#include "foundation/error_value.h"
#include "gpu/scoped_guards.h"
#include "gui/core/application.h"
#include "gui/core/window.h"

#include <GL/glew.h>
#include <algorithm>
#include <cstdio>
#include <mutex>

namespace Gui {

// Walks nest, for example when an event handler walks the same object again; walkDepth_ counts
// them.
Object::ChildWalk::ChildWalk(Object& owner) : owner_(owner) { ++owner_.walkDepth_; }

Object::ChildWalk::~ChildWalk() {
    // Only the outermost walk purges the entries eraseChild nulled, so no iterator held by an
    // enclosing loop is invalidated.
    if (--owner_.walkDepth_ == 0 && owner_.hasClearedEntries_) {
        owner_.children_.remove(nullptr);
        owner_.hasClearedEntries_ = false;
    }
}

// The parent must be non-null: application, window and GPU are taken from it, and the object joins
// the parent's list at the place its layer sorts to.
Object::Object(Object* parent, int32_t layer)
        : application_(parent->application_),
          window_(parent->window_),
          gpu_(parent->gpu_),
          parent_(parent),
          layer_(layer) {
    parent->addChild(this);
}

// A root object has no parent, and no window is set here; a null application also leaves the GPU
// null.
Object::Object(Application* application)
        : application_(application), gpu_(application != nullptr ? application->gpu() : nullptr) {}

Object::~Object() {
    // Slots see the object before any unlinking, while it is still in its parent and window.
    if (destroyed_ != nullptr) (*destroyed_)(this);
    if (watchingShown_) watchShown(false);
    // The window counts entries it holds for this object; a window does not forget itself.
    if (windowEntries_.load() > 0 && window_ != nullptr && window_ != this) window_->forgetObject(this);
    if (parent_ != nullptr) {
        try {
            parent_->removeChild(this);
        } catch (const ErrorValue&) {
            // Not listed any more (a derived removeChild refused or dropped it): nothing
            // to undo.
        }
    }
    // Unlinks from the strangers that list this object and orphans its own children, which keep
    // existing with a null parent.
    detachFromLists();
    // The children it leaves behind are no longer in the window's tree.
    checkShownWatches();
}

namespace {

// The objects that watch whether they are shown; the count lets every hide that finds none
// return at once.
std::mutex watchMutex;
// Raw pointers; each object removes itself through watchShown(false), which the destructor calls.
std::vector<Object*> shownWatches;
// Mirrors shownWatches.size(), so checkShownWatches can return without taking the lock.
std::atomic<int> shownWatchCount{0};

}  // namespace

void Object::watchShown(bool on) {
    std::lock_guard<std::mutex> lock(watchMutex);
    // Repeated calls with the same value change nothing, so the list never holds an object twice.
    if (on == watchingShown_) return;
    watchingShown_ = on;
    if (on)
        shownWatches.push_back(this);
    else
        shownWatches.erase(std::remove(shownWatches.begin(), shownWatches.end(), this), shownWatches.end());
    shownWatchCount.store(static_cast<int>(shownWatches.size()));
}

void Object::checkShownWatches() {
    if (shownWatchCount.load() == 0) return;
    // Collected under the lock and told after it is released, since lostFromView may call
    // watchShown, which locks again.
    std::vector<Object*> lost;
    {
        std::lock_guard<std::mutex> lock(watchMutex);
        for (Object* object : shownWatches)
            if (!object->isShown()) lost.push_back(object);
    }
    // A told object may end or start watches: each is told only while it still watches.
    for (Object* object : lost) {
        {
            std::lock_guard<std::mutex> lock(watchMutex);
            if (!object->watchingShown_) continue;
        }
        // Watching stops before the call, so each object is told at most once per watch.
        object->watchShown(false);
        object->lostFromView();
    }
}

bool Object::isShown() const {
    const Object* at = this;
    // Every object from this one up to the top must be visible and still in its parent's list. The
    // top must be the window itself and visible. An object cut off from its parent with a null
    // parent_ ends the walk early and counts as not shown.
    for (; at->parent_ != nullptr; at = at->parent_)
        if (!at->visible_ || !at->inParentList_) return false;
    return at == window_ && at->visible_;
}

boost::signals2::connection Object::connectDestroyed(const std::function<void(Object*)>& slot) {
    // The signal is created on first connection, so objects nobody watches carry only a null
    // pointer.
    if (destroyed_ == nullptr) destroyed_ = std::make_unique<boost::signals2::signal<void(Object*)>>();
    return destroyed_->connect(slot);
}

void Object::detachFromLists() {
    // Lists of other objects that still hold this one.
    std::vector<Object*> listers;
    // Swapping leaves listedBy_ empty before the listers are visited.
    listers.swap(listedBy_);
    for (Object* lister : listers) {
        auto entry = lister->findChild(this);
        // The lister's own walk state decides whether its entry is erased or nulled.
        if (entry != lister->children_.end()) lister->eraseChild(entry);
    }
    // Children that outlive this object: forget the parent, or the listing.
    for (Object*& child : children_) {
        if (child == nullptr) continue;
        if (child->parent_ == this) {
            child->parent_ = nullptr;
            child->inParentList_ = false;
        } else {
            auto& by = child->listedBy_;
            by.erase(std::remove(by.begin(), by.end(), this), by.end());
        }
        // Nulled rather than erased inside the loop; the whole list is cleared afterwards.
        child = nullptr;
    }
    children_.clear();
    // No entries remain, so the layered count restarts at zero.
    layeredEntries_ = 0;
}

std::list<Object*>::iterator Object::findChild(Object* child) {
    if (child == nullptr) return children_.end();
    // A child of this object keeps its own entry; only other listed objects are searched.
    if (child->parent_ == this) return child->inParentList_ ? child->parentEntry_ : children_.end();
    return std::find(children_.begin(), children_.end(), child);
}

void Object::eraseChild(std::list<Object*>::iterator entry) {
    Object* child = *entry;
    // Keeps layeredEntries_ equal to the number of layered entries, which addChild uses to skip
    // its scan.
    if (child->layer_ != -1) --layeredEntries_;
    if (child->parent_ == this) child->inParentList_ = false;
    // During a walk the entry is nulled and purged when the walk ends; otherwise it is erased now.
    if (walkDepth_ > 0) {
        *entry = nullptr;
        hasClearedEntries_ = true;
    } else {
        children_.erase(entry);
    }
}

void Object::addChild(Object* child) {
    if (child == this) throw ErrorValue("Child of object cannot be the object itself.");
    // A null child, or one already listed here, is ignored.
    if (child == nullptr || findChild(child) != children_.end()) return;
    const int32_t layer = child->layer_;
    auto it = children_.end();
    // Without layered siblings an unlayered child goes last; otherwise before the first
    // layered sibling that sorts after it.
    if (layer != -1 || layeredEntries_ != 0) {
        // Example: with children of layers -1, 5, 2 and a new child of layer 3, the scan skips the
        // unlayered child, passes 5 and stops at 2, giving -1, 5, 3, 2. Layers therefore stay in
        // descending order after all unlayered children, and a child with an equal layer goes
        // after its equals.
        for (it = children_.begin(); it != children_.end(); ++it) {
            Object* sibling = *it;
            if (sibling == nullptr || sibling->layer_ == -1) continue;
            if (layer == -1 || sibling->layer_ < layer) break;
        }
    }
    it = children_.insert(it, child);
    if (layer != -1) ++layeredEntries_;
    // Only the parent's list keeps the iterator. Any other list is recorded on the child, so the
    // child can later unlink from it.
    if (child->parent_ == this) {
        child->parentEntry_ = it;
        child->inParentList_ = true;
    } else {
        child->listedBy_.push_back(this);
    }
}

void Object::removeChild(Object* child) {
    auto entry = findChild(child);
    // Throws for an object not listed here, including null.
    if (entry == children_.end())
        throw ErrorValue("Provided object is not a child of this object and cannot be removed.");
    eraseChild(entry);
    if (child->parent_ != this) {
        auto& by = child->listedBy_;
        by.erase(std::remove(by.begin(), by.end(), this), by.end());
    }
    // The removed object, and its subtree with it, may have left the window's tree.
    checkShownWatches();
}

bool Object::hasChild(Object* child) { return findChild(child) != children_.end(); }

std::vector<Object*> Object::children() const {
    std::vector<Object*> list;
    list.reserve(children_.size());
    // A copy without the null entries of an ongoing walk, so callers may change the list while
    // they use it.
    for (Object* child : children_)
        if (child != nullptr) list.push_back(child);
    return list;
}

void Object::setVisible(bool visible) {
    visible_ = visible;
    // Only hiding can take objects out of view; showing sends nothing.
    if (!visible) checkShownWatches();
}

int32_t Object::x(bool absolute) {
    // x_ is stored absolute; the relative value subtracts the parent's stored x. For example, a
    // parent at 100 and a child x_ of 130 give 30.
    if (absolute || parent_ == nullptr) return x_;
    return x_ - parent_->x(true);
}

int32_t Object::y(bool absolute) {
    if (absolute || parent_ == nullptr) return y_;
    return y_ - parent_->y(true);
}

void Object::setPosition(int32_t x, int32_t y, bool absolute) {
    const int32_t oldX = x_;
    const int32_t oldY = y_;
    // Relative input is made absolute against the parent: with the parent at x 100,
    // setPosition(30, y, false) stores 130.
    if (absolute || parent_ == nullptr) {
        x_ = x;
        y_ = y;
    } else {
        x_ = x + parent_->x(true);
        y_ = y + parent_->y(true);
    }
    // The whole subtree shifts by the change, so every descendant keeps its offset.
    const int32_t dx = x_ - oldX;
    const int32_t dy = y_ - oldY;
    {
        ChildWalk walk(*this);
        for (Object* child : children_) {
            if (child == nullptr) continue;
            child->x_ += dx;
            child->y_ += dy;
            {
                // Grandchildren move through moveBy, which recurses over their own subtrees, so
                // each child reports its move after its descendants.
                ChildWalk childWalk(*child);
                for (Object* grandchild : child->children_)
                    if (grandchild != nullptr) grandchild->moveBy(dx, dy);
            }
            child->moved(*child, child->x_, child->y_);
        }
    }
    // This object reports last, after every descendant.
    moved(*this, x_, y_);
}

void Object::moveBy(int32_t dx, int32_t dy) {
    x_ += dx;
    y_ += dy;
    {
        ChildWalk walk(*this);
        for (Object* child : children_)
            if (child != nullptr) child->moveBy(dx, dy);
    }
    moved(*this, x_, y_);
}

void Object::setSize(int32_t width, int32_t height) {
    // Clamped to the minimum first, then to any maximum, where -1 means none. When a minimum
    // exceeds the maximum the result falls below the minimum, and doResize then leaves that side
    // unchanged.
    width = std::max(width, minimumWidth_);
    height = std::max(height, minimumHeight_);
    if (maximumWidth_ != -1) width = std::min(width, maximumWidth_);
    if (maximumHeight_ != -1) height = std::min(height, maximumHeight_);
    doResize(width, height);
}

void Object::doResize(int32_t width, int32_t height) {
    // A value outside the limits is ignored per side; resized is emitted even when neither side
    // changed.
    if (width >= minimumWidth_ && (maximumWidth_ == -1 || width <= maximumWidth_)) width_ = width;
    if (height >= minimumHeight_ && (maximumHeight_ == -1 || height <= maximumHeight_)) height_ = height;
    resized(*this, width_, height_);
}

// The current size is not clamped again; the limits apply from the next setSize or doResize.
void Object::setMinimumSize(int32_t width, int32_t height) {
    minimumWidth_ = width;
    minimumHeight_ = height;
}

void Object::setMaximumSize(int32_t width, int32_t height) {
    maximumWidth_ = width;
    maximumHeight_ = height;
}

void Object::setParent(Object* newParent) {
    if (newParent == this) throw ErrorValue("Cannot reparent object to itself.");
    // Throws if the current parent does not list this object.
    if (parent_ != nullptr) parent_->removeChild(this);
    parent_ = newParent;
    if (newParent != nullptr) {
        // Already listed by the new parent as a stranger: that entry becomes the child's own.
        const auto stranger = std::find(listedBy_.begin(), listedBy_.end(), newParent);
        if (stranger != listedBy_.end()) {
            listedBy_.erase(stranger);
            // With the stored iterator, the following addChild finds the entry and returns without
            // inserting a second one.
            const auto entry = std::find(newParent->children_.begin(), newParent->children_.end(), this);
            if (entry != newParent->children_.end()) {
                parentEntry_ = entry;
                inParentList_ = true;
            }
        }
        // Otherwise the object is inserted where its layer sorts to. A null newParent leaves the
        // object without a parent.
        newParent->addChild(this);
    }
}

bool Object::isAncestorOf(Object* other) const {
    if (other == nullptr) return false;
    // The walk starts at other's parent, so an object is not its own ancestor.
    for (Object* up = other->parent_; up != nullptr; up = up->parent_)
        if (up == this) return true;
    return false;
}

void Object::setLayer(int32_t layer) {
    // Lists holding this object count it as layered or not.
    if ((layer_ == -1) != (layer == -1)) {
        const auto adjust = [layer](Object& lister) {
            if (layer == -1) --lister.layeredEntries_;
            else ++lister.layeredEntries_;
        };
        // Strangers' lists keep the entry where it is; only their counts change.
        for (Object* lister : listedBy_) adjust(*lister);
        if (parent_ != nullptr && inParentList_) adjust(*parent_);
    }
    layer_ = layer;
    if (parent_ == nullptr) return;
    // Removing and re-adding moves the entry to the position of the new layer. The counts above
    // already match the new layer, so eraseChild and addChild keep them balanced. removeChild
    // throws when the parent does not list this object.
    parent_->removeChild(this);
    parent_->addChild(this);
}

template <class E>
void Object::dispatchToChildren(E& event, void (Object::*handler)(E&)) {
    ChildWalk walk(*this);
    auto it = children_.end();
    // The last entry in the list, drawn last, is offered the event first. Children that are not
    // visible are skipped. An event already accepted reaches no further child.
    while (it != children_.begin()) {
        --it;
        if (event.isAccepted()) return;
        Object* child = *it;
        if (child == nullptr || !child->visible_) continue;
        (child->*handler)(event);
    }
}

// Instantiated here for the mouse and key event types.
template void Object::dispatchToChildren<MouseEvent>(MouseEvent&, void (Object::*)(MouseEvent&));
template void Object::dispatchToChildren<KeyEvent>(KeyEvent&, void (Object::*)(KeyEvent&));

void Object::mouseMoveEvent(MouseEvent& event) { dispatchToChildren(event, &Object::mouseMoveEvent); }

void Object::mousePressEvent(MouseEvent& event) { dispatchToChildren(event, &Object::mousePressEvent); }

void Object::mouseDoublePressEvent(MouseEvent& event) { dispatchToChildren(event, &Object::mouseDoublePressEvent); }

void Object::mouseReleaseEvent(MouseEvent& event) { dispatchToChildren(event, &Object::mouseReleaseEvent); }

void Object::mouseScrollEvent(MouseEvent& event) { dispatchToChildren(event, &Object::mouseScrollEvent); }

void Object::keyDownEvent(KeyEvent& event) { dispatchToChildren(event, &Object::keyDownEvent); }

void Object::keyUpEvent(KeyEvent& event) { dispatchToChildren(event, &Object::keyUpEvent); }

void Object::update() {
    if (window_ == nullptr) throw ErrorValue("Logic error. Window must never be null.");
    // The window takes the redraw request; other objects forward it to the window.
    if (window_ != this) window_->update();
}

void Object::drawEntireObjectEvent() {
    if (hidden_ || !visible_ || width_ <= 0 || height_ <= 0) return;
    // Alpha carries the window's drawing opacity; the colour stays white.
    glColor4f(1.0f, 1.0f, 1.0f, window_ != nullptr ? window_->drawingOpacity() : 1.0f);
    ErrorValue failure;
    try {
        // A failure in beginDraw or drawEvent is held so the children still draw; it is reported
        // after them.
        beginDraw();
        drawEvent();
    } catch (const ErrorValue& error) {
        failure = error;
    }
    drawChildren();
    if (failure.isError) {
        std::printf("[GUI] Error in %s::drawEntireObjectEvent '%s'.\n", name_.c_str(), failure.message.c_str());
        std::fflush(stdout);
    }
}

void Object::beginDraw() {
    if (!clipChildren_) return;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    clipRect(x, y, width, height);
    // Pushed here and popped by drawChildList after the children, under the same clipChildren_ and
    // window condition.
    if (window_ != nullptr) window_->pushClipRect(x, y, width, height);
}

void Object::drawEvent() {}

void Object::drawChildren() {
    ChildWalk walk(*this);
    drawChildList(children_);
}

template <class List>
void Object::drawChildList(const List& objects) {
    const bool clip = clipChildren_ && window_ != nullptr;
    try {
        for (Object* child : objects) {
            if (child == nullptr || child->hidden_ || !child->visible_ || !shouldDrawChild(child)) continue;
            // In partial redraws, children wholly clipped away are skipped.
            if (window_ != nullptr && window_->drawingInPart() && child->liesOutsideClip()) continue;
            pylon::scoped_matrix matrix;
            // Each child draws inside a scoped matrix guard, translated to its position relative
            // to this object.
            glTranslated(child->x(false), child->y(false), 0.0);
            child->drawEntireObjectEvent();
        }
    } catch (...) {
        // The pop matches beginDraw's push even when a child throws; the error then propagates.
        if (clip) window_->popClipRect();
        throw;
    }
    if (clip) window_->popClipRect();
}

template void Object::drawChildList<std::list<Object*>>(const std::list<Object*>&);
template void Object::drawChildList<std::vector<Object*>>(const std::vector<Object*>&);

void Object::drawOverlay() {}

void Object::clipRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    if (parent_ != nullptr) {
        parent_->clipRect(x, y, width, height);
        x += this->x(false);
        // Clip rectangles are in bottom-up window pixels, and height here is still the parent's.
        // With client height 600, a root at y 0 with height 600 gives y 0. A child at relative y
        // 100 with height 50 then gets 0 + 600 - 50 - 100 = 450.
        y += height - height_ - this->y(false);
    } else {
        x = x_;
        y = (window_ != nullptr ? window_->clientHeight() : 0) - height_ - y_;
    }
    width = width_;
    height = height_;
}

bool Object::shouldDrawChild(Object*) { return true; }

bool Object::liesOutsideClip() {
    // Only objects that draw within their clip rectangle and have an area are tested; the rest
    // always count as inside.
    if (!drawsWithinClipRect() || width_ <= 0 || height_ <= 0) return false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    clipRect(x, y, width, height);
    // Reached from drawChildList only when the window is set.
    return window_->clippingStack().clipsAway(x, y, width, height);
}

bool MouseEvent::isInside(Object& object) const {
    const int32_t left = object.x(true);
    const int32_t top = object.y(true);
    // Half-open in absolute coordinates: an object at x 10 with width 20 contains x 10 through 29.
    return left <= x_ && x_ < left + object.width() && top <= y_ && y_ < top + object.height();
}

bool KeyEvent::isInside(Object& object) const {
    const int32_t left = object.x(true);
    const int32_t top = object.y(true);
    return left <= x_ && x_ < left + object.width() && top <= y_ && y_ < top + object.height();
}

void Event::printParticipants() const {
    std::printf("-- Participants\n");
    // One name per line.
    for (Object* participant : participants_) std::printf("%s\n", participant->name().c_str());
    std::fflush(stdout);
}

}  // namespace Gui
