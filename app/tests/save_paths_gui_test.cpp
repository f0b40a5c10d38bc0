// Every file the window saves for the user, against what the user may choose: Save as of a
// selection, the log's Export, Save Screenshot, Save Test Report and Save Gui Test (each
// through its dialog, answered by the scripted provider, whose answer for an existing name
// stands for the dialog's own question) and the selection's Save. The targets: a file the
// dialog asked about, a file under the name the program completes with its extension (the
// window's own Yes/No box asks), a FIFO with a reader waiting (a write would show there, and
// none may wait for one), a dangling link, a link to a file, a name with a line feed and a
// read-only file of a user who may not write it. Checked: what is on disk afterwards, that
// no temporary file stays, and the message the window shows. Needs a display (1920 x 1080).
#include "app/log_history.h"
#include "app/log_window.h"
#include "app/main_window.h"
#include "app/preferences_page.h"
#include "app/preferences_panel.h"
#include "app/tests/main_window_fixture.h"
#include "foundation/tests/scoped_env.h"
#include "gui/testing/test_handler.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/save_dialog.h"
#include "testing/other_user.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace save_paths_gui_test {

using app_test::MainWindowHarness;
namespace fs = std::filesystem;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A save of the window, started for a name the dialog returns.
struct SavePath {
    const char* name;
    // What a name without an extension gets; "" for Save, which asks for no name.
    std::string extension;
    // Queues the dialog's answer and starts the save; it has run, or asks, on return.
    std::function<void(MainWindowHarness&, const std::string& file)> save;
    // The save's dialog and question.
    std::function<Gui::SaveDialog*(MainWindowHarness&)> dialog;
    // Whether the bytes are what this save writes.
    std::function<bool(const std::string& bytes)> wrote;
};

Gui::GuiTestHandler& handler(MainWindowHarness& h) { return *h.window.testHandler(); }

// The selection editor's XML, which the page takes back after Save as.
std::string selectionXml(MainWindowHarness& h) {
    const FXR::PreferencesPage& page = *h.window.customXmlDialog()->preferencesPanel()->page();
    return page.stripSetToXml(page.currentStripSet());
}

bool isSelection(const std::string& bytes) {
    return bytes.starts_with("<?xml") && bytes.find("<MetaData>\r\n") != std::string::npos;
}

std::vector<SavePath> savePaths() {
    return {
        {"Save as", ".xml",
         [](MainWindowHarness& h, const std::string& file) {
             h.dialogs->answers.push_back({file});
             h.window.saveCustomXmlAs(selectionXml(h));
         },
         [](MainWindowHarness& h) { return h.window.saveDialog(); }, isSelection},
        {"Export", ".csv",
         [](MainWindowHarness& h, const std::string& file) {
             h.dialogs->answers.push_back({file});
             LogHistory::instance().store().window()->exportCsv();
         },
         [](MainWindowHarness&) { return LogHistory::instance().store().window()->saveDialog.get(); },
         [](const std::string& bytes) { return bytes.starts_with("Date/Time\tLevel\tMessage\r\n"); }},
        {"Save Screenshot", ".png",
         [](MainWindowHarness& h, const std::string& file) {
             h.dialogs->answers.push_back({file});
             int finished = 0;
             boost::signals2::scoped_connection counting =
                 handler(h).screenshotFinished.connect([&finished] { ++finished; });
             handler(h).takeScreenshot();
             ASSERT_TRUE(h.runUntil([&finished] { return finished == 1; }));
         },
         [](MainWindowHarness& h) { return handler(h).saveDialog(); },
         [](const std::string& bytes) { return bytes.starts_with(std::string("\x89PNG\r\n\x1a\n", 8)); }},
        {"Save Test Report", ".txt",
         [](MainWindowHarness& h, const std::string& file) {
             h.dialogs->answers.push_back({file});
             handler(h).saveTestReport();
         },
         [](MainWindowHarness& h) { return handler(h).saveDialog(); },
         [](const std::string& bytes) { return bytes.starts_with("Test results for "); }},
        {"Save Gui Test", ".xml",
         [](MainWindowHarness& h, const std::string& file) {
             ASSERT_TRUE(handler(h).startRecording());
             h.dialogs->answers.push_back({file});
             ASSERT_TRUE(handler(h).stop());
         },
         [](MainWindowHarness& h) { return handler(h).saveDialog(); },
         [](const std::string& bytes) {
             return bytes.starts_with("<?xml") && bytes.find("<guiTest ") != std::string::npos;
         }},
        {"Save", "",
         [](MainWindowHarness& h, const std::string& file) { h.window.saveCustomXml(selectionXml(h), file); },
         [](MainWindowHarness&) { return nullptr; }, isSelection},
    };
}

// The failure the window shows (Export names it in its box's detail), its box closed; ""
// when no box is shown.
std::string takeShownFailure(MainWindowHarness& h) {
    std::string shown;
    if (Gui::GuiMessageBox* box = h.window.errorBox(); box != nullptr && box->isVisible()) {
        shown = box->messageLabel().text();
        box->chooseFirst();
    }
    for (const auto& box : LogHistory::instance().store().window()->failureBoxes) {
        if (!box->isVisible()) continue;
        shown = box->detailLabel().text();
        box->dismiss();
    }
    if (Gui::GuiMessageBox* box = handler(h).messageBox(); box != nullptr && box->isVisible()) {
        shown = box->messageLabel().text();
        box->chooseFirst();
    }
    return shown;
}

// The read end of a FIFO under test: opened before the save, so that a write would not wait
// but arrive.
int fifoReader = -1;

enum class Question { None, Yes, No };

// What the user meets, in a folder of its own, for a save whose names end in ext.
struct Target {
    const char* name;
    // Makes it; returns the name the dialog returns.
    std::function<std::string(const std::string& dir, const std::string& ext)> make;
    // Only a save that asks for a name meets it.
    bool dialogOnly;
    // The dialog's own question about the name it returns, answered no.
    bool dialogSaysNo;
    // The window's question about the completed name, and its answer.
    Question question;
    // The failure shown; "" when the save succeeds or writes nothing.
    std::string reason;
    // What is on disk afterwards.
    std::function<void(const std::string& dir, const std::string& ext, const SavePath& save)> check;
};

std::string in(const std::string& dir, const std::string& name) { return dir + "/" + name; }

const std::vector<Target> kTargets = {
    {"a file the dialog asked about, replaced on its yes",
     [](const std::string& dir, const std::string& ext) {
         writeText(in(dir, "old" + ext), "old");
         return in(dir, "old" + ext);
     },
     false, false, Question::None, "",
     [](const std::string& dir, const std::string& ext, const SavePath& save) {
         EXPECT_TRUE(save.wrote(readText(in(dir, "old" + ext))));
     }},
    {"a file the dialog asked about, kept on its no",
     [](const std::string& dir, const std::string& ext) {
         writeText(in(dir, "old" + ext), "old");
         return in(dir, "old" + ext);
     },
     true, true, Question::None, "",
     [](const std::string& dir, const std::string& ext, const SavePath&) {
         EXPECT_EQ(readText(in(dir, "old" + ext)), "old");
     }},
    {"the completed name of a file that exists, replaced on the window's yes",
     [](const std::string& dir, const std::string& ext) {
         writeText(in(dir, "DIT-report" + ext), "shoot log");
         return in(dir, "DIT-report");
     },
     true, false, Question::Yes, "",
     [](const std::string& dir, const std::string& ext, const SavePath& save) {
         EXPECT_TRUE(save.wrote(readText(in(dir, "DIT-report" + ext))));
         EXPECT_FALSE(fs::exists(in(dir, "DIT-report")));
     }},
    {"the completed name of a file that exists, kept on the window's no",
     [](const std::string& dir, const std::string& ext) {
         writeText(in(dir, "DIT-report" + ext), "shoot log");
         return in(dir, "DIT-report");
     },
     true, false, Question::No, "",
     [](const std::string& dir, const std::string& ext, const SavePath&) {
         EXPECT_EQ(readText(in(dir, "DIT-report" + ext)), "shoot log");
         EXPECT_FALSE(fs::exists(in(dir, "DIT-report")));
     }},
    {"a FIFO, refused without waiting and never written",
     [](const std::string& dir, const std::string& ext) {
         const std::string fifo = in(dir, "pipe" + ext);
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
         fifoReader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         EXPECT_GE(fifoReader, 0);
         return fifo;
     },
     false, false, Question::None, "not a regular file",
     [](const std::string& dir, const std::string& ext, const SavePath&) {
         char byte = 0;
         // Nothing arrived, and no writer has it open.
         EXPECT_EQ(::read(fifoReader, &byte, 1), 0);
         ::close(fifoReader);
         fifoReader = -1;
         EXPECT_TRUE(fs::is_fifo(in(dir, "pipe" + ext)));
     }},
    {"a dangling link, refused and left as it was",
     [](const std::string& dir, const std::string& ext) {
         fs::create_symlink("nowhere" + ext, in(dir, "dangling" + ext));
         return in(dir, "dangling" + ext);
     },
     false, false, Question::None, "a link to a file that does not exist",
     [](const std::string& dir, const std::string& ext, const SavePath&) {
         EXPECT_TRUE(fs::is_symlink(in(dir, "dangling" + ext)));
         EXPECT_FALSE(fs::exists(in(dir, "nowhere" + ext)));
     }},
    {"a link to a file: the file is replaced, the link stays",
     [](const std::string& dir, const std::string& ext) {
         writeText(in(dir, "target" + ext), "old");
         fs::create_symlink("target" + ext, in(dir, "link" + ext));
         return in(dir, "link" + ext);
     },
     false, false, Question::None, "",
     [](const std::string& dir, const std::string& ext, const SavePath& save) {
         EXPECT_TRUE(fs::is_symlink(in(dir, "link" + ext)));
         EXPECT_TRUE(save.wrote(readText(in(dir, "target" + ext))));
     }},
    {"a name with a line feed, written as that name",
     [](const std::string& dir, const std::string& ext) {
         writeText(in(dir, "day" + ext), "old");
         return in(dir, "day\nnight" + ext);
     },
     false, false, Question::None, "",
     [](const std::string& dir, const std::string& ext, const SavePath& save) {
         EXPECT_TRUE(save.wrote(readText(in(dir, "day\nnight" + ext))));
         EXPECT_EQ(readText(in(dir, "day" + ext)), "old");
     }},
};

const Target kReadOnly{"a read-only file, refused and kept",
                       [](const std::string& dir, const std::string& ext) {
                           writeText(in(dir, "read-only" + ext), "old");
                           EXPECT_EQ(::chmod(in(dir, "read-only" + ext).c_str(), 0444), 0);
                           return in(dir, "read-only" + ext);
                       },
                       false,
                       false,
                       Question::None,
                       "Permission denied",
                       [](const std::string& dir, const std::string& ext, const SavePath&) {
                           EXPECT_EQ(readText(in(dir, "read-only" + ext)), "old");
                           struct stat st {};
                           EXPECT_EQ(::stat(in(dir, "read-only" + ext).c_str(), &st), 0);
                           EXPECT_EQ(st.st_mode & 0777, 0444u);
                       }};

// Runs every target against every save on one shown main window. With asOrdinaryUser, this
// process's user shows the window and the saves are made as the ordinary user
// (testing/other_user.h), who owns the home folder and the targets' folders: they lie in a
// folder that user may reach, which TMPDIR names meanwhile.
void runTable(const std::vector<Target>& targets, bool asOrdinaryUser = false) {
    std::optional<fixtures::OrdinaryUserDir> reachable;
    ScopedEnv tmpdir;
    if (asOrdinaryUser) {
        reachable.emplace();
        tmpdir.set("TMPDIR", reachable->path().c_str());
    }
    fixtures::TempDir home;
    app_test::PinnedHome pinned(home);
    MainWindowHarness h;
    h.show();
    std::optional<fixtures::ActingAsOrdinaryUser> ordinaryUser;
    if (asOrdinaryUser) {
        fixtures::handToOrdinaryUser(home.path());
        ordinaryUser.emplace();
    }
    for (const SavePath& save : savePaths()) {
        for (const Target& target : targets) {
            if (target.dialogOnly && save.extension.empty()) continue;
            SCOPED_TRACE(std::string(save.name) + ": " + target.name);
            fixtures::TempDir folder;
            const std::string& dir = folder.path();
            const std::string ext = save.extension.empty() ? ".xml" : save.extension;
            const std::string returned = target.make(dir, ext);
            struct stat there {};
            const bool existed = ::lstat(returned.c_str(), &there) == 0;
            const std::size_t asked = h.dialogs->askedToReplace.size();
            if (target.dialogSaysNo) h.dialogs->replaceAnswers.push_back(false);
            save.save(h, returned);
            if (Gui::SaveDialog* dialog = save.dialog(h)) {
                // The dialog asked about the name it returned when something was there.
                EXPECT_EQ(h.dialogs->askedToReplace.size(), asked + (existed ? 1 : 0));
                EXPECT_EQ(dialog->isAsking(), target.question != Question::None);
                if (target.question != Question::None) {
                    ASSERT_NE(dialog->questionBox(), nullptr);
                    Gui::GuiMessageBox& box = *dialog->questionBox();
                    EXPECT_TRUE(box.isVisible());
                    EXPECT_EQ(box.messageLabel().text(), "'DIT-report" + ext + "' already exists. Replace it?");
                    EXPECT_EQ(box.detailLabel().text(),
                              "It is in '" + dir + "'; replacing it overwrites what it holds.");
                    EXPECT_TRUE(box.iconLabel().isVisible());
                    EXPECT_EQ(box.firstButton()->text(), "Yes");
                    if (target.question == Question::Yes)
                        box.chooseFirst();
                    else
                        box.chooseSecond();
                    EXPECT_FALSE(dialog->isAsking());
                }
            }
            const std::string shown = takeShownFailure(h);
            if (target.reason.empty()) {
                EXPECT_EQ(shown, "");
            } else {
                const std::string verb = save.extension.empty() ? "save" : "write";
                EXPECT_EQ(shown, "Failed to " + verb + " file '" + returned + "': " + target.reason);
            }
            target.check(dir, ext, save);
            for (const auto& entry : fs::directory_iterator(dir))
                EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        }
    }
}

TEST(SavePathsGuiTest, EverySaveAgainstWhatTheUserMayChoose) { runTable(kTargets); }

// The rename that puts a file in place needs only the folder's permission; a file the user
// may not write is refused all the same. Root may write any file: the saves are made as an
// ordinary user, whose files these then are.
TEST(SavePathsGuiTest, AFileTheUserMayNotWriteIsRefusedOnEverySave) { runTable({kReadOnly}, true); }

}  // namespace save_paths_gui_test
}  // namespace
