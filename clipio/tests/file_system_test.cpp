/*
 * Checks the directory-path creation and the settings that the FileSystem base class gives a
 * subclass, using a fake that records each directory step as a line of text and can be told to
 * fail one step. createDirPath is expected to split a path into components, then create and enter
 * each one in turn. It stops at the first failing step and puts that step's message under a header
 * naming the path and access. The second test reads the default settings and properties, checks
 * that copies keep the name and properties, and checks the refusal that notSupported returns.
 */
#include "clipio/file_system.h"

#include <gtest/gtest.h>

namespace {

// Records every step; fails the step whose text equals failOn.
class RecordingFileSystem : public FileSystem {
public:
    // mName belongs to the base class and is set here so that name() can be checked later. An
    // empty failOn never matches, because every step text starts with "mkdir" or "cd".
    explicit RecordingFileSystem(std::string failOn = "") : mFailOn(std::move(failOn)) { mName = "recording"; }

    ErrorValue createDirectory(const std::string& component, int32_t access) override {
        return step("mkdir " + component + " " + std::to_string(access));
    }
    ErrorValue enterDirectory(const std::string& component) override { return step("cd " + component); }
    // Only createDirectory and enterDirectory append to steps; joining names here leaves no
    // record.
    std::string entryName(const std::string& directory, const std::string& entry) const override {
        return directory + "|" + entry;
    }

    std::string steps;

private:
    ErrorValue step(const std::string& text) {
        steps += text + "\n";
        // The step is appended before the comparison, so a failing step is still the last line of
        // steps, as the failing cases expect.
        return text == mFailOn ? ErrorValue("cannot %s", text.c_str()) : ErrorValue();
    }
    std::string mFailOn;
};

}  // namespace

TEST(FileSystem, CreatesEveryComponentOfAPath) {
    struct Case {
        std::string path;
        std::string failOn;
        std::string steps;
        std::string error;
    };
    // The cases give the splitting rules: a leading '/' stays on the first component, and repeated
    // '/' or backslashes count as one separator. A trailing separator adds nothing, and a scheme
    // with its host is dropped. A scheme with no path after the host is a parse error, and an
    // empty path does nothing and succeeds.
    const std::vector<Case> cases = {
        {"/a/b", "", "mkdir /a 7\ncd /a\nmkdir b 7\ncd b\n", ""},
        {"a\\\\b//c/", "", "mkdir a 7\ncd a\nmkdir b 7\ncd b\nmkdir c 7\ncd c\n", ""},
        {"ftp://host/x/y", "", "mkdir /x 7\ncd /x\nmkdir y 7\ncd y\n", ""},
        {"ftp://host", "", "",
         "createDirPath(ftp://host, access = 7) failed\n  - An error occured while parsing the directory specification "
         "(out of range)."},
        {"/a/b/c", "cd b", "mkdir /a 7\ncd /a\nmkdir b 7\ncd b\n",
         "createDirPath(/a/b/c, access = 7) failed\n  - cannot cd b"},
        {"/a/b", "mkdir /a 7", "mkdir /a 7\n", "createDirPath(/a/b, access = 7) failed\n  - cannot mkdir /a 7"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingFileSystem fs(c.failOn);
        // Access 7 shows up in every mkdir step and in the error header.
        const ErrorValue result = fs.createDirPath(c.path, 7);
        EXPECT_EQ(fs.steps, c.steps);
        EXPECT_EQ(result.isError != 0, !c.error.empty());
        EXPECT_EQ(result.message, c.error);
    }
}

TEST(FileSystem, SettingsPropertiesAndNames) {
    RecordingFileSystem fs;
    EXPECT_EQ(fs.name(), "recording");
    EXPECT_EQ(fs.firstSetting(), 0);
    EXPECT_EQ(fs.thirdSetting(), 0);
    EXPECT_FALSE(fs.setSecondSetting(3).isError);
    EXPECT_EQ(fs.getIntProperty("absent"), 0);
    fs.setIntProperty("depth", 4);
    // Copying twice, once into copy and once into a temporary, shows that the name and the
    // property map both survive copy construction.
    const RecordingFileSystem copy = fs;
    EXPECT_EQ(copy.name(), "recording");
    EXPECT_EQ(RecordingFileSystem(copy).getIntProperty("depth"), 4);

    int32_t out = 9;
    // out starts at 9, so the check that follows can see notSupported write zero through the
    // pointer.
    const ErrorValue refused = fs.notSupported("x", &out);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(refused.message, "Not supported for this FileSystem.");
    EXPECT_TRUE(refused.isError);
}
