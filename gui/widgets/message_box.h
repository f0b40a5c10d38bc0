// Gui::GuiMessageBox: the modal message dialog. An optional icon, a title, a message line in
// the window's message font, a detail text in its small font and one (type 0: "ok") or two
// (type 1: "yes", "no") buttons at the bottom right. setup sizes the box to its texts,
// centres it and shows it (taking the grab); a choice hides it and emits its signal once.
// Enter chooses the highlighted button; Esc cancels (closed only).
//
// A box never grows past its window: a line too long for the window's width wraps in its
// label (at spaces, and anywhere inside a word longer than a line, such as a path), and where
// the lines are then too many for the window's height, the last ones give way to "...". A box
// whose texts fit keeps the size its texts give it, and so does a box in a window too small
// for any box of its texts (lower than one with a line of each, or leaving less than 100
// pixels for the text).
//
// A box made with deleteAfterChoice deletes itself after the event that ended it (also
// after Esc), through Gui::deleteLater; such a box must be made with new. The box owns
// the labels and buttons it made. The first argument must be the window (the label fonts
// come from its skin). GUI thread only.
#pragma once

#include "gui/widgets/dialog.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gui {

class Button;
class Label;
class Png;

class GuiMessageBox : public Dialog {
public:
    GuiMessageBox(Object* window, bool deleteAfterChoice);
    ~GuiMessageBox() override;

    boost::signals2::signal<void()> ok;
    boost::signals2::signal<void()> yes;
    boost::signals2::signal<void()> no;

    void showMessage(const std::string& title, const std::string& message, const std::string& detail, Png* icon,
                     const std::string& buttonText);
    void showQuestion(const std::string& title, const std::string& message, const std::string& detail, Png* icon,
                      bool secondIsDefault, const std::string& firstText, const std::string& secondText);
    void setup(int32_t type, const std::string& title, const std::string& message, const std::string& detail,
               Png* icon, bool secondIsDefault, const std::string& firstText, const std::string& secondText);
    // A further button left of the first, owned by the box; its click dismisses the box.
    Button* addButton();

    void chooseFirst();
    void chooseSecond();
    void dismiss();
    void cancel() override;

    int32_t type() const { return type_; }
    // The texts of the last setup as given; the labels show them wrapped where the window is
    // narrower.
    const std::string& message() const { return message_; }
    const std::string& detail() const { return detail_; }
    Label& iconLabel() const { return *iconLabel_; }
    Label& messageLabel() const { return *messageLabel_; }
    Label& detailLabel() const { return *detailLabel_; }
    // Null until first used.
    Button* firstButton() const { return firstButton_.get(); }
    Button* secondButton() const { return secondButton_.get(); }

    void doResize(int32_t width, int32_t height) override;
    void keyDownEvent(KeyEvent& event) override;

private:
    // Hides, redraws and, for a box that deletes itself, asks for its deletion.
    void finish();

    int32_t type_ = 0;
    std::string message_;
    std::string detail_;
    std::unique_ptr<Label> iconLabel_;
    std::unique_ptr<Label> messageLabel_;
    std::unique_ptr<Label> detailLabel_;
    std::unique_ptr<Button> firstButton_;
    std::unique_ptr<Button> secondButton_;
    std::vector<std::unique_ptr<Button>> extraButtons_;
    bool deleteAfterChoice_;
};

}  // namespace Gui
