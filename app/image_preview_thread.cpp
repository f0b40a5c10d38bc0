#include "app/image_preview_thread.h"

namespace FXR {

ImagePreviewThread::ImagePreviewThread(Gui::Object* owner) : GuiComponents::ImagePreviewThread(owner) {
    setName("FXR ImagePreview");
}

void ImagePreviewThread::onStop() {}

}  // namespace FXR
