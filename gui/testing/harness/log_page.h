// The harness page "log": the extraction page's progress bar and message list, and the log
// window of the process's log history over them, until the main window hosts them.
//
// The page opens the log window as a child of the window when it is made and deletes it when
// it goes. "Log..." shows the window. The bar is 300 pixels wide; the list lies in a clipped
// frame of 420 x 200. The page owns every widget it makes.
#pragma once

#include "gui/core/object.h"

#include <memory>

namespace FXR {
class ExtractionProgress;
class MessageList;
}  // namespace FXR

namespace Gui {

class Button;

namespace harness {

class LogPage : public Object {
public:
    static constexpr int32_t kWidth = 600;
    static constexpr int32_t kHeight = 440;

    explicit LogPage(Object* parent);
    ~LogPage() override;

    std::unique_ptr<Button> showLog;
    std::unique_ptr<FXR::ExtractionProgress> progress;
    // Clips the list as the page's scrolling area does; the list may be taller and moved up.
    std::unique_ptr<Object> listFrame;
    std::unique_ptr<FXR::MessageList> messages;
};

}  // namespace harness
}  // namespace Gui
