// The file dialog's zenity arguments and the xdg-open calls, checked with stub programs
// that record their arguments (no display needed).
#include "foundation/tests/scoped_env.h"
#include "gui/core/application_windows.h"
#include "gui/core/file_dialog.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Gui::FileDialog::Mode;
using Gui::FileDialog::Request;
using Args = std::vector<std::string>;

// A stub program on PATH that writes its arguments, each ended by a zero byte, to a file
// and prints the given answer. The file appears whole (renamed into place), so a reader
// that waits for it never reads it half written.
class Stubs {
public:
    Stubs() { env_.set("PATH", (dir_.path() + ":" + std::getenv("PATH")).c_str()); }

    std::string add(const std::string& name, const std::string& answer = "", int status = 0) {
        const std::string log = dir_.file(name + ".args");
        std::ofstream script(dir_.file(name));
        const std::string part = log + ".part";
        script << "#!/bin/sh\n: > '" << part << "'\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" << part
               << "'; done\nmv '" << part << "' '" << log << "'\nprintf '%s' '" << answer << "'\nexit " << status
               << "\n";
        script.close();
        chmod(dir_.file(name).c_str(), 0755);
        return log;
    }

    // The recorded arguments; waits (bounded) for a program started in the background.
    static Args read(const std::string& log, bool wait = false) {
        // The program may wait long for a processor on a busy machine: the bound only ends a
        // test whose program never ran.
        for (int i = 0; wait && i < 6000 && !std::filesystem::exists(log); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(log, std::ios::binary);
        Args args;
        std::string arg;
        while (std::getline(in, arg, '\0')) args.push_back(arg);
        std::filesystem::remove(log);
        return args;
    }

    const std::string& dir() const { return dir_.path(); }

private:
    fixtures::TempDir dir_;
    ScopedEnv env_;
};

TEST(FileDialogTest, SelectsTheModeFromTheFlags) {
    struct Case {
        bool save, multiple, folders;
        Mode mode;
    };
    for (const Case& c : {Case{true, true, true, Mode::Save}, Case{false, false, false, Mode::OpenFile},
                          Case{false, false, true, Mode::PickFolder}, Case{false, true, true, Mode::BasketFiles},
                          Case{false, true, false, Mode::BasketPicker}})
        EXPECT_EQ(Gui::FileDialog::selectMode(c.save, c.multiple, c.folders), c.mode);
}

TEST(FileDialogTest, GivesZenityEachModesArgumentsAndReadsItsAnswer) {
    const std::string all = "--file-filter=All files | *";
    struct Case {
        const char* name;
        Request request;
        Args expected;
    };
    const Case cases[] = {
        {"open ignores the default name, no filters",
         {Mode::OpenFile, "Open clip", "/clips", {}, "a.csv"},
         {"zenity", "--file-selection", "--title=Open clip", "--filename=/clips/"}},
        {"one extension preselected",
         {Mode::PickFolder, "", "/clips/", {"xml"}, "out"},
         {"zenity", "--file-selection", "--directory", "--filename=/clips/out", "--file-filter=xml | *.xml", all}},
        {"all known preselected, own names",
         {Mode::Save, "Save", "", {"vltproj", "edl"}, "p"},
         {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save", "--filename=p",
          "--file-filter=All known files | *.vltproj *.edl", all,
          "--file-filter=KELMRAW Converter 3 Project | *.vltproj", "--file-filter=Edit Decision List | *.edl"}},
        {"several files",
         {Mode::BasketPicker, "", "", {}, ""},
         {"zenity", "--file-selection", "--multiple", "--separator=\n"}},
        {"several entries and folders",
         {Mode::BasketFiles, "", "", {}, ""},
         {"zenity", "--file-selection", "--directory", "--multiple", "--separator=\n"}},
    };
    Stubs stubs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = stubs.add("zenity", "/clips/one\n");
        Gui::FileDialog::ZenityProvider provider;
        provider.run(c.request);
        Args expected(c.expected.begin() + 1, c.expected.end());
        EXPECT_EQ(Stubs::read(log), expected);
    }

    Gui::FileDialog::ZenityProvider provider;
    // Several answers, UTF-8 kept; a save name comes back as the dialog gave it (no extension
    // added: the dialog asked about this name).
    stubs.add("zenity", "/a b/Grüße.csv\n/c;d\n");
    EXPECT_EQ(provider.run({Mode::BasketPicker, "", "", {}, ""}), (Args{"/a b/Grüße.csv", "/c;d"}));
    stubs.add("zenity", "/out/log\n");
    EXPECT_EQ(provider.run({Mode::Save, "", "", {"csv", "xml"}, ""}), Args{"/out/log"});
    // The dialogs that choose one path take the whole answer less its final line feed: a
    // line feed inside a name is the name's.
    const struct {
        Mode mode;
        const char* answer;
        const char* path;
    } single[] = {
        {Mode::Save, "/out/day\nnight.xml\n", "/out/day\nnight.xml"},
        {Mode::PickFolder, "weird/new\nline\n", "weird/new\nline"},
        {Mode::OpenFile, "/in/ends in a line feed\n\n", "/in/ends in a line feed\n"},
    };
    for (const auto& row : single) {
        stubs.add("zenity", row.answer);
        EXPECT_EQ(provider.run({row.mode, "", "", {"xml"}, ""}), Args{row.path}) << row.answer;
    }
    // Cancel (exit status 1) gives nothing.
    stubs.add("zenity", "", 1);
    EXPECT_TRUE(provider.run({Mode::OpenFile, "", "", {}, ""}).empty());
}

// The name a save writes: the first extension only for a file name without a dot (a dot in
// a folder's name does not count).
TEST(FileDialogTest, ANameWithoutADotGetsTheFirstExtension) {
    const struct {
        const char* returned;
        std::vector<std::string> extensions;
        const char* written;
    } rows[] = {
        {"/out/log", {"csv", "txt"}, "/out/log.csv"},        {"/out.d/log", {"csv"}, "/out.d/log.csv"},
        {"/out/log.txt", {"csv"}, "/out/log.txt"},           {"/out/log.", {"csv"}, "/out/log."},
        {"log", {"png", "bmp", "tiff"}, "log.png"},          {"/out/log", {}, "/out/log"},
        {"/out/day\nnight", {"xml"}, "/out/day\nnight.xml"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Gui::FileDialog::withDefaultExtension(row.returned, row.extensions), row.written) << row.returned;
}

TEST(FileDialogTest, MissingZenityCountsAsCancelled) {
    fixtures::TempDir empty;
    ScopedEnv env;
    env.set("PATH", empty.path().c_str());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Gui::FileDialog::ZenityProvider().run({Mode::OpenFile, "", "", {}, ""}).empty());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("zenity"), std::string::npos) << err;
}

TEST(DesktopServicesTest, XdgOpenGetsOneAbsoluteArgumentOrTheUrl) {
    Stubs stubs;
    const std::string log = stubs.add("xdg-open");
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        std::string path;
        bool folder;
        std::string expected;
    };
    const Case cases[] = {
        {"-x my 'clip\"; rm -rf x.mov", false, cwd + "/-x my 'clip\"; rm -rf x.mov"},
        {"/clips//day1///a b.mov", false, "/clips/day1/a b.mov"},
        {"https://example.org/help?a=1&b=2", false, "https://example.org/help?a=1&b=2"},
        {"/clips//day1//a.mov", true, "/clips/day1"},
        {"//server/share/a.mov", true, "/server/share"},
        {"/clips/day1/", true, "/clips"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.folder)
            Gui::desktopShowFolder(c.path);
        else
            Gui::desktopOpen(c.path);
        EXPECT_EQ(Stubs::read(log, true), Args{c.expected});
    }

    fixtures::TempDir empty;
    ScopedEnv env;
    env.set("PATH", empty.path().c_str());
    testing::internal::CaptureStderr();
    Gui::desktopOpen("/clips/a.mov");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("xdg-open"), std::string::npos) << err;
}

}  // namespace
