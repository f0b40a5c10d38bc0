// The GUI test keys as every window that hosts a test handler routes them, after its own
// tree has had the key: the record key starts recording, the stop key stops, the play key
// plays while idle (while recording it shows the "still in recording mode" box instead, and
// that key is not recorded), then the key goes to the handler's recordKeyEvent. An object
// that grabs the window's input gets the handler among its children, so that recording and
// playback keep seeing the events the grab routes to it (a dialog, a menu).
#pragma once

namespace Gui {

class GuiTestHandler;
class KeyEvent;
class Object;
class Png;

// Steps the test keys for one key press; a null handler does nothing. errorIcon is the icon
// of the "still in recording mode" box (may be null). Returns false when the box was shown.
bool routeTestKeys(GuiTestHandler* handler, KeyEvent& event, Png* errorIcon);

// Adds the handler to the grabbing object's children unless it is there already; null
// handler or object do nothing.
void keepTestHandlerWithGrabber(GuiTestHandler* handler, Object* grabber);

}  // namespace Gui
