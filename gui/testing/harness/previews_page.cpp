/*
 * Writes fixture frames into a preview_frames folder in the home directory and starts the test
 * preview thread over them. It then lists three rows below a TreeViewSwitcher, whose changes reach
 * PreviewRows::setViewType. PreviewRows keeps one ImagePreviewElement per row, made on the first
 * preview-mode draw and fed pointer moves in row-local coordinates. List mode draws only the
 * names. The page's destructor drops the rows before the switcher and before the thread the
 * elements were given.
 */
#include "gui/testing/harness/previews_page.h"

#include "foundation/env_utils.h"
#include "gui/components/image_preview.h"
#include "gui/core/font.h"
#include "gui/core/window.h"
#include "gui/testing/harness/place.h"
#include "gui/widgets/fill.h"
#include "testing/gui/preview/test_preview_thread.h"
#include "testing/header_builder.h"

#include <filesystem>

namespace Gui::harness {

namespace {

// The frame header fields the captions show.
KelmrawHeader fixtureHeader(uint32_t rateThousandths) {
    // Callers vary only the rate, in thousandths: 23976 for the sequence frames and 25000 for the
    // clip and the look.
    return fixtures::HeaderBuilder(0x00)
        .prefix(3)
        .u32(420, rateThousandths)
        .u32(116, 800)
        .u32(92, 5600)
        .u32(424, 0x10203040)
        .header();
}

}  // namespace

PreviewRows::PreviewRows(Object* parent, fixtures::TestPreviewThread* thread) : Object(parent), thread_(thread) {
    name_ = "Preview Rows";
    setClipChildren(true);
}

// The elements are cleared here, and PreviewsPage resets this object before the thread the
// elements were made with.
PreviewRows::~PreviewRows() { rows.clear(); }

void PreviewRows::setViewType(GuiComponents::TreeViewSwitcher::ViewType type) {
    viewType_ = type;
    // Only list mode cancels the queued previews; update repaints with the new row height.
    if (type == GuiComponents::TreeViewSwitcher::ListMode) GuiComponents::cancelPreviews(thread_);
    update();
}

int32_t PreviewRows::rowHeight() const {
    return viewType_ == GuiComponents::TreeViewSwitcher::PreviewMode ? kPreviewRowHeight : kListRowHeight;
}

void PreviewRows::mouseMoveEvent(MouseEvent& event) {
    Object::mouseMoveEvent(event);
    if (viewType_ != GuiComponents::TreeViewSwitcher::PreviewMode || !event.isInside(*this)) return;
    const int32_t localY = toLocalY(event.y());
    // The row index comes from the local y. For example, y 250 over 100-pixel rows is row 2, which
    // is handed y 50. Rows past the end, or not yet drawn in preview mode, get nothing.
    const size_t index = static_cast<size_t>(localY / rowHeight());
    if (index >= rows.size() || !rows[index].element) return;
    rows[index].element->mouseMoveEvent(toLocalX(event.x()), localY - static_cast<int32_t>(index) * rowHeight());
}

void PreviewRows::drawEvent() {
    Font* font = window_ != nullptr ? window_->defaultFont() : nullptr;
    const bool preview = viewType_ == GuiComponents::TreeViewSwitcher::PreviewMode;
    const int32_t height = rowHeight();
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        const int32_t top = static_cast<int32_t>(i) * height;
        const uint8_t stripe = i % 2 == 0 ? 44 : 49;
        fillRect(0, top, width_, height, stripe, stripe, stripe);
        if (!preview) {
            // The text is centred: a 20-pixel row and a 12-pixel font put it 4 pixels below the
            // row top. With no window or no font the row stays blank.
            if (font != nullptr) font->drawText(5, top + (height - font->size()) / 2, row.name, 215, 215, 215);
            continue;
        }
        if (!row.element) {
            row.element = std::make_unique<GuiComponents::ImagePreviewElement>(window_, thread_, row.look);
            row.element->setPath(row.path);
        } else if (!row.element->isPending() && !row.element->hasResult()) {
            row.element->setPath(row.path);
        }
        row.element->draw(5, top, width_, height, false);
    }
}

PreviewsPage::PreviewsPage(Object* parent) : Object(parent) {
    name_ = "Previews Page";
    const std::filesystem::path folder = std::filesystem::path(getHomeDirectory()) / "preview_frames";
    std::filesystem::create_directories(folder);
    for (int frame = 0; frame < 10; ++frame) {
        char name[32];
        // Frame 3 is written as A001C003_000003.krf; the sequence row's bracketed range names
        // these ten files.
        std::snprintf(name, sizeof name, "A001C003_%06d.krf", frame);
        fixtures::writeFixtureFrame((folder / name).string(), fixtureHeader(23976));
    }
    fixtures::writeFixtureFrame((folder / "Clip.MOV").string(), fixtureHeader(25000));
    fixtures::writeFixtureFrame((folder / "Warm.look").string(), fixtureHeader(25000));

    thread = std::make_unique<fixtures::TestPreviewThread>(this);
    thread->start();
    switcher = std::make_unique<GuiComponents::TreeViewSwitcher>(this);
    // Sits at the top right, 3 pixels in from both edges.
    switcher->setPosition(kWidth - switcher->width() - 3, 3, false);
    previewRows = std::make_unique<PreviewRows>(this, thread.get());
    place(*previewRows, 10, 30, kWidth - 20, kHeight - 40);
    for (const auto& [name, look] : {std::pair{"A001C003_[000000-000009].krf", false}, std::pair{"Clip.MOV", false},
                                     std::pair{"Warm.look", true}}) {
        PreviewRows::Row row;
        row.name = name;
        row.path = (folder / name).string();
        row.look = look;
        previewRows->rows.push_back(std::move(row));
    }
    switcher->viewTypeChanged.connect(
        [this](GuiComponents::TreeViewSwitcher::ViewType type) { previewRows->setViewType(type); });
}

PreviewsPage::~PreviewsPage() {
    previewRows.reset();
    switcher.reset();
    thread.reset();
}

}  // namespace Gui::harness
