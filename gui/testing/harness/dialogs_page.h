// The harness page "dialogs": modal dialogs, message boxes and text fields for the recorded
// tests.
//
// "Rename..." opens a dialog holding a text field and the owner's "OK" and "Cancel" buttons
// (OK closes it, Cancel cancels it); "Message..." opens a one-button box with a 32-pixel
// icon and a detail line, "Question..." a two-button box. Below them an editable field and
// a read-only one. A status label names the last outcome ("closed: <field text>", "ok",
// "yes", "no"). The dialogs are children of the window, as the program makes them; the page
// owns every widget it makes.
#pragma once

#include "gui/core/object.h"

#include <memory>
#include <string>

namespace Gui {

class Button;
class Dialog;
class GuiMessageBox;
class Label;
class TextField;

namespace harness {

class DialogsPage : public Object {
public:
    static constexpr int32_t kWidth = 640;
    static constexpr int32_t kHeight = 440;

    explicit DialogsPage(Object* parent);
    ~DialogsPage() override;

    void setStatus(const std::string& text);

    std::unique_ptr<Button> openDialog;
    std::unique_ptr<Button> openMessage;
    std::unique_ptr<Button> openQuestion;
    std::unique_ptr<TextField> field;
    std::unique_ptr<TextField> readOnlyField;
    std::unique_ptr<Label> status;
    std::unique_ptr<Dialog> dialog;
    std::unique_ptr<TextField> dialogField;
    std::unique_ptr<Button> dialogOk;
    std::unique_ptr<Button> dialogCancel;
    std::unique_ptr<GuiMessageBox> message;
    std::unique_ptr<GuiMessageBox> question;
};

}  // namespace harness
}  // namespace Gui
