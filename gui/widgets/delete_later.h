// Gui::deleteLater: deletes an object of the tree on the GUI thread once the current event
// has been handled (through the window's postToGuiThread), so that an object may ask for its
// own deletion from inside one of its handlers or signals.
//
// The request takes the object over: the caller hands in the one owner of an object made
// with new (never a member, an object on the stack, or one that a std::unique_ptr elsewhere
// still holds). A self-deleting object passes std::unique_ptr<Object>(this). A request is
// dropped when the object is destroyed before it runs, and a second request for the same
// object finds it gone. An object without a window is deleted at once; a request that its
// window drops unrun leaves the object. GUI thread only.
#pragma once

#include <memory>

namespace Gui {

class Object;

void deleteLater(std::unique_ptr<Object> object);

}  // namespace Gui
