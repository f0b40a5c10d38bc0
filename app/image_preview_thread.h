// FXR::ImagePreviewThread: the program's preview thread, named "FXR ImagePreview". It adds no
// decoder (decodeFrame stays pure) and the program makes none: the browsers stay in list mode
// (the main window's imagePreviewThread() is null).
#pragma once

#include "gui/components/image_preview.h"

namespace FXR {

class ImagePreviewThread : public GuiComponents::ImagePreviewThread {
public:
    explicit ImagePreviewThread(Gui::Object* owner);
    // Stops the worker while this class is whole: the base's destructor would stop it only
    // after this part (its onStop, and a decoder a subclass adds) is gone.
    ~ImagePreviewThread() override;

protected:
    void onStop() override;
};

}  // namespace FXR
