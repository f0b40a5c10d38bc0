#include "openexr/openexr_util.h"

#include "openexr/exr_module.h"
#include "openexr/limits.h"
#include "testing/exr_files.h"
#include "testing/support/tools.h"
#include "testing/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class Owner : public MetaDataInterface {
public:
    Owner(bool debug, bool keys) : debug_(debug), keys_(keys) {}
    bool isDebug() const override { return debug_; }
    bool isShowQuickTimeKeys() const override { return keys_; }
    void log(int32_t level, const std::string& text) override { messages.emplace_back(level, text); }

    std::vector<std::pair<int32_t, std::string>> messages;

private:
    bool debug_;
    bool keys_;
};

std::string valueOf(const MetaData& themes, const std::string& theme, const std::string& entry) {
    for (const MetaDataTheme& t : themes)
        if (t.name == theme) return t.getEntry(entry).value;
    return "<no theme>";
}

MetaData readFile(const std::string& path, Owner& owner) {
    MetaData themes;
    EXPECT_TRUE(OpenExrUtil(path, &owner).readMetadata(themes));
    return themes;
}

// Files of other kinds, with their labels: an unfinished one, one of two parts and one whose
// header takes more memory to hold than a usual one (a long text, many attributes).
std::vector<std::pair<std::string, std::vector<uint8_t>>> filesOfOtherKinds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    fixtures::ExrFrameBuilder tall = fixtures::everyMappedExrAttribute();
    tall.dataWindow(0, 0, 0, 40);
    files.emplace_back("unfinished", tall.unfinishedBytes());
    files.emplace_back("two parts", fixtures::ExrFrameBuilder().text("reelName", "A001").parts(2).bytes());
    fixtures::ExrFrameBuilder large = fixtures::everyMappedExrAttribute();
    large.text("reelName", std::string(40000, 'r'));
    for (int i = 0; i < 600; ++i) large.intValue("extra" + std::to_string(i), i);
    files.emplace_back("large header", large.bytes());
    return files;
}

struct ExpectedEntry {
    std::string theme;
    std::string entry;
    std::string value;
};

TEST(OpenExrUtil, ReadsEveryMappedAttributeFromAFile) {
    fixtures::TempDir dir;
    const std::string path = dir.file("frame.exr");
    fixtures::everyMappedExrAttribute().write(path);
    Owner owner(false, false);
    const MetaData themes = readFile(path, owner);
    ASSERT_EQ(themes.size(), 11u);
    EXPECT_EQ(themes[0].name, "Time Code");
    const ExpectedEntry expected[] = {
        {"Time Code", "Master TC", "01:02:03:04"},
        {"Camera Device Information", "Master TC Drop Frame", "yes"},
        {"Camera Device Information", "Camera ID", "4711"},
        {"Camera Device Information", "System Image Creation Date", "2024:03:07"},
        {"Camera Device Information", "System Image Creation Time", "14:05:06"},
        {"Camera Device Information", "Sensor FPS", "23.976"},
        {"Camera Device Information", "Project FPS", "25"},
        {"Camera Device Information", "Exposure Time", "20.000 ms"},
        {"Camera Device Information", "Recorder Type", "Kelm Mag 2 1.0"},
        {"Camera Device Information", "Camera Product", "Kest"},
        {"Camera Device Information", "Camera SubProduct", " Kest Orn YB"},
        {"Image Data Information", "Image Width", "3"},
        {"Image Data Information", "Image Height", "2"},
        {"Image Content Information", "Look", "Warm.look"},
        {"Image Content Information", "Target Color Space", "LogQWGam"},
        {"Image Content Information", "Exposure Index ASA", "800"},
        {"Image Content Information", "White Balance CC", "-3"},
        {"Image Content Information", "CDL Slope R", "1.1000"},
        {"Lens Information", "Lens Model", "Kelm Prime 35"},
        {"Lens Information", "Lens Iris", "1.4 + 8/10"},
        {"Lens Information", "Wqn Lag Type", "1"},
        {"Clip Information", "Reel", "A001"},
        {"Clip Information", "Circle Take", "yes"},
        {"VFX Information", "3D Eye Info", "right eye"},
        {"Sound Information", "Sound TC", "10:00:59:23"},
        {"Camera Information", "User Pixel Masking", "ON"},
        {"Frame Line Information", "Frame Line 1A Name", "1.78"},
        {"Noise Reduction Information", "Noise Reduction Applied", "KELM"},
    };
    for (const ExpectedEntry& e : expected) EXPECT_EQ(valueOf(themes, e.theme, e.entry), e.value) << e.entry;
}

TEST(OpenExrUtil, FileWithOnlyTheStandardAttributes) {
    fixtures::TempDir dir;
    const std::string path = dir.file("plain.exr");
    fixtures::ExrFrameBuilder().write(path);
    Owner owner(false, false);
    const MetaData themes = readFile(path, owner);
    ASSERT_EQ(themes.size(), 11u);
    EXPECT_EQ(valueOf(themes, "Image Data Information", "Image Width"), "1");
    EXPECT_EQ(valueOf(themes, "Image Data Information", "Image Height"), "1");
    EXPECT_EQ(valueOf(themes, "Image Content Information", "Lens Squeeze"), "1.000");
    EXPECT_EQ(valueOf(themes, "Camera Device Information", "Recorder Type"), "  ");
    EXPECT_EQ(valueOf(themes, "Time Code", "Master TC"), "");
    EXPECT_EQ(valueOf(themes, "Clip Information", "Reel"), "");
    EXPECT_TRUE(owner.messages.empty());
}

TEST(OpenExrUtil, AttributeOfAnotherTypeIsSkipped) {
    fixtures::TempDir dir;
    const std::string path = dir.file("double.exr");
    fixtures::ExrFrameBuilder().doubleValue("expTime", 0.02).intValue("reelName", 5).write(path);
    Owner owner(false, false);
    const MetaData themes = readFile(path, owner);
    EXPECT_EQ(valueOf(themes, "Camera Device Information", "Exposure Time"), "");
    EXPECT_EQ(valueOf(themes, "Clip Information", "Reel"), "");
}

TEST(OpenExrUtil, DebugLogsVersionAndEveryKeyAtLevelOne) {
    fixtures::TempDir dir;
    const std::string path = dir.file("debug.exr");
    fixtures::ExrFrameBuilder().text("reelName", "A001").write(path);
    Owner owner(true, false);
    readFile(path, owner);
    ASSERT_FALSE(owner.messages.empty());
    EXPECT_EQ(owner.messages[0], std::make_pair(1, "Exr: " + path + " version: 2, flags 0x0\n"));
    std::vector<std::string> keys;
    for (std::size_t i = 1; i < owner.messages.size(); ++i) {
        EXPECT_EQ(owner.messages[i].first, 1);
        keys.push_back(owner.messages[i].second);
    }
    // The library keeps the attributes in byte order of their names.
    EXPECT_EQ(keys, (std::vector<std::string>{" Key: channels\n", " Key: compression\n", " Key: dataWindow\n",
                                              " Key: displayWindow\n", " Key: lineOrder\n",
                                              " Key: pixelAspectRatio\n", " Key: reelName\n",
                                              " Key: screenWindowCenter\n", " Key: screenWindowWidth\n"}));
}

TEST(OpenExrUtil, UnfinishedFileKeepsItsHeaderAndSaysIncomplete) {
    fixtures::TempDir dir;
    const std::string path = dir.file("unfinished.exr");
    fixtures::ExrFrameBuilder frame;
    frame.text("reelName", "A001").dataWindow(0, 0, 0, 3);
    fixtures::writeFile(path, frame.unfinishedBytes());
    Owner owner(true, false);
    const MetaData themes = readFile(path, owner);
    EXPECT_EQ(valueOf(themes, "Clip Information", "Reel"), "A001");
    ASSERT_FALSE(owner.messages.empty());
    EXPECT_EQ(owner.messages[0].second, "Exr: " + path + " (incomplete) version: 2, flags 0x0\n");
}

TEST(OpenExrUtil, MultiPartFileGivesItsFirstPart) {
    fixtures::TempDir dir;
    const std::string path = dir.file("parts.exr");
    fixtures::ExrFrameBuilder().text("reelName", "A001").parts(2).write(path);
    Owner owner(true, false);
    const MetaData themes = readFile(path, owner);
    EXPECT_EQ(valueOf(themes, "Clip Information", "Reel"), "A001");
    EXPECT_THAT(owner.messages[0].second, HasSubstr(" version: 2, flags 0x1000\n"));
}

struct DamageCase {
    const char* label;
    std::vector<uint8_t> bytes;
};

TEST(OpenExrUtil, UnreadableFilesThrowOurErrorAndLeaveTheListAlone) {
    fixtures::TempDir dir;
    fixtures::ExrFrameBuilder frame;
    frame.text("reelName", "A001");
    const std::vector<uint8_t> whole = frame.bytes();
    const std::string text = "not an image\n";
    const DamageCase cases[] = {
        {"empty", {}},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"magic only", std::vector<uint8_t>(whole.begin(), whole.begin() + 4)},
        {"cut inside the header", std::vector<uint8_t>(whole.begin(), whole.begin() + frame.headerSize() / 2)},
    };
    for (const DamageCase& c : cases) {
        const std::string path = dir.file("damaged.exr");
        fixtures::writeFile(path, c.bytes);
        Owner owner(true, false);
        MetaData themes(1);
        EXPECT_THROW(OpenExrUtil(path, &owner).readMetadata(themes), OpenExrError) << c.label;
        EXPECT_EQ(themes.size(), 1u) << c.label;
        EXPECT_TRUE(owner.messages.empty()) << c.label;
    }
    Owner owner(false, false);
    MetaData themes;
    try {
        OpenExrUtil(dir.file("missing.exr"), &owner).readMetadata(themes);
        ADD_FAILURE() << "a missing file was read";
    } catch (const OpenExrError& error) {
        EXPECT_THAT(error.what(), HasSubstr("cannot open the file"));
    }
}

// A stated attribute size that the file cannot hold is refused from the header walk, before
// the library allocates it; in the second part of a multi-part file as well.
// The library is loaded with the first frame: a module that cannot be loaded makes each
// frame unreadable with the loader's reason, and leaves the descriptor it was given closed.
TEST(OpenExrUtil, LibraryThatCannotBeLoadedMakesTheFrameUnreadable) {
    fixtures::TempDir dir;
    const std::string path = dir.file("frame.exr");
    fixtures::everyMappedExrAttribute().write(path);
    const std::string missing = dir.file("missing-module.so");
    setExrModulePathForTesting(missing);
    Owner owner(true, false);
    MetaData themes(1);
    try {
        OpenExrUtil(path, &owner).readMetadata(themes);
        ADD_FAILURE() << "read without the library";
    } catch (const OpenExrError& error) {
        EXPECT_THAT(error.what(), StartsWith("Cannot load the OpenEXR module (" + missing + "): "));
    }
    EXPECT_EQ(themes.size(), 1u);
    EXPECT_TRUE(owner.messages.empty());
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    EXPECT_THROW(OpenExrUtil(path, descriptor, &owner).readMetadata(themes), OpenExrError);
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "the descriptor was left open";

    setExrModulePathForTesting("");
    Owner later(false, false);
    EXPECT_NE(valueOf(readFile(path, later), "Clip Information", "Reel"), "<no theme>");
}

TEST(OpenExrUtil, AttributeLongerThanTheFileIsRefusedBeforeTheLibraryReadsIt) {
    fixtures::TempDir dir;
    const std::string marker = std::string("reelName") + '\0' + "string" + '\0';
    const auto patched = [&](std::vector<uint8_t> bytes, int occurrence, uint32_t size) {
        auto at = bytes.begin();
        for (int i = 0; i <= occurrence; ++i) {
            if (i > 0) ++at;
            at = std::search(at, bytes.end(), marker.begin(), marker.end());
        }
        if (at == bytes.end()) return std::vector<uint8_t>();
        const std::size_t sizeAt = static_cast<std::size_t>(at - bytes.begin()) + marker.size();
        for (int b = 0; b < 4; ++b) bytes[sizeAt + b] = static_cast<uint8_t>(size >> (8 * b));
        return bytes;
    };
    const std::vector<uint8_t> single = fixtures::ExrFrameBuilder().text("reelName", "A001").bytes();
    const std::vector<uint8_t> twoParts = fixtures::ExrFrameBuilder().text("reelName", "A001").parts(2).bytes();
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"2 GB", patched(single, 0, 0x7FFFFFF0u)},
        {"negative", patched(single, 0, 0xFFFFFFFFu)},
        {"one byte more than the file", patched(single, 0, static_cast<uint32_t>(single.size()))},
        {"second part", patched(twoParts, 1, 0x7FFFFFF0u)},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.label;
        const std::string path = dir.file("long.exr");
        fixtures::writeFile(path, c.bytes);
        MetaData themes;
        try {
            OpenExrUtil(path, nullptr).readMetadata(themes);
            ADD_FAILURE() << c.label << ": read";
        } catch (const OpenExrError& error) {
            EXPECT_THAT(error.what(), StartsWith("attribute \"reelName\" states ")) << c.label;
        }
        EXPECT_TRUE(themes.empty()) << c.label;
    }
    // The kept inputs: a string attribute, one of an empty type name, and strings the library
    // would read after a value whose stated size disagrees with what the library reads of it.
    const std::pair<const char*, const char*> kept[] = {
        {"exr_huge_string_attribute.exr", "attribute \"reelName\" states 2147483632 bytes"},
        {"exr_empty_type_huge_attribute.exr", "attribute \"displayWindowe\" states 1868693504 bytes"},
        {"exr_int_size_hides_huge_string.exr", "attribute \"a\" of type \"int\" states 17 bytes, the type holds 4"},
        {"exr_chlist_size_hides_huge_string.exr",
         "attribute \"channels\" of type \"chlist\" states 0 bytes, its channel list does not end within them"},
        {"exr_fuzz_timeout_62d6.exr", "attribute \"channels\" of type \"chlist\" states 19 bytes, its channel list"},
    };
    for (const auto& [file, message] : kept) {
        MetaData themes;
        try {
            OpenExrUtil(std::string(FERRULE_SOURCE_DIR "/fuzz/openexr/inputs/") + file, nullptr).readMetadata(themes);
            ADD_FAILURE() << file << " read";
        } catch (const OpenExrError& error) {
            EXPECT_THAT(error.what(), HasSubstr(message)) << file;
        }
    }
}

// The stated size of the attribute `name` of type `type` in `bytes` set to `size`; empty when
// the attribute is not there.
std::vector<uint8_t> withStatedSize(std::vector<uint8_t> bytes, const std::string& name, const std::string& type,
                                    uint32_t size) {
    const std::string marker = name + '\0' + type + '\0';
    const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    if (at == bytes.end()) return {};
    const std::size_t sizeAt = static_cast<std::size_t>(at - bytes.begin()) + marker.size();
    for (int b = 0; b < 4; ++b) bytes[sizeAt + b] = static_cast<uint8_t>(size >> (8 * b));
    return bytes;
}

uint32_t statedSize(const std::vector<uint8_t>& bytes, const std::string& name, const std::string& type) {
    const std::string marker = name + '\0' + type + '\0';
    const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    const std::size_t sizeAt = static_cast<std::size_t>(at - bytes.begin()) + marker.size();
    uint32_t size = 0;
    for (int b = 0; b < 4; ++b) size |= uint32_t{bytes.at(sizeAt + b)} << (8 * b);
    return size;
}

// The library reads most types by their own size and a channel list up to its empty name,
// whatever size the attribute states: a stated size that disagrees is refused from the walk,
// which would otherwise step to another place than the library and let it read bytes the walk
// never saw (for example a string of 2 GB). A frame with every type the library knows reads.
TEST(OpenExrUtil, StatedSizeThatDisagreesWithTheLibrarysReadIsRefused) {
    fixtures::TempDir dir;
    const std::string path = dir.file("types.exr");
    fixtures::ExrFrameBuilder every = fixtures::everyMappedExrAttribute();
    every.oneOfEveryType();
    const std::vector<uint8_t> good = every.bytes();
    for (const std::string& type : fixtures::everyLibraryType()) {
        const std::string marker = "type." + type + '\0' + type + '\0';
        ASSERT_NE(std::search(good.begin(), good.end(), marker.begin(), marker.end()), good.end()) << type;
    }
    fixtures::writeFile(path, good);
    Owner owner(false, false);
    EXPECT_EQ(valueOf(readFile(path, owner), "Clip Information", "Reel"), "A001");

    // Types read by the stated size (strings, vectors of strings, previews, ID manifests) are
    // refused by the library where it disagrees; a float vector of part of a float is not.
    const std::vector<std::string> byStatedSize = {"idmanifest", "preview", "string", "stringvector"};
    struct Case {
        std::string name, type;
        uint32_t size;
        std::string reason;
    };
    std::vector<Case> cases;
    for (const std::string& type : fixtures::everyLibraryType()) {
        if (std::find(byStatedSize.begin(), byStatedSize.end(), type) != byStatedSize.end()) continue;
        const std::string name = "type." + type;
        const uint32_t size = statedSize(good, name, type);
        const std::string holds = type == "floatvector" ? "no whole number of floats"
                                                        : "the type holds " + std::to_string(size);
        cases.push_back({name, type, size + 1, holds});
        cases.push_back({name, type, size - 1, holds});
    }
    const uint32_t channels = statedSize(good, "channels", "chlist");
    cases.push_back({"channels", "chlist", 0, "its channel list does not end within them"});
    cases.push_back({"channels", "chlist", channels - 1, "its channel list does not end within them"});
    cases.push_back({"channels", "chlist", channels + 1, "its channel list ends after " + std::to_string(channels)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " stating " + std::to_string(c.size));
        const std::vector<uint8_t> bytes = withStatedSize(good, c.name, c.type, c.size);
        ASSERT_FALSE(bytes.empty());
        fixtures::writeFile(path, bytes);
        MetaData themes;
        try {
            OpenExrUtil(path, nullptr).readMetadata(themes);
            ADD_FAILURE() << "read";
        } catch (const OpenExrError& error) {
            EXPECT_THAT(error.what(), HasSubstr("attribute \"" + c.name + "\" of type \"" + c.type + "\" states " +
                                                std::to_string(c.size) + " bytes, " + c.reason));
        }
        EXPECT_TRUE(themes.empty());
    }
}

// A frame whose one header holds `count` attributes: the eight every file has and "reelName",
// then int attributes whose names arrive in descending order (the order that costs the library
// most), the last of them "interim.camera.wbKelvin" (White Balance 5600).
std::vector<uint8_t> frameOfAttributes(std::size_t count) {
    std::vector<std::pair<std::string, int32_t>> ints;
    for (std::size_t i = count - 9 - 1; i-- > 0;) ints.emplace_back("x." + std::to_string(100000 + i), 1);
    ints.emplace_back("interim.camera.wbKelvin", 5600);
    return fixtures::ExrFrameBuilder().text("reelName", "A001").bytesWithIntsAppended(ints);
}

// The library's cost grows with the square of a header's attributes: a header of more than
// the limit is refused from the header walk, before the library reads it, both ways the
// library reads a header (the header alone, or with debug the whole file). The limit holds
// for each part's header on its own. A header at the limit is read whole. The kept input is
// the first 2,049 attributes of a frame that took a minute to read.
TEST(OpenExrUtil, HeaderOfMoreAttributesThanTheLimitIsRefused) {
    fixtures::TempDir dir;
    const std::string path = dir.file("many.exr");
    constexpr std::size_t kLimit = openexr_limits::kMaxHeaderAttributes;
    fixtures::ExrFrameBuilder parts;
    parts.text("reelName", "A001").intValue("interim.camera.wbKelvin", 5600).parts(2);
    for (std::size_t i = 0; i < kLimit - 100; ++i) parts.intValue("x." + std::to_string(100000 + i), 1);
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        std::size_t keys;  // with debug: the " Key: " lines of the first part
        std::string refusal;
    } cases[] = {
        {"at the limit", frameOfAttributes(kLimit), kLimit, ""},
        {"one past the limit", frameOfAttributes(kLimit + 1), 0,
         "attribute \"interim.camera.wbKelvin\" is past the " + std::to_string(kLimit) +
             " attributes a header may hold"},
        {"two parts, each under the limit", parts.bytes(), 0, ""},
        {"kept input", fixtures::readFile(FERRULE_SOURCE_DIR "/fuzz/openexr/inputs/exr_attrs_desc_2049.exr"), 0,
         "attribute \"a000000\" is past the " + std::to_string(kLimit) + " attributes a header may hold"},
    };
    for (const auto& c : cases) {
        fixtures::writeFile(path, c.bytes);
        for (const bool debug : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (debug ? ", debug" : ""));
            Owner owner(debug, false);
            MetaData themes;
            try {
                OpenExrUtil(path, &owner).readMetadata(themes);
                EXPECT_EQ(c.refusal, "") << "read";
            } catch (const OpenExrError& error) {
                EXPECT_EQ(error.what(), c.refusal);
            }
            if (!c.refusal.empty()) {
                EXPECT_TRUE(themes.empty());
                continue;
            }
            EXPECT_EQ(valueOf(themes, "Clip Information", "Reel"), "A001");
            EXPECT_EQ(valueOf(themes, "Image Content Information", "White Balance"), "5600");
            const auto keys = std::count_if(owner.messages.begin(), owner.messages.end(),
                                            [](const auto& m) { return m.second.starts_with(" Key: "); });
            if (debug && c.keys > 0) EXPECT_EQ(static_cast<std::size_t>(keys), c.keys);
        }
    }
}

TEST(OpenExrUtil, FifoFailsInsteadOfWaiting) {
    fixtures::TempDir dir;
    const std::string path = dir.file("fifo.exr");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    Owner owner(false, false);
    MetaData themes;
    EXPECT_THROW(OpenExrUtil(path, &owner).readMetadata(themes), OpenExrError);
}

// Every cut of a good file, from the first byte to the last: a result or our error.
TEST(OpenExrUtil, TruncationSweepGivesResultOrError) {
    fixtures::TempDir dir;
    const std::vector<uint8_t> whole = fixtures::everyMappedExrAttribute().bytes();
    const std::string path = dir.file("cut.exr");
    for (std::size_t size = 0; size < whole.size(); size += 31) {
        fixtures::writeFile(path, std::span<const uint8_t>(whole.data(), size));
        Owner owner(false, false);
        MetaData themes;
        try {
            OpenExrUtil(path, &owner).readMetadata(themes);
            EXPECT_EQ(themes.size(), 11u);
        } catch (const OpenExrError&) {
            EXPECT_TRUE(themes.empty());
        }
    }
}

// Outside debug mode the header is read on its own where opening the whole file gives the
// same; debug mode always opens the whole file. Cuts of a good file (inside its header,
// inside its offset table, after it), changed bytes and files of other kinds (two parts,
// unfinished) give the same entries (debug mode adds "Hex" attributes only), or the same
// error, both ways.
TEST(OpenExrUtil, HeaderReadAloneAgreesWithTheWholeOpen) {
    fixtures::TempDir dir;
    const std::string path = dir.file("frame.exr");
    auto outcome = [&path](bool debug) {
        Owner owner(debug, false);
        MetaData themes;
        try {
            OpenExrUtil(path, &owner).readMetadata(themes);
        } catch (const OpenExrError& error) {
            return std::string("error: ") + error.what();
        }
        std::string text;
        for (const MetaDataTheme& theme : themes)
            for (const MetaDataEntry& entry : theme.entries) text += theme.name + " / " + entry.name + ": " + entry.value + "\n";
        return text;
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = filesOfOtherKinds();
    const fixtures::ExrFrameBuilder good = fixtures::everyMappedExrAttribute();
    const std::vector<uint8_t> whole = good.bytes();
    for (std::size_t size = 0; size < whole.size(); size += 23)
        files.emplace_back("cut at " + std::to_string(size), std::vector<uint8_t>(whole.begin(), whole.begin() + size));
    // Bytes changed across the header (sizes, names, types, values): the header reader's
    // own checks must take or refuse each file as the whole open does.
    for (std::size_t at = 4; at < whole.size(); at += 13) {
        std::vector<uint8_t> changed = whole;
        changed[at] ^= at % 2 == 0 ? 0xFF : 0x01;
        files.emplace_back("byte " + std::to_string(at) + " changed", std::move(changed));
    }
    files.emplace_back("text with a zero byte",
                       fixtures::ExrFrameBuilder().text("reelName", std::string("A0\0 1", 5)).bytes());
    for (const auto& [label, bytes] : files) {
        fixtures::writeFile(path, bytes);
        EXPECT_EQ(outcome(false), outcome(true)) << label;
    }
}

// A header parsed on another thread (as the run reads frames ahead) gives the same entries,
// log texts and errors as the file read at once, for good, damaged, missing and other files,
// with and without debug.
TEST(OpenExrUtil, HeaderParsedAheadGivesWhatTheReadAtOnceGives) {
    const ExrModule* library = exrModule();
    ASSERT_NE(library, nullptr) << exrModuleError();
    fixtures::TempDir dir;
    const std::string path = dir.file("frame.exr");
    auto outcome = [&path](bool debug, std::shared_ptr<ExrParsedHeader> parsed) {
        Owner owner(debug, true);
        MetaData themes;
        std::string text;
        try {
            if (parsed)
                OpenExrUtil(path, std::move(parsed), &owner).readMetadata(themes);
            else
                OpenExrUtil(path, &owner).readMetadata(themes);
        } catch (const OpenExrError& error) {
            text = std::string("error: ") + error.what() + "\n";
        }
        for (const auto& [level, message] : owner.messages) text += std::to_string(level) + " " + message;
        for (const MetaDataTheme& theme : themes)
            for (const MetaDataEntry& entry : theme.entries) {
                text += theme.name + " / " + entry.name + ": " + entry.value;
                for (const auto& [key, value] : entry.attributes) text += " [" + key + "=" + value + "]";
                text += "\n";
            }
        return text;
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = filesOfOtherKinds();
    const std::vector<uint8_t> whole = fixtures::everyMappedExrAttribute().bytes();
    files.emplace_back("whole", whole);
    for (std::size_t size = 0; size < whole.size(); size += 97)
        files.emplace_back("cut at " + std::to_string(size), std::vector<uint8_t>(whole.begin(), whole.begin() + size));
    for (std::size_t at = 4; at < whole.size(); at += 53) {
        std::vector<uint8_t> changed = whole;
        changed[at] ^= 0xFF;
        files.emplace_back("byte " + std::to_string(at) + " changed", std::move(changed));
    }
    files.emplace_back("missing", std::vector<uint8_t>{});
    for (const auto& [label, bytes] : files) {
        if (label == "missing")
            std::remove(path.c_str());
        else
            fixtures::writeFile(path, bytes);
        for (const bool debug : {false, true}) {
            SCOPED_TRACE(label + (debug ? ", debug" : ""));
            std::shared_ptr<ExrParsedHeader> parsed;
            std::thread([&] {
                parsed.reset(library->parseHeader(path, -1, debug), library->freeHeader);
            }).join();
            ASSERT_TRUE(parsed);
            EXPECT_EQ(outcome(debug, std::move(parsed)), outcome(debug, nullptr));
        }
    }
}

// exrheader, an independent reader, prints the same time codes, rationals, boxes and
// vectors as our entries hold.
TEST(OpenExrUtil, AgreesWithExrheader) {
    FERRULE_REQUIRE_TOOL("exrheader");
    fixtures::TempDir dir;
    const std::string path = dir.file("every.exr");
    fixtures::everyMappedExrAttribute().write(path);
    std::string out;
    ASSERT_EQ(fixtures::runTool({"exrheader", path}, out), 0) << out;
    Owner owner(false, false);
    const MetaData themes = readFile(path, owner);

    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(timeCode \(type timecode\):\s+time (\d+):(\d+):(\d+):(\d+))")))
        << out;
    EXPECT_EQ(valueOf(themes, "Camera Device Information", "Master TC"),
              m[1].str() + ":" + m[2].str() + ":" + m[3].str() + ":" + m[4].str());
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(com\.kelm\.camera\.SoundTimeCode \(type timecode\):\s+time (\d+):(\d+):(\d+):(\d+))")));
    EXPECT_EQ(valueOf(themes, "Sound Information", "Sound TC"),
              m[1].str() + ":" + m[2].str() + ":" + m[3].str() + ":" + m[4].str());
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(timeCode \(type timecode\):[^\n]*\n(?:[^\n]*\n)*?\s+drop frame (\d))")));
    EXPECT_EQ(valueOf(themes, "Camera Device Information", "Master TC Drop Frame"), m[1].str() == "1" ? "yes" : "no");

    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(framesPerSecond \(type rational\): (-?\d+)/(\d+))")));
    EXPECT_EQ(valueOf(themes, "Camera Device Information", "Sensor FPS"), "23.976");
    EXPECT_EQ(m[1].str() + "/" + m[2].str(), "24000/1001");
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(captureRate \(type rational\): (-?\d+)/(\d+))")));
    EXPECT_EQ(valueOf(themes, "Camera Device Information", "Project FPS"),
              std::to_string(std::stoi(m[1].str()) / std::stoi(m[2].str())));

    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(dataWindow \(type box2i\): \((-?\d+) (-?\d+)\) - \((-?\d+) (-?\d+)\))")));
    EXPECT_NE(m[1].str(), "0");
    EXPECT_EQ(valueOf(themes, "Image Data Information", "Image Width"),
              std::to_string(std::stoi(m[3].str()) - std::stoi(m[1].str()) + 1));
    EXPECT_EQ(valueOf(themes, "Image Data Information", "Image Height"),
              std::to_string(std::stoi(m[4].str()) - std::stoi(m[2].str()) + 1));

    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(com\.kelm\.camera\.WbFactor \(type v3f\): \(([-\d.e+]+) ([-\d.e+]+) ([-\d.e+]+)\))")));
    const char* wb[] = {"WB Factor R", "WB Factor G", "WB Factor B"};
    for (int i = 0; i < 3; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", std::stod(m[i + 1].str()));
        EXPECT_EQ(valueOf(themes, "Image Content Information", wb[i]), text);
    }
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(com\.kelm\.camera\.LookCdlSlope \(type v3f\): \(([-\d.e+]+) ([-\d.e+]+) ([-\d.e+]+)\))")));
    const char* slope[] = {"CDL Slope R", "CDL Slope G", "CDL Slope B"};
    for (int i = 0; i < 3; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", std::stod(m[i + 1].str()));
        EXPECT_EQ(valueOf(themes, "Image Content Information", slope[i]), text);
    }
}

}  // namespace
