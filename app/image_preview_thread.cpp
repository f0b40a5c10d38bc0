/*
 * Names the preview worker and stops it in this class's own destructor; onStop does nothing.
 */
#include "app/image_preview_thread.h"

namespace FXR {

ImagePreviewThread::ImagePreviewThread(Gui::Object* owner) : GuiComponents::ImagePreviewThread(owner) {
    setName("FXR ImagePreview");
}

ImagePreviewThread::~ImagePreviewThread() { stop(); }

void ImagePreviewThread::onStop() {}

}  // namespace FXR
