// The harness page "log": the extraction page's progress bar and message list, and the log
// window of the process's log history over them, until the main window hosts them.
//
// The page opens the log window as a child of the window when it is made and deletes it when
// it goes. "Log..." shows the window; "Fill" starts the recorded scene (startScene), so that
// a recording can begin from the page alone. The bar is 300 pixels wide; the list lies in a
// clipped frame of 420 x 200. The page owns every widget it makes.
#pragma once

#include "gui/core/object.h"

#include <cstdint>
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
    // The recorded scene: its entries, the first one's time and the window's size.
    static constexpr int kSceneEntries = 60;
    static constexpr int64_t kSceneStart = 1765690000;
    static constexpr int32_t kSceneWindowWidth = 560;
    static constexpr int32_t kSceneWindowHeight = 420;

    explicit LogPage(Object* parent);
    ~LogPage() override;

    // Clears the process's log store and fills it with the scene's fixed entries (levels in
    // turn, one a minute from kSceneStart; every fourth carries an I/O error).
    static void fillScene();
    // fillScene, then the log window in its first state (every level shown, no filter, at the
    // top, kSceneWindowWidth x kSceneWindowHeight), shown. The window must be open.
    static void startScene();

    std::unique_ptr<Button> showLog;
    // Under the shown log window, so that frames of the window alone do not show it.
    std::unique_ptr<Button> fill;
    std::unique_ptr<FXR::ExtractionProgress> progress;
    // Clips the list as the page's scrolling area does; the list may be taller and moved up.
    std::unique_ptr<Object> listFrame;
    std::unique_ptr<FXR::MessageList> messages;
};

}  // namespace harness
}  // namespace Gui
