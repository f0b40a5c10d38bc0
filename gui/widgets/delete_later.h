// Gui::deleteLater: deletes a heap object of the tree on the GUI thread once the current
// event has been handled (through the window's postToGuiThread), so that an object may ask
// for its own deletion from inside one of its handlers or signals.
//
// A request is dropped when the object is destroyed before it runs, and a second request
// for the same object finds it gone. An object without a window is deleted at once only by
// its owner: the request is dropped. GUI thread only.
#pragma once

namespace Gui {

class Object;

void deleteLater(Object* object);

}  // namespace Gui
