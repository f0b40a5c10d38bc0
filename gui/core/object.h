// The node of the GUI's object tree.
//
// Everything the GUI shows or that takes input is a Gui::Object under one Gui::Window. A
// node keeps its geometry (absolute position in the window's client area, origin top left,
// y downwards), visibility, its children in drawing order and two signals; its virtual
// operations give every widget default input dispatch (children from last to first, until
// one accepts) and default drawing (children from first to last, each translated to its
// corner), which widgets override.
//
// Ownership: a child joins its parent's list in its constructor and leaves it in its
// destructor; a parent never deletes its children. A parent destroyed first detaches its
// remaining children (their parent becomes null). An object may also be listed by an object
// that is not its parent; whichever of the two is destroyed first removes that entry. An
// object destroyed while it holds an input grab, is a window overlay or is the window's
// grab-hidden object takes itself out of the window's lists.
//
// Handlers may add or remove children of the object whose children are being visited
// (dispatch, drawing, moves): a removed child is not visited afterwards. The tree belongs
// to the GUI thread. Failures are thrown as ErrorValue with the texts given per operation.
#pragma once

#include "gui/core/events.h"

#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace pylon {
class Gpu;
}

namespace Gui {

class Application;
class Window;

class Object : public boost::signals2::trackable {
public:
    // Takes application, window and gpu from the parent (which must not be null) and joins
    // its child list.
    Object(Object* parent, int32_t layer = -1);
    // The root of a tree (used by Gui::Window only): no parent, layer -1, gpu from the
    // application (none without one).
    explicit Object(Application* application);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // Emitted after the position changed, with the new absolute position.
    boost::signals2::signal<void(Object&, int, int)> moved;
    // Emitted by doResize with the current size.
    boost::signals2::signal<void(Object&, int, int)> resized;
    // Calls the slot first thing in the destructor with the object's address, which is all
    // the slot may use (the parts of derived classes are gone by then). The connection ends
    // with the object, so it also tells whether the object still lives. The signal is made on
    // the first call: an object that nobody watches carries none.
    boost::signals2::connection connectDestroyed(const std::function<void(Object*)>& slot);

    // Inserts by layer: unlayered (-1) first in the order added, then descending layer,
    // equal layers in the order added. An object already listed is not added again.
    // "Child of object cannot be the object itself." for this.
    virtual void addChild(Object* child);
    // "Provided object is not a child of this object and cannot be removed." when the
    // object is not listed.
    virtual void removeChild(Object* child);
    virtual bool hasChild(Object* child);
    virtual void setVisible(bool visible);
    // Absolute, or relative to the parent's absolute position.
    virtual int32_t x(bool absolute = true);
    virtual int32_t y(bool absolute = true);
    // Moves the object and its subtree; every descendant emits `moved` before its ancestor.
    virtual void setPosition(int32_t x, int32_t y, bool absolute = true);
    // Clamps to the limits (the maximum wins where they cross), then doResize.
    virtual void setSize(int32_t width, int32_t height);
    // Stores each dimension that lies within the limits, then emits `resized`.
    virtual void doResize(int32_t width, int32_t height);
    virtual void mouseMoveEvent(MouseEvent& event);
    virtual void mousePressEvent(MouseEvent& event);
    virtual void mouseDoublePressEvent(MouseEvent& event);
    virtual void mouseReleaseEvent(MouseEvent& event);
    virtual void mouseScrollEvent(MouseEvent& event);
    virtual void keyDownEvent(KeyEvent& event);
    virtual void keyUpEvent(KeyEvent& event);
    // Asks the window to redraw; "Logic error. Window must never be null." without one.
    virtual void update();
    // Draws the object and its subtree; called with the model-view matrix at the object's
    // top-left corner, starting from white at the window's drawing opacity. An ErrorValue of beginDraw or drawEvent is printed after the children
    // were drawn ("[GUI] Error in %s::drawEntireObjectEvent '%s'.").
    virtual void drawEntireObjectEvent();
    // Pushes the clip rectangle when clipChildren is set.
    virtual void beginDraw();
    virtual void drawEvent();
    // Draws the children, then pops the clip rectangle when clipChildren is set (also when
    // a child's drawing throws, which passes on).
    virtual void drawChildren();
    virtual void drawOverlay();
    // The rectangle in scissor coordinates (origin bottom left of the client area).
    virtual void clipRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
    virtual bool shouldDrawChild(Object* child);
    // Whether everything the object and its subtree draw stays inside its clip rectangle, so
    // that a frame drawn in part may leave it out where that rectangle is clipped away: the
    // objects that clip their children, unless they draw beyond their rectangle (a shadow) or
    // somewhere else first (an offscreen picture) and say so here.
    virtual bool drawsWithinClipRect() { return clipChildren_; }

    std::string name() const { return name_; }
    Application* application() const { return application_; }
    Window* window() const { return window_; }
    pylon::Gpu* gpu() const { return gpu_; }
    Object* parent() const { return parent_; }
    // The listed children in drawing order.
    std::vector<Object*> children() const;
    // "Cannot reparent object to itself."; position, application, window and gpu stay.
    void setParent(Object* newParent);
    bool isAncestorOf(Object* other) const;
    bool isVisible() const { return visible_; }
    // Visible, listed by its parent, and so every ancestor up to the window: the object is
    // drawn and can get input.
    bool isShown() const;
    void setClipChildren(bool clip) { clipChildren_ = clip; }
    bool clipChildren() const { return clipChildren_; }
    int32_t layer() const { return layer_; }
    // Stores the layer and re-sorts the object among its siblings (only the layer without
    // a parent).
    void setLayer(int32_t layer);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t minimumWidth() const { return minimumWidth_; }
    int32_t minimumHeight() const { return minimumHeight_; }
    int32_t maximumWidth() const { return maximumWidth_; }
    int32_t maximumHeight() const { return maximumHeight_; }
    // Store the limits; the current size is not re-clamped.
    void setMinimumSize(int32_t width, int32_t height);
    void setMaximumSize(int32_t width, int32_t height);
    // Adds the delta to the object and its subtree without calling setPosition.
    void moveBy(int32_t dx, int32_t dy);
    int32_t toLocalX(int32_t windowX) const { return windowX - x_; }
    int32_t toLocalY(int32_t windowY) const { return windowY - y_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool isHidden() const { return hidden_; }

protected:
    // While on, the object is told once (lostFromView) when it stops being shown (isShown): it
    // or an ancestor is hidden, or it leaves the tree; the watch has ended then. For the few
    // objects that hold something while shown (a slider's hidden pointer during a fine drag).
    // Checked whenever an object is hidden or leaves a list, which costs nothing while no
    // object watches. GUI thread.
    void watchShown(bool on);
    virtual void lostFromView() {}
    // The default dispatch: children from last to first, skipping invisible ones, until
    // the event is accepted.
    template <class E>
    void dispatchToChildren(E& event, void (Object::*handler)(E&));
    // Draws the objects of the list in order, each translated to its corner relative to this
    // object, skipping null entries, hidden or invisible objects, those shouldDrawChild
    // refuses and, in a frame drawn in part, those that lie outside the clip; then pops the
    // clip rectangle when clipChildren is set (also when a drawing throws, which passes on).
    // Entries must stay in place while they are walked (a copy, or the child list under its
    // walk guard). Made for std::list<Object*> and std::vector<Object*>.
    template <class List>
    void drawChildList(const List& objects);
    // Whether, in a frame drawn in part, the object's clip rectangle lies wholly outside the
    // window's current one and drawsWithinClipRect says nothing of it could show.
    bool liesOutsideClip();

    std::string name_ = "Object";
    Application* application_ = nullptr;
    Window* window_ = nullptr;
    pylon::Gpu* gpu_ = nullptr;
    Object* parent_ = nullptr;
    bool visible_ = true;
    bool clipChildren_ = false;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t minimumWidth_ = 0;
    int32_t minimumHeight_ = 0;
    int32_t maximumWidth_ = -1;
    int32_t maximumHeight_ = -1;
    int32_t layer_ = -1;
    bool hidden_ = false;

private:
    friend class Window;

    // Keeps list entries in place while the children are walked: a removal only clears its
    // entry, and the cleared entries go when the outermost walk ends.
    class ChildWalk {
    public:
        explicit ChildWalk(Object& owner);
        ~ChildWalk();
        ChildWalk(const ChildWalk&) = delete;
        ChildWalk& operator=(const ChildWalk&) = delete;

    private:
        Object& owner_;
    };

    std::list<Object*>::iterator findChild(Object* child);
    void eraseChild(std::list<Object*>::iterator entry);
    void detachFromLists();

    std::list<Object*> children_;
    // Listed children whose layer is not -1: without any, an unlayered child goes last.
    std::size_t layeredEntries_ = 0;
    int walkDepth_ = 0;
    bool hasClearedEntries_ = false;
    // This object's entry in its parent's list, valid while inParentList_: the parent finds
    // and removes it without searching its list.
    std::list<Object*>::iterator parentEntry_;
    bool inParentList_ = false;
    // Objects other than the parent whose child list holds this object.
    std::vector<Object*> listedBy_;
    // Something may have stopped being shown (hidden, or out of a list): the watching
    // objects that are no longer shown are told.
    static void checkShownWatches();
    bool watchingShown_ = false;
    // Entries of this object in the window's grab, overlay, grab-hidden and tooltip slots.
    std::atomic<int> windowEntries_{0};
    std::unique_ptr<boost::signals2::signal<void(Object*)>> destroyed_;
};

}  // namespace Gui
