// FXR::FloatingPanel: the base of the selection editor's and the preview's panels until the
// floating panels' shared base is in the tree: a plain object on the panels' layer (100)
// that keeps its children inside its own area, as a panel's offscreen image does, and
// paints an opaque grey (39, 39, 39) background under them. GUI thread only.
#pragma once

#include "gui/core/object.h"

namespace FXR {

class FloatingPanel : public Gui::Object {
public:
    explicit FloatingPanel(Gui::Object* parent);
    ~FloatingPanel() override;

    // Drawn straight into the window, the background is a filled rectangle (a clear would
    // take the whole window).
    void drawEvent() override;
};

}  // namespace FXR
