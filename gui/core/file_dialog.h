// Choosing files and folders through the desktop's dialog.
//
// The window picks a mode from its flags and hands the request to a provider: the desktop
// one runs zenity with an argument vector (never a shell), tests install a scripted one.
// An empty result means the user cancelled (or no dialog program is installed). A save dialog
// asks the user itself before it returns the name of a file that exists, and returns the name
// as the user gave it: a caller that adds an extension (withDefaultExtension) writes another
// name, which nobody has asked about yet (Gui::SaveDialog asks). A provider that waits for the
// user is run on a thread of its own while the window keeps drawing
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

// The name a save writes for the name the dialog returned: a file name without a dot gets the
// first extension ("log" with {"csv", "txt"}: "log.csv"); any other name, and any name when
// there are no extensions, stays as it is.
std::string withDefaultExtension(const std::string& path, const std::vector<std::string>& extensions);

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
    // cancel. The dialogs that choose one path return zenity's whole answer less its final
    // line feed (a name may hold line feeds); the basket modes split it at line feeds.
    std::vector<std::string> run(const Request& request) override;
    bool waitsForTheUser() const override { return true; }
};

// Answers from a list, in order, and records every request; empty when the list is used up.
// A save answer that names something existing stands for the desktop dialog's own question:
// the name is recorded in askedToReplace and the next entry of replaceAnswers decides (yes
// when there is none); a no gives an empty answer, as the user who then cancels.
class ScriptedProvider : public Provider {
public:
    std::vector<std::string> run(const Request& request) override;

    std::deque<std::vector<std::string>> answers;
    std::vector<Request> requests;
    std::deque<bool> replaceAnswers;
    std::vector<std::string> askedToReplace;
};

}  // namespace Gui::FileDialog
