#include "gui/testing/harness/log_page.h"

#include "app/extraction_progress.h"
#include "app/log_history.h"
#include "app/message_list.h"
#include "gui/core/window.h"
#include "gui/testing/harness/place.h"
#include "gui/widgets/button.h"

namespace Gui::harness {

LogPage::LogPage(Object* parent) : Object(parent) {
    name_ = "Log Page";
    showLog = std::make_unique<Button>(this);
    showLog->setText("Log...");
    place(*showLog, 10, 10, 100, 26);
    showLog->clicked.connect([](Control&) { LogHistory::instance().showWindow(); });
    progress = std::make_unique<FXR::ExtractionProgress>(this);
    place(*progress, 130, 10, 300, 84);
    listFrame = std::make_unique<Object>(this);
    place(*listFrame, 10, 110, 420, 200);
    listFrame->setClipChildren(true);
    messages = std::make_unique<FXR::MessageList>(listFrame.get());
    place(*messages, 0, 0, 420, 200);
    LogHistory::instance().openWindow(window());
}

LogPage::~LogPage() {
    LogHistory::instance().closeWindow();
    messages.reset();
    listFrame.reset();
}

}  // namespace Gui::harness
