/*
 * Builds the dialogs page. Three buttons open a rename dialog, a message and a yes/no question,
 * and each outcome is written into the status label through setStatus, for the tests to read. The
 * dialog and both message boxes are parented to the window, not the page, yet held by the page,
 * which frees everything in the reverse of the order made.
 */
#include "gui/testing/harness/dialogs_page.h"

#include "gui/core/kelm_resource.h"
#include "gui/core/window.h"
#include "gui/testing/harness/place.h"
#include "gui/widgets/button.h"
#include "gui/widgets/dialog.h"
#include "gui/widgets/label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/text_field.h"

namespace Gui::harness {

DialogsPage::DialogsPage(Object* parent) : Object(parent) {
    name_ = "Dialogs Page";
    Window* w = window();

    // Every button starts at 100 by 26; OK and Cancel are narrowed to 90 afterwards.
    auto makeButton = [](Object* owner, const char* text, int32_t x, int32_t y) {
        auto button = std::make_unique<Button>(owner);
        button->setText(text);
        place(*button, x, y, 100, 26);
        return button;
    };
    openDialog = makeButton(this, "Rename...", 10, 10);
    openMessage = makeButton(this, "Message...", 120, 10);
    openQuestion = makeButton(this, "Question...", 230, 10);

    field = std::make_unique<TextField>(this);
    place(*field, 10, 60, 300, field->imageHeight());
    field->setText("Editable text");
    readOnlyField = std::make_unique<TextField>(this);
    place(*readOnlyField, 10, 100, 300, readOnlyField->imageHeight());
    readOnlyField->setText("Read-only text");
    readOnlyField->setReadOnly(true);

    status = std::make_unique<Label>(this);
    place(*status, 10, 140, 400, 20);

    // Parented to the window rather than the page, and hidden until Rename is clicked.
    dialog = std::make_unique<Dialog>(w);
    dialog->setVisible(false);
    dialog->setTitle("Rename");
    dialog->setSize(360, 160);
    dialogField = std::make_unique<TextField>(dialog.get());
    place(*dialogField, 20, 54, 320, dialogField->imageHeight());
    dialogOk = makeButton(dialog.get(), "OK", 140, 110);
    dialogOk->setHighlighted(true);
    dialogOk->setSize(90, 26);
    dialogCancel = makeButton(dialog.get(), "Cancel", 240, 110);
    dialogCancel->setSize(90, 26);
    dialogOk->clicked.connect([this](Control&) { dialog->close(); });
    dialogCancel->clicked.connect([this](Control&) { dialog->cancel(); });
    // OK closes the dialog, which reports the field's text in the status; Cancel calls cancel
    // instead.
    dialog->closed.connect([this] { setStatus("closed: " + dialogField->text()); });
    openDialog->clicked.connect([this](Control&) {
        // Each opening starts from an empty field, centred, with the keyboard focus in the field.
        dialogField->setText("");
        dialog->centerInWindow();
        dialog->setVisible(true);
        dialogField->setFocus(true);
    });

    message = std::make_unique<GuiMessageBox>(w, false);
    message->ok.connect([this] { setStatus("ok"); });
    Png* icon = nullptr;
    // The icon is looked up once, here. It stays null without a window or when the resources are
    // not a KelmResource, and null is then passed to showMessage.
    if (auto* registry = w != nullptr ? dynamic_cast<KelmResource*>(w->resources()) : nullptr)
        icon = registry->image("IconErrorLarge");
    openMessage->clicked.connect([this, icon](Control&) {
        message->showMessage("Notice", "The clip list was saved.", "3 clips in 2 folders", icon, "Ok");
    });
    question = std::make_unique<GuiMessageBox>(w, false);
    question->yes.connect([this] { setStatus("yes"); });
    question->no.connect([this] { setStatus("no"); });
    openQuestion->clicked.connect([this](Control&) {
        question->showQuestion("Question", "Replace the existing file?", "", nullptr, true, "Yes", "No");
    });
}

// Reverse of the order made: the dialog's field and buttons go before the dialog.
DialogsPage::~DialogsPage() {
    question.reset();
    message.reset();
    dialogCancel.reset();
    dialogOk.reset();
    dialogField.reset();
    dialog.reset();
    status.reset();
    readOnlyField.reset();
    field.reset();
    openQuestion.reset();
    openMessage.reset();
    openDialog.reset();
}

// Asks for the page to be drawn again once the text has changed.
void DialogsPage::setStatus(const std::string& text) {
    status->setText(text);
    update();
}

}  // namespace Gui::harness
