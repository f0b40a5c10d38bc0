/*
 * Compares one key's command with the handler's record, stop and play keys in turn, then passes
 * the event to recordKeyEvent. The grabber helper adds the handler as a child of whatever object
 * holds the input.
 */
#include "gui/testing/key_routing.h"

#include "gui/core/events.h"
#include "gui/core/object.h"
#include "gui/testing/test_handler.h"

#include <exception>
#include <iostream>

namespace Gui {

bool routeTestKeys(GuiTestHandler* handler, KeyEvent& event, Png* errorIcon) {
    if (handler == nullptr) return true;
    const int key = event.key().command();
    if (key == GuiTestHandler::recordKey()) handler->startRecording();
    if (key == GuiTestHandler::stopKey()) handler->stop();
    if (key == GuiTestHandler::playKey()) {
        if (handler->state() == GuiTestHandler::Idle) {
            try {
                handler->startPlaying();
            } catch (const std::exception& e) {
                std::cout << "caught exception starting play: " << e.what() << std::endl;
            }
        } else if (handler->state() == GuiTestHandler::Recording) {
            handler->showMessage("KELMRAW Converter", "KELMRAW Converter is still in recording mode.",
                                 "Please stop recording and save recording file before playback.", errorIcon);
            // Returning here skips recordKeyEvent. A play key in any state other than idle or
            // recording simply falls through.
            return false;
        }
    }
    handler->recordKeyEvent(event);
    return true;
}

void keepTestHandlerWithGrabber(GuiTestHandler* handler, Object* grabber) {
    // The hasChild check keeps repeated grabs from adding the handler twice.
    if (handler != nullptr && grabber != nullptr && !grabber->hasChild(handler)) grabber->addChild(handler);
}

}  // namespace Gui
