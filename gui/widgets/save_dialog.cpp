/*
 * Runs the window's file dialog in save mode, settles the name to write, and either writes at once
 * or holds the write in pending_ behind a Yes/No box. The box is made once and reused. Its yes
 * slot moves pending_ out and runs it, while no and closed clear it, so each question runs its
 * write at most once. run first drops any question still open, so only the newest write can be
 * pending.
 */
#include "gui/widgets/save_dialog.h"

#include "gui/core/file_dialog.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/window.h"
#include "gui/widgets/message_box.h"

#include <sys/stat.h>

#include <utility>

namespace Gui {

SaveDialog::SaveDialog(Window* window) : window_(window) {}

SaveDialog::~SaveDialog() = default;

void SaveDialog::run(const std::string& title, const std::string& startDirectory,
                     const std::vector<std::string>& extensions, Write write, const Complete& complete) {
    if (window_ == nullptr) return;
    const std::vector<std::string> chosen =
        window_->fileDialog(title, true, startDirectory, extensions, false, false, "");
    // An empty result or an empty first name writes nothing.
    if (chosen.empty() || chosen.front().empty()) return;
    const std::string& returned = chosen.front();
    const std::string path = complete ? complete(returned) : FileDialog::withDefaultExtension(returned, extensions);
    dropQuestion();
    // The dialog asked about the name it returned; a file under a name it never saw is asked
    // about here. Anything else there (a FIFO, a folder, a dangling link) is refused by the
    // write at once.
    struct stat existing {};
    // When the completed name equals the returned one, the dialog has already asked about that
    // file, so no second question follows.
    if (path != returned && ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ask(title, path, [write = std::move(write), path] { write(path); });
        return;
    }
    write(path);
}

void SaveDialog::ask(const std::string& title, const std::string& path, std::function<void()> write) {
    if (!box_) {
        box_ = std::make_unique<GuiMessageBox>(window_, false);
        box_->yes.connect([this] {
            // The write is moved into a local before it runs, so a write that calls run again,
            // which clears pending_, still completes, and isAsking is false while it runs.
            const std::function<void()> run = std::move(pending_);
            pending_ = nullptr;
            if (run) run();
        });
        box_->no.connect([this] { pending_ = nullptr; });
        // Esc or a close discards the held write just as No does.
        box_->closed.connect([this] { pending_ = nullptr; });
    }
    pending_ = std::move(write);
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path "/x" gives folder "/", a bare "x" gives ".", and "a/b/c" gives folder "a/b" and name
    // "c".
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    auto* registry = dynamic_cast<KelmResource*>(window_->resources());
    box_->showQuestion(title, "'" + name + "' already exists. Replace it?",
                       "It is in '" + folder + "'; replacing it overwrites what it holds.",
                       registry != nullptr ? registry->image("IconWarningLarge") : nullptr, true, "Yes", "No");
}

void SaveDialog::dropQuestion() {
    pending_ = nullptr;
    // dismiss emits neither yes nor no, so the cleared write cannot run.
    if (box_ && box_->isVisible()) box_->dismiss();
}

bool SaveDialog::isAsking() const { return pending_ != nullptr; }

std::string writeFailureText(const std::string& path, const std::string& reason) {
    return "Failed to write file '" + path + "': " + reason;
}

}  // namespace Gui
