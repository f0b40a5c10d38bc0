// The harness page "tree": a multi-selection tree view for the recorded tests.
//
// Three levels of items ("Clips" over two days of clips, "Looks"), an editable "Untitled"
// row, a running task row frozen at 3 of 4 units with half of the fourth done (so that
// screenshots stay the same), and numbered rows to scroll through. A status label names the
// last activated, renamed or released rows ("activated: <text>", "edited: <text>",
// "released: <count>"). A drag needs a listener of dragMoved before its release is reported:
// the page listens. The page owns the tree (which owns the items) and the label.
#pragma once

#include "gui/core/object.h"

#include <memory>
#include <string>

namespace Gui {

class Label;
class TaskItem;
class Tree;
class TreeItem;

namespace harness {

class TreePage : public Object {
public:
    static constexpr int32_t kWidth = 480;
    static constexpr int32_t kHeight = 360;

    explicit TreePage(Object* parent);
    ~TreePage() override;

    void setStatus(const std::string& text);

    std::unique_ptr<Tree> tree;
    std::unique_ptr<Label> status;
    TreeItem* clips = nullptr;
    TreeItem* dayOne = nullptr;
    TreeItem* dayTwo = nullptr;
    TreeItem* looks = nullptr;
    TreeItem* untitled = nullptr;
    TaskItem* task = nullptr;
};

}  // namespace harness
}  // namespace Gui
