// The harness page "previews": the tree-view switcher over three browser-like rows (a
// sequence of ten frames, a single clip file and a look), drawn as plain 20-pixel rows in list
// mode and as 100-pixel preview rows with thumbnails and captions in preview mode, where
// moving the pointer across a thumbnail scrubs through the sequence. Thumbnails come from the
// test preview thread (testing/gui/preview), which the page starts over fixture frames it
// writes to "preview_frames" in the home folder. Going back to list mode cancels the queued
// thumbnails. The page owns every widget it makes and the thread.
#pragma once

#include "gui/components/tree_view_switcher.h"
#include "gui/core/object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace GuiComponents {
class ImagePreviewElement;
}  // namespace GuiComponents

namespace fixtures {
class TestPreviewThread;
}  // namespace fixtures

namespace Gui::harness {

class PreviewRows : public Object {
public:
    static constexpr int32_t kListRowHeight = 20;
    static constexpr int32_t kPreviewRowHeight = 100;

    struct Row {
        std::string name;
        std::string path;
        bool look = false;
        std::unique_ptr<GuiComponents::ImagePreviewElement> element;
    };

    PreviewRows(Object* parent, fixtures::TestPreviewThread* thread);
    ~PreviewRows() override;

    void setViewType(GuiComponents::TreeViewSwitcher::ViewType type);
    GuiComponents::TreeViewSwitcher::ViewType viewType() const { return viewType_; }
    int32_t rowHeight() const;

    void mouseMoveEvent(MouseEvent& event) override;
    void drawEvent() override;

    std::vector<Row> rows;

private:
    fixtures::TestPreviewThread* thread_;  // the page's
    GuiComponents::TreeViewSwitcher::ViewType viewType_ = GuiComponents::TreeViewSwitcher::ListMode;
};

class PreviewsPage : public Object {
public:
    static constexpr int32_t kWidth = 640;
    static constexpr int32_t kHeight = 360;

    explicit PreviewsPage(Object* parent);
    ~PreviewsPage() override;

    std::unique_ptr<fixtures::TestPreviewThread> thread;
    std::unique_ptr<GuiComponents::TreeViewSwitcher> switcher;
    std::unique_ptr<PreviewRows> previewRows;
};

}  // namespace Gui::harness
