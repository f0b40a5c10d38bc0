// The harness page "previews": a file-system panel with its view switcher shown, whose Home
// is a folder of fixture frames ("preview_frames" in the home folder: a camera raw sequence
// of ten frames, a QuickTime file and a look file) and whose preview thread is the test one
// (testing/gui/preview). In list mode the rows are 20 pixels high; in preview mode the clip
// rows grow to 100 pixels with a thumbnail and captions, and moving the pointer across the
// sequence's thumbnail scrubs through its frames; going back to list mode cancels the queued
// thumbnails. The page lists no drives (an empty drive list while it lives, so that its
// frames look the same on every machine) and owns the panel and the thread.
#pragma once

#include "gui/components/file_system_panel.h"
#include "gui/core/object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fixtures {
class TestPreviewThread;
}  // namespace fixtures

namespace platform {
class DriveSource;
}  // namespace platform

namespace Gui::harness {

class PreviewBrowser : public GuiComponents::FileSystemPanel {
public:
    static constexpr const char* kHomeKey = "PreviewsPage.HomeDirectory";

    PreviewBrowser(Object* parent, fixtures::TestPreviewThread* thread);
    GuiComponents::ImagePreviewThread* imagePreviewThread() override;

private:
    fixtures::TestPreviewThread* thread_;  // the page's
};

class PreviewsPage : public Object {
public:
    static constexpr int32_t kWidth = 640;
    static constexpr int32_t kHeight = 360;

    explicit PreviewsPage(Object* parent);
    ~PreviewsPage() override;

    // The fixture folder that Home shows.
    std::string folder;
    std::unique_ptr<fixtures::TestPreviewThread> thread;
    std::unique_ptr<PreviewBrowser> browser;

private:
    std::shared_ptr<platform::DriveSource> drives_;
};

}  // namespace Gui::harness
