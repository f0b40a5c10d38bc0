// Gui::SaveDialog: choosing the file a save writes, and asking before a file is replaced that
// nobody asked about.
//
// run opens the window's file dialog in save mode. The desktop's dialog asks the user itself
// before it returns the name of a file that exists; the program may then add an extension to
// that name (FileDialog::withDefaultExtension, or the caller's own rule), and the file it
// writes is another one than the dialog asked about. When a file exists under that longer
// name, a Yes/No box (a Gui::GuiMessageBox, "No" preselected) asks before it is replaced:
// "Yes" writes, "No", Esc and a new question write nothing. The write gets the name to write
// and runs at once when nothing needs asking, else on the yes; the caller words its failure.
// A cancelled dialog writes nothing. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gui {

class GuiMessageBox;
class Window;

class SaveDialog {
public:
    using Write = std::function<void(const std::string& path)>;
    using Complete = std::function<std::string(const std::string& chosen)>;

    // The question's box, made on its first use, is a child of the window and takes its
    // fonts from the window's skin. With a null window run does nothing.
    explicit SaveDialog(Window* window);
    ~SaveDialog();
    SaveDialog(const SaveDialog&) = delete;
    SaveDialog& operator=(const SaveDialog&) = delete;

    // The dialog gets the title, the start folder and the extensions (without the dot), no
    // default name. complete turns the returned name into the name written; without one,
    // withDefaultExtension with the extensions.
    void run(const std::string& title, const std::string& startDirectory, const std::vector<std::string>& extensions,
             Write write, const Complete& complete = {});

    // Closes an open question; its write never runs.
    void dropQuestion();
    bool isAsking() const;
    // Null until the first question.
    GuiMessageBox* questionBox() const { return box_.get(); }

private:
    void ask(const std::string& title, const std::string& path, std::function<void()> write);

    Window* window_;
    std::unique_ptr<GuiMessageBox> box_;
    // The write the open question holds back.
    std::function<void()> pending_;
};

// How every save of a chosen file words its failure: "Failed to write file '<path>': <reason>".
std::string writeFailureText(const std::string& path, const std::string& reason);

}  // namespace Gui
