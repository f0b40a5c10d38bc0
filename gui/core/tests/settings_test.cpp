/*
 * Exercises Gui::Settings against a temporary HOME. Each test builds the settings object through
 * the fixture's open(), which captures what the constructor prints. It then reads, sets, saves or
 * destroys the object and checks the file on disk byte for byte, its inode and mode, or the
 * folder's entries. The object loads its file when built and saves again when destroyed, so
 * several tests use it in an inner scope and then reopen it to see what was written. Where a read
 * or write must be refused, the call runs on a short-lived thread whose permission-override
 * capabilities are dropped, so the refusal also happens under root.
 */
#include "gui/core/settings.h"

#include "foundation/tests/scoped_env.h"
#include "gui/core/settings_limits.h"
#include "testing/support/golden.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cmath>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kApplication = "FXR";

// Binary mode keeps every byte, NULs and line ends included, which the byte-for-byte comparisons
// rely on.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Lists the names in a folder other than . and .., in readdir's order; the result is empty when
// the folder cannot be opened.
std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

class SettingsTest : public testing::Test {
protected:
    // Points HOME at the temporary folder so that the settings file lands there; env puts the old
    // HOME back afterwards.
    SettingsTest() { env.set("HOME", home.path().c_str()); }

    // The path the tests expect the settings object to use under HOME; the first test checks it
    // against fileName().
    std::string settingsPath() const { return home.file("com.kelm.FXR.config"); }

    // Builds the settings object and returns what it printed on standard output and error.
    std::unique_ptr<Gui::Settings> open(std::string* out = nullptr, std::string* err = nullptr) {
        // Both streams are captured around the constructor alone, because it prints the path it
        // uses and any load failure.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto settings = std::make_unique<Gui::Settings>(kApplication);
        const std::string printed = testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();
        if (out) *out = printed;
        if (err) *err = errors;
        return settings;
    }

    // Declared before env, so env is destroyed first and HOME is restored before the temporary
    // folder goes away.
    fixtures::TempDir home;
    ScopedEnv env;
};

TEST_F(SettingsTest, WithoutAFileEveryGetGivesItsDefaultAndTheDestructorWritesOne) {
    std::string out, err;
    auto settings = open(&out, &err);
    // With no file, the start still reports the path on standard output and the open failure on
    // standard error.
    EXPECT_EQ(out, "Using settings from '" + settingsPath() + "'.\n");
    EXPECT_EQ(err, "Failed to load settings: " + settingsPath() + ": cannot open file\n");
    EXPECT_EQ(settings->fileName(), settingsPath());

    EXPECT_EQ(settings->get("MainWindow.x", 5), 5);
    EXPECT_EQ(settings->get("MainWindow.count", 7u), 7u);
    EXPECT_EQ(settings->get("MainWindow.scale", 0.5f), 0.5f);
    EXPECT_EQ(settings->get("MainWindow.ratio", 1.25), 1.25);
    EXPECT_TRUE(settings->get("MainWindow.maximized", true));
    EXPECT_EQ(settings->get("InputLocator.Path", "/default"), "/default");
    EXPECT_EQ(settings->get("InputLocator.Path", std::string("/other")), "/other");

    // Destroying the object without any set still writes a file, which holds only the XML
    // declaration, and prints nothing.
    testing::internal::CaptureStderr();
    settings.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readText(settingsPath()), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
}

TEST_F(SettingsTest, SavedFileMatchesTheReferenceAndReadsBack) {
    {
        auto settings = open();
        EXPECT_FALSE(settings->set("MainWindow.x", 100).isError);
        EXPECT_FALSE(settings->set("MainWindow.y", -20).isError);
        EXPECT_FALSE(settings->set("MainWindow.maximized", true).isError);
        EXPECT_FALSE(settings->set("MainWindow.scale", 0.1f).isError);
        EXPECT_FALSE(settings->set("MainWindow.ratio", 0.1).isError);
        // 4000000000 is beyond the range of int, so this checks that an unsigned value is stored
        // and read back whole.
        EXPECT_FALSE(settings->set("MainWindow.screens", 4000000000u).isError);
        // The markup characters <, & and " must be escaped in the file and restored on reading, as
        // the check after reopening shows.
        EXPECT_FALSE(settings->set("InputLocator.Path", "/media/take <1> & \"2\"").isError);
        EXPECT_FALSE(settings->set("AllRadioButton.Checked", false).isError);
        EXPECT_FALSE(settings->set("MainWindow.x", 120).isError) << "replaces the value in place";
        EXPECT_FALSE(settings->save().isError);
        // The saved text must match the reference file exactly, including order, indentation and
        // the replaced x.
        fixtures::expectGolden(FERRULE_TEST_DATA_DIR "/settings.config", readText(settingsPath()));
    }
    auto settings = open();
    EXPECT_EQ(settings->get("MainWindow.x", 0), 120);
    EXPECT_EQ(settings->get("MainWindow.y", 0), -20);
    EXPECT_TRUE(settings->get("MainWindow.maximized", false));
    // Exact equality for 0.1f and 0.1 needs the saved text to round-trip to the same float and
    // double.
    EXPECT_EQ(settings->get("MainWindow.scale", 0.0f), 0.1f);
    EXPECT_EQ(settings->get("MainWindow.ratio", 0.0), 0.1);
    EXPECT_EQ(settings->get("MainWindow.screens", 0u), 4000000000u);
    EXPECT_EQ(settings->get("InputLocator.Path", ""), "/media/take <1> & \"2\"");
    EXPECT_FALSE(settings->get("AllRadioButton.Checked", true));
}

TEST_F(SettingsTest, ValuesConvertOnlyWhenTheWholeTextDoes) {
    // Each element's text is chosen to hit one conversion rule; the file is well formed, so the
    // start prints no error.
    writeText(settingsPath(),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<MainWindow>\n"
              "    <x>12abc</x>\n"
              "    <y> 12 </y>\n"
              "    <maximized>1</maximized>\n"
              "    <minimized>0</minimized>\n"
              "    <shown>true</shown>\n"
              "    <hidden>yes</hidden>\n"
              "    <scale>2.5e1</scale>\n"
              "    <width>-</width>\n"
              "</MainWindow>\n"
              "<InputLocator>\n"
              "    <Path></Path>\n"
              "    <Name>  clip 7  </Name>\n"
              "</InputLocator>\n");
    std::string err;
    auto settings = open(nullptr, &err);
    EXPECT_EQ(err, "");

    struct Case {
        const char* key;
        std::function<void(Gui::Settings&)> check;
    };
    // Each check uses a default different from what a successful conversion would give, so a
    // fallback is visible: shown holds true, so reading it as an int with default 3 gives 3.
    const std::vector<Case> cases = {
        {"12abc reads the default", [](auto& s) { EXPECT_EQ(s.get("MainWindow.x", 5), 5); }},
        {"blanks around 12 are trimmed", [](auto& s) { EXPECT_EQ(s.get("MainWindow.y", 5), 12); }},
        {"1 reads true", [](auto& s) { EXPECT_TRUE(s.get("MainWindow.maximized", false)); }},
        {"0 reads false", [](auto& s) { EXPECT_FALSE(s.get("MainWindow.minimized", true)); }},
        {"true reads true", [](auto& s) { EXPECT_TRUE(s.get("MainWindow.shown", false)); }},
        {"yes reads the default", [](auto& s) { EXPECT_FALSE(s.get("MainWindow.hidden", false)); }},
        {"exponent form", [](auto& s) { EXPECT_EQ(s.get("MainWindow.scale", 0.0), 25.0); }},
        {"a sign alone", [](auto& s) { EXPECT_EQ(s.get("MainWindow.width", 640), 640); }},
        {"a text is not an int", [](auto& s) { EXPECT_EQ(s.get("MainWindow.shown", 3), 3); }},
        {"empty element reads empty", [](auto& s) { EXPECT_EQ(s.get("InputLocator.Path", "/default"), ""); }},
        {"texts are trimmed", [](auto& s) { EXPECT_EQ(s.get("InputLocator.Name", ""), "clip 7"); }},
        {"missing key", [](auto& s) { EXPECT_EQ(s.get("InputLocator.Other", "/d"), "/d"); }},
        {"a parent is an empty text", [](auto& s) { EXPECT_EQ(s.get("InputLocator", 9), 9); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        c.check(*settings);
    }
}

TEST_F(SettingsTest, AKeyWithSeveralSegmentsCreatesEveryLevel) {
    {
        auto settings = open();
        EXPECT_FALSE(settings->set("Panel.Left.Tree.Width", 250).isError);
        EXPECT_FALSE(settings->set("Panel.Left.Open", true).isError);
    }
    // Each level of a dotted key becomes a nested element, indented four more spaces than its
    // parent.
    EXPECT_NE(readText(settingsPath()).find("<Panel>\n    <Left>\n        <Tree>\n            <Width>250</Width>"),
              std::string::npos);
    auto settings = open();
    EXPECT_EQ(settings->get("Panel.Left.Tree.Width", 0), 250);
    EXPECT_TRUE(settings->get("Panel.Left.Open", false));
}

// Builds depth nested a elements around the text 1; nested(2) is the declaration followed by
// <a><a>1</a></a> and a newline.
std::string nested(int depth) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    for (int i = 0; i < depth; ++i) text += "<a>";
    text += "1";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text + "\n";
}

// Drops the calling thread's right to override file permissions, so that the test also
// sees a refused read or write when it runs as root. Capabilities belong to one thread.
bool dropPermissionOverrideOfThisThread() {
    // pid 0 in the header selects the calling thread. Version 3 splits the capability bits across
    // two data words; all three bits cleared below lie in the first.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    // Only the effective set is narrowed; the thread ends soon after, so nothing restores it.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    return syscall(SYS_capset, &header, data) == 0;
}

// A settings file that is there but does not load is kept byte for byte: the start says so,
// runs on the defaults, and neither an explicit save nor the destructor's writes over it.
// Files within the limits load as before.
TEST_F(SettingsTest, AFileThatDoesNotLoadIsKeptAndNeverSavedOver) {
    // The expected reasons below show these limits to be 16 levels and 1048576 bytes.
    const int limit = settings_limits::kMaxSettingsDepth;
    // padding is exactly the size limit long; the size cases append its tail to the 8-byte
    // <a>1</a>: substr(8) gives a file exactly at the limit, substr(7) one byte over.
    const std::string padding(settings_limits::kMaxSettingsFileBytes, ' ');
    const std::string good = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MainWindow>\n    <x>1</x>\n</MainWindow>\n";
    struct Case {
        const char* what;
        std::string content;
        const char* reason;  // "" when the file loads
        bool unreadable = false;
    };
    // The comment case wraps nested(limit + 1) in a comment, so only the trailing <a>1</a> counts
    // as depth. In the quoted case, substr(39) strips the declaration, so the outer a plus limit
    // inner levels make limit + 1. That case is rejected only if the /> inside the quotes is not
    // taken to end the tag.
    const std::vector<Case> cases = {
        {"at the depth limit", nested(limit), ""},
        {"one level deeper", nested(limit + 1), "elements nested deeper than 16 levels"},
        {"deeper than the stack", nested(100000), "elements nested deeper than 16 levels"},
        {"tags inside a comment do not count", "<!--" + nested(limit + 1) + "--><a>1</a>", ""},
        {"empty elements do not nest", "<a>" + std::string(40, ' ') + "<b/><b/><b x='>'/></a>", ""},
        {"a quoted '>' does not end the tag", "<a x='/>'>" + nested(limit).substr(39) + "</a>",
         "elements nested deeper than 16 levels"},
        {"at the size limit", "<a>1</a>" + padding.substr(8), ""},
        {"one byte larger", "<a>1</a>" + padding.substr(7), "file is larger than 1048576 bytes"},
        {"cut by 2 bytes", good.substr(0, good.size() - 2), "(4): expected >"},
        {"a tag without its end", "<MainWindow><x>1</x></MainWindow", "(1): "},
        {"not closed", "<MainWindow><x>1</x>", "(1): "},
        {"no element name", "<MainWindow><>1</></MainWindow>", "(1): "},
        {"NUL bytes inside", good.substr(0, 60) + std::string(2, '\0') + good.substr(60), "file holds a NUL byte"},
        {"NUL bytes after the end", good + std::string(3, '\0'), "file holds a NUL byte"},
        {"its owner cannot read it", good, "cannot open file (Permission denied)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(settingsPath(), c.content);
        if (c.unreadable) {
            // Mode 0200 leaves the owner write permission only, so opening the file for reading is
            // refused.
            ASSERT_EQ(chmod(settingsPath().c_str(), 0200), 0);
        }
        std::string err;
        std::unique_ptr<Gui::Settings> settings;
        // The capability drop affects only this thread, so the main thread keeps its rights for
        // the chmod back and the reads. If the drop fails, settings stays null and the assertion
        // below stops the test.
        std::thread opener([&] {
            if (!c.unreadable || dropPermissionOverrideOfThisThread()) settings = open(nullptr, &err);
        });
        opener.join();
        ASSERT_TRUE(settings);
        // An empty reason marks a file that loads, so no error output is expected and the save
        // checks do not apply.
        if (*c.reason == '\0') {
            EXPECT_EQ(err, "");
            continue;
        }
        // rfind with position 0 returns 0 only when err begins with the prefix.
        EXPECT_EQ(err.rfind("Failed to load settings: " + settingsPath(), 0), 0u) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_NE(err.find("\nThe settings file '" + settingsPath() +
                           "' is kept as it is: this run uses the default settings and does not save them.\n"),
                  std::string::npos)
            << err;
        // Nothing was loaded, so the key reads its default.
        EXPECT_EQ(settings->get("MainWindow.x", 7), 7);
        // Setting still succeeds in memory; only writing the file is refused.
        EXPECT_FALSE(settings->set("MainWindow.x", 3).isError);
        testing::internal::CaptureStderr();
        const ErrorValue saved = settings->save();
        settings.reset();
        err = testing::internal::GetCapturedStderr();
        const std::string refusal =
            "Faild to save settings: " + settingsPath() + ": the file could not be loaded and is kept as it is";
        EXPECT_EQ(saved.message, refusal);
        // The refusal is printed twice: once for the explicit save and once for the destructor's
        // save.
        EXPECT_EQ(err, refusal + "\n" + refusal + "\n") << "the explicit save and the destructor's";
        if (c.unreadable) {
            // The file is made readable again before its content is compared.
            ASSERT_EQ(chmod(settingsPath().c_str(), 0600), 0);
        }
        EXPECT_EQ(readText(settingsPath()), c.content);
        // Only the settings file remains, so no temporary or replacement file was left behind.
        EXPECT_EQ(folderEntries(home.path()), std::vector<std::string>{"com.kelm.FXR.config"});
    }
}

// Neither the start nor the exit waits on a FIFO or reads a device: a FIFO, a folder or a
// link to a FIFO in the settings file's place is not a regular file, which is kept.
TEST_F(SettingsTest, AFifoOrFolderInTheFilesPlaceIsNeitherWaitedOnNorReplaced) {
    // Made once, outside the loop, as the link's target; the removal at the end of each case
    // deletes only the link, so this FIFO stays.
    const std::string fifo = home.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(settingsPath().c_str(), 0600), 0); }},
        {"a link to a FIFO", [&] { ASSERT_EQ(symlink(fifo.c_str(), settingsPath().c_str()), 0); }},
        {"a folder", [&] { ASSERT_EQ(mkdir(settingsPath().c_str(), 0700), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        struct stat before {};
        // lstat examines the link itself rather than what it points to, so the comparison covers
        // the entry at the path.
        ASSERT_EQ(lstat(settingsPath().c_str(), &before), 0);
        std::string err;
        auto settings = open(nullptr, &err);
        // Opening a FIFO for reading would block until a writer appeared, so returning at all
        // shows the start did not open it.
        EXPECT_EQ(err.rfind("Failed to load settings: " + settingsPath() + ": not a regular file\n", 0), 0u) << err;
        testing::internal::CaptureStderr();
        settings.reset();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("kept as it is"), std::string::npos);
        struct stat after {};
        ASSERT_EQ(lstat(settingsPath().c_str(), &after), 0);
        // The same inode and mode show that the destructor's save did not replace the node.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Clears the place for the next case; the folder is empty, so it can be removed too.
        std::filesystem::remove(settingsPath());
    }
}

// A save replaces only a regular file, or makes one where there is none: what appeared at the
// path (or where its link points) after the start stays as it is.
TEST_F(SettingsTest, SavesOnlyOverARegularFileOrWhereThereIsNone) {
    // The FIFO or device node that a link points at; the link-to-nothing case leaves it absent.
    const std::string node = home.file("node");
    const struct {
        const char* what;
        std::function<bool()> make;  // false: this machine cannot make it
        const char* reason;
    } cases[] = {
        {"a FIFO", [&] { return mkfifo(settingsPath().c_str(), 0600) == 0; }, "not a regular file"},
        {"a link to a FIFO",
         [&] { return mkfifo(node.c_str(), 0600) == 0 && symlink(node.c_str(), settingsPath().c_str()) == 0; },
         "not a regular file"},
        // A device node of our own (only root may make one): never the system's.
        {"a link to a device node",
         [&] {
             return mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0 &&
                    symlink(node.c_str(), settingsPath().c_str()) == 0;
         },
         "not a regular file"},
        {"a link to nothing", [&] { return symlink(node.c_str(), settingsPath().c_str()) == 0; },
         "a link to a file that does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Opened before make, so the start finds no file; the node appears only afterwards, in the
        // way of the save.
        auto settings = open();
        if (!c.make()) {
            // Making a character device needs privilege, so without root mknod fails with EPERM;
            // every other case must succeed.
            EXPECT_EQ(errno, EPERM) << "only the device node may be out of reach";
            std::filesystem::remove(node);
            settings.reset();
            std::filesystem::remove(settingsPath());
            continue;
        }
        struct stat before {}, nodeBefore {};
        ASSERT_EQ(lstat(settingsPath().c_str(), &before), 0);
        // hasNode is false for the link to nothing, whose target does not exist.
        const bool hasNode = lstat(node.c_str(), &nodeBefore) == 0;
        testing::internal::CaptureStderr();
        const ErrorValue saved = settings->save();
        // The printed text is discarded; the returned message is the one checked.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(saved.message, "Faild to save settings: " + settingsPath() + ": " + c.reason);
        struct stat after {}, nodeAfter {};
        ASSERT_EQ(lstat(settingsPath().c_str(), &after), 0);
        // The path and, below, the link's target keep their inode and mode, so nothing was
        // replaced on either side.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (hasNode) {
            ASSERT_EQ(lstat(node.c_str(), &nodeAfter), 0);
            EXPECT_EQ(nodeAfter.st_ino, nodeBefore.st_ino);
            EXPECT_EQ(nodeAfter.st_mode, nodeBefore.st_mode);
        }
        testing::internal::CaptureStderr();
        settings.reset();
        testing::internal::GetCapturedStderr();
        std::filesystem::remove(settingsPath());
        std::filesystem::remove(node);
        // Both entries are gone and the folder is empty, so the refused save left no temporary
        // file.
        EXPECT_EQ(folderEntries(home.path()), std::vector<std::string>{});
    }
}

TEST_F(SettingsTest, AFailedSaveReturnsTheErrorAndLeavesTheOldFile) {
    const std::string old = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MainWindow>\n    <x>1</x>\n</MainWindow>\n";
    writeText(settingsPath(), old);
    auto settings = open();
    ASSERT_FALSE(settings->set("MainWindow.x", 2).isError);

    struct Case {
        const char* what;
        std::function<void()> before, after;
        bool dropOverride;
    };
    const std::string folder = home.path();
    // Mode 0555 removes write permission on the folder, so no file can be created there. The
    // override is dropped so the refusal also happens under root, and 0755 is restored afterwards
    // so the temporary folder can be removed.
    const std::vector<Case> cases = {
        {"read-only folder", [&] { chmod(folder.c_str(), 0555); }, [&] { chmod(folder.c_str(), 0755); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        ErrorValue result;
        std::string err;
        std::thread saver([&] {
            // If the drop fails, result keeps its default value and the isError expectation below
            // fails.
            if (c.dropOverride && !dropPermissionOverrideOfThisThread()) return;
            testing::internal::CaptureStderr();
            result = settings->save();
            err = testing::internal::GetCapturedStderr();
        });
        saver.join();
        c.after();
        EXPECT_TRUE(result.isError);
        // The message ends with the system's text for the refused write.
        EXPECT_EQ(result.message, "Faild to save settings: " + settingsPath() + ": Permission denied");
        EXPECT_EQ(err, result.message + "\n");
        EXPECT_EQ(readText(settingsPath()), old);
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"com.kelm.FXR.config"});
        // A failed save does not drop the unsaved change from memory.
        EXPECT_EQ(settings->get("MainWindow.x", 0), 2) << "the settings in memory stay";
    }
}

TEST_F(SettingsTest, AFailedRenameLeavesNoTemporaryFile) {
    // Opened before the folder exists, so the start finds no file and the save is not refused up
    // front.
    auto settings = open();
    // A folder in the settings file's place cannot be replaced by a file.
    ASSERT_EQ(mkdir(settingsPath().c_str(), 0755), 0);
    // The folder holds a file, so it is not empty and cannot be replaced by a file.
    writeText(settingsPath() + "/keep", "x");
    testing::internal::CaptureStderr();
    const ErrorValue result = settings->save();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.message.rfind("Faild to save settings: " + settingsPath() + ": ", 0), 0u) << result.message;
    EXPECT_EQ(err, result.message + "\n");
    // Only the folder remains in HOME, so the temporary file written before the rename was
    // removed.
    EXPECT_EQ(folderEntries(home.path()), std::vector<std::string>{"com.kelm.FXR.config"});
    EXPECT_EQ(readText(settingsPath() + "/keep"), "x");
    // The destructor tries to save again and fails in the same way; its output is discarded.
    testing::internal::CaptureStderr();
    settings.reset();
    testing::internal::GetCapturedStderr();
}

TEST_F(SettingsTest, ALinkedSettingsFileStaysALink) {
    const std::string target = home.file("real.config");
    // The target has no XML declaration and still loads, as the read of x shows.
    writeText(target, "<MainWindow><x>1</x></MainWindow>");
    ASSERT_EQ(symlink(target.c_str(), settingsPath().c_str()), 0);
    {
        auto settings = open();
        EXPECT_EQ(settings->get("MainWindow.x", 0), 1);
        // There is no explicit save; the destructor writes the value at the end of the scope.
        settings->set("MainWindow.x", 4);
    }
    struct stat info {};
    ASSERT_EQ(lstat(settingsPath().c_str(), &info), 0);
    // The path is still a link and its target holds the new value, so the save wrote through the
    // link instead of replacing it.
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_NE(readText(target).find("<x>4</x>"), std::string::npos);
}

TEST_F(SettingsTest, AFileSavedUnderADecimalCommaLocaleReadsBackUnderC) {
    std::locale german;
    // The constructor throws when the locale is not installed, and the test is then skipped.
    try {
        german = std::locale("de_DE.UTF-8");
    } catch (const std::runtime_error&) {
        FERRULE_SKIP_MISSING("de_DE.UTF-8 locale not installed (scripts/install-deps adds it)");
    }
    // This locale uses a decimal comma, yet the saved text must still use a point and no digit
    // grouping.
    const std::locale previous = std::locale::global(german);
    {
        auto settings = open();
        settings->set("MainWindow.ratio", 1234.5);
        settings->set("MainWindow.scale", 0.25f);
        settings->set("MainWindow.x", 1234567);
        settings->set("MainWindow.screens", 3000000000u);
        // A value in memory reads back under the same locale before any file is involved.
        EXPECT_EQ(settings->get("MainWindow.ratio", 0.0), 1234.5);
    }
    // The previous global locale is restored before the file is read and reopened, so the values
    // parse under it.
    std::locale::global(previous);
    const std::string text = readText(settingsPath());
    EXPECT_NE(text.find("<ratio>1234.5</ratio>"), std::string::npos) << text;
    EXPECT_NE(text.find("<x>1234567</x>"), std::string::npos) << text;

    auto settings = open();
    EXPECT_EQ(settings->get("MainWindow.ratio", 0.0), 1234.5);
    EXPECT_EQ(settings->get("MainWindow.scale", 0.0f), 0.25f);
    EXPECT_EQ(settings->get("MainWindow.x", 0), 1234567);
    EXPECT_EQ(settings->get("MainWindow.screens", 0u), 3000000000u);
}

}  // namespace
