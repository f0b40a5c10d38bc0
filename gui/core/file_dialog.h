// Choosing files and folders through the desktop's dialog.
//
// The window picks a mode from its flags and hands the request to a provider: the desktop
// one runs zenity with an argument vector (never a shell), tests install a scripted one.
// An empty result means the user cancelled (or no dialog program is installed). A provider
// that waits for the user is run on a thread of its own while the window keeps drawing
// (Gui::WindowWindows::fileDialog); run may then be called on that thread.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Gui::FileDialog {

enum class Mode { OpenFile, PickFolder, BasketFiles, BasketPicker, Save };

// save: Save; otherwise without multiple OpenFile or (folders) PickFolder; with multiple
// BasketFiles (folders) or BasketPicker.
Mode selectMode(bool save, bool multiple, bool folders);

struct Request {
    Mode mode = Mode::OpenFile;
    std::string title;
    std::string startDirectory;
    // Without the dot.
    std::vector<std::string> extensions;
    std::string defaultName;
};

// The name shown for an extension's filter.
std::string displayName(const std::string& extension);

class Provider {
public:
    virtual ~Provider() = default;
    virtual std::vector<std::string> run(const Request& request) = 0;
    // Whether run waits for the user (a dialog of the desktop) rather than answering at once.
    virtual bool waitsForTheUser() const { return false; }
};

class ZenityProvider : public Provider {
public:
    // The arguments zenity gets for the request (the program name first).
    static std::vector<std::string> arguments(const Request& request);
    // Runs zenity; a missing zenity prints one line on standard error and counts as a
    // cancel. A name saved without an extension gets the first one.
    std::vector<std::string> run(const Request& request) override;
    bool waitsForTheUser() const override { return true; }
};

// Answers from a list, in order, and records every request; empty when the list is used up.
class ScriptedProvider : public Provider {
public:
    std::vector<std::string> run(const Request& request) override;

    std::deque<std::vector<std::string>> answers;
    std::vector<Request> requests;
};

}  // namespace Gui::FileDialog
