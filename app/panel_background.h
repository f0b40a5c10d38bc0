// The opaque grey (39, 39, 39) background of the selection editor's and the preview's panels,
// drawn by their drawEvent over the whole panel. Inside the panel's offscreen image it
// replaces the transparent clear with opaque grey, as a clear of the colour buffer would;
// drawn straight into the window (a panel without its image) it covers only the panel's own
// rectangle. GUI thread, inside a drawEvent.
#pragma once

namespace Gui {
class Object;
}

namespace FXR {

void fillPanelBackground(const Gui::Object& panel);

}  // namespace FXR
