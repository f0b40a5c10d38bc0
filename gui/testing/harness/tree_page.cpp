/*
 * Builds the tree page: folder and clip items under a hidden root, a TaskRow that draws its
 * progress bar after its text, and twenty-four numbered rows. A status label is written by the
 * tree's activation, edit and drag-release signals. Icons come from the window's KelmResource
 * registry when one is reachable. The destructor stops the task row before the tree and its items
 * go.
 */
#include "gui/testing/harness/tree_page.h"

#include "gui/core/kelm_resource.h"
#include "gui/core/window.h"
#include "gui/widgets/label.h"
#include "gui/widgets/tree.h"

namespace Gui::harness {
namespace {

// A task row that draws its bar after the text, as the browsers' folder rows do.
class TaskRow : public TaskItem {
public:
    using TaskItem::TaskItem;
    int32_t draw(int32_t x, int32_t y, int32_t width, int32_t rowHeight, bool drawExpander) override {
        const int32_t used = TaskItem::draw(x, y, width, rowHeight, drawExpander);
        // The bar starts 8 pixels past the text and is 80 wide, and returning used + 88 counts
        // both. For example, 120 pixels of text put the bar at x + 128, and the call returns 208.
        drawProgress(x + used + 8, y, 80, rowHeight);
        return used + 88;
    }
};

Png* registryImage(Object& object, const char* name) {
    Window* window = object.window();
    // Null when there is no window yet, or when its resources are not a KelmResource; the items
    // may then get null icons.
    auto* registry = window != nullptr ? dynamic_cast<KelmResource*>(window->resources()) : nullptr;
    return registry != nullptr ? registry->image(name) : nullptr;
}

}  // namespace

TreePage::TreePage(Object* parent) : Object(parent) {
    name_ = "Tree Page";
    setSize(kWidth, kHeight);
    tree = std::make_unique<Tree>(this);
    tree->setPosition(10, 10, false);
    tree->setSize(300, 300);
    tree->setRootVisible(false);
    tree->setMultiSelection(true);
    Png* folder = registryImage(*this, "TreeIconFolder");
    Png* clip = registryImage(*this, "TreeIconSingleFrame");
    const auto add = [&](TreeItem* under, const std::string& text, Png* icon, bool expandable) {
        auto* item = new TreeItem(tree.get());
        item->setText(text);
        item->setIcon(icon);
        item->setExpandable(expandable);
        (under != nullptr ? under : tree->root())->insertChild(item, -1);
        return item;
    };
    clips = add(nullptr, "Clips", folder, true);
    dayOne = add(clips, "Day 1", folder, true);
    add(dayOne, "A001_C001", clip, false);
    add(dayOne, "A001_C002", clip, false);
    dayTwo = add(clips, "Day 2", folder, true);
    add(dayTwo, "B002_C003", clip, false);
    add(dayTwo, "B002_C004", clip, false);
    // Clips and Day 2 start open; Day 1 and Looks start closed.
    clips->setExpanded(true);
    dayTwo->setExpanded(true);
    looks = add(nullptr, "Looks", folder, true);
    add(looks, "Warm", clip, false);
    add(looks, "Cool", clip, false);
    untitled = add(nullptr, "Untitled", clip, false);
    task = new TaskRow(tree.get());
    task->setText("Scanning");
    task->setIcon(folder);
    tree->addItem(task);
    task->setRunning(true);
    task->setProgress(3, 4);
    task->setSubProgress(0.5);
    for (int i = 1; i <= 24; ++i) add(nullptr, "Row " + std::to_string(i), clip, false);
    // Called after all items are in, so the scroll range covers the 24 numbered rows.
    tree->updateScrollRange();

    status = std::make_unique<Label>(this);
    status->setPosition(320, 10, false);
    status->setSize(150, 20);
    setStatus("ready");
    tree->itemActivated.connect([this](TreeItem* item) { setStatus("activated: " + item->text()); });
    tree->itemEdited.connect([this](TreeItem* item) { setStatus("edited: " + item->text()); });
    // The listener is empty on purpose: without a dragMoved listener, dragReleased never reports
    // and the "released" status would not appear.
    tree->dragMoved.connect([](int, int, Tree*, TreeItem*) {});
    tree->dragReleased.connect([this](int, int, Tree*, std::vector<TreeItem*> items) {
        setStatus("released: " + std::to_string(items.size()));
    });
}

TreePage::~TreePage() {
    // The running task row would wait for a worker that never comes.
    if (task != nullptr) task->setRunning(false);
    // The tree goes first because its signal handlers write to the label.
    tree.reset();
    status.reset();
}

void TreePage::setStatus(const std::string& text) { status->setText(text); }

}  // namespace Gui::harness
