// MxfUtil: the static XML document, its keys and version, the frame scan and the frame
// count, over files that the generic MXF fixture writes.
#include "mxf/mxf_util.h"
#include "mxf/tests/test_owner.h"
#include "testing/generic_mxf_file.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>

namespace {

using fixtures::GenericMxfLayout;

// Tests MxfUtil over clips that the generic MXF fixture writes into temporary files: how the
// static XML document is found, cut and logged, and how its root's children become keys that pick
// the metadata version and the lens key set. They also cover how refused documents keep the
// defaults, how frames are found wherever items sit against window ends and are handed over
// collected or streamed, and how the frame count is estimated. Each test builds a layout, writes
// it as a Clip, constructs a reader with a RecordingOwner or none, makes one call and then checks
// both the results and what the owner recorded: levelled log lines, progress values and selection
// sets.
const std::string kVersionKey = "com.kelm.camera.DynamicMetadataVersion";

// dir is declared before path, so the temporary directory exists when the initializer list builds
// path from dir.file(...) and the constructor body writes the bytes there.
struct Clip {
    fixtures::TempDir dir;
    std::string path;
    explicit Clip(const std::vector<uint8_t>& bytes) : path(dir.file("clip.mxf")) { fixtures::writeFile(path, bytes); }
};

// ---- Static XML document ----

TEST(MxfUtilStaticXml, KeyStraddlingAWindowIsFoundAndLogged) {
    GenericMxfLayout layout;
    layout.xml = "<R><a value=\"1\"/></R>";
    layout.xmlOffset = 120;  // 8 bytes before the end of the first 128-byte window
    layout.size = 1024;
    Clip clip(fixtures::buildGenericMxfFile(layout));
    RecordingOwner owner;
    MxfUtil reader(clip.path, &owner);
    // The stated content size is one more than the document's length; this document is 21
    // characters, so the log expects 22.
    EXPECT_EQ(reader.readStaticXmlMetadata(), *layout.xml);
    // Exactly one entry is expected, at level 1, so finding the document logs once even when its
    // key crosses the window end.
    ASSERT_EQ(owner.logs.size(), 1u);
    EXPECT_EQ(owner.logs[0], std::make_pair(1, std::string("Static metadata (XML) at offset: 120\nContent size: ") +
                                                   std::to_string(layout.xml->size() + 1) + "\n"));
}

TEST(MxfUtilStaticXml, DocumentCases) {
    struct Row {
        const char* name;
        std::string document;
        bool finalNul;
        std::optional<uint32_t> statedLength;
        std::string expected;
    };
    const std::string doc = "<R><a value=\"1\"/></R>";
    // Rows: a final NUL is dropped but a document without one keeps its last character; text after
    // an embedded NUL is cut off; a stated length of 1 or 0 cuts the document to that many bytes;
    // a stated length far past the file gives only what the file holds.
    const Row rows[] = {
        {"with final NUL", doc, true, {}, doc},
        {"without final NUL keeps its last character", doc, false, {}, doc},
        {"cut at the first NUL", doc + std::string("\0junk", 5), false, {}, doc},
        {"length 1", doc, false, 1, "<"},
        {"length 0", doc, false, 0, ""},
        {"stated length past the end of the file", doc, false, 0xFFFFFF, doc},
    };
    for (const Row& row : rows) {
        GenericMxfLayout layout;
        // The 300 junk bytes put the document well past the start of the file, so each row also
        // exercises the search beyond its first windows.
        layout.junkPrefix = 300;
        layout.xml = row.document;
        layout.xmlFinalNul = row.finalNul;
        layout.xmlStatedLength = row.statedLength;
        // At 700 bytes, the file ends long before 0xFFFFFF, so that row's read has to stop at the
        // end of the file.
        layout.size = 700;
        Clip clip(fixtures::buildGenericMxfFile(layout));
        MxfUtil reader(clip.path, nullptr);
        EXPECT_EQ(reader.readStaticXmlMetadata(), row.expected) << row.name;
    }
}

TEST(MxfUtilStaticXml, MissingDocumentAndMissingFile) {
    GenericMxfLayout layout;
    // No document at all, only 5000 junk bytes: the result is empty and the owner gets a single
    // level-1 message.
    layout.junkPrefix = 5000;
    Clip clip(fixtures::buildGenericMxfFile(layout));
    RecordingOwner owner;
    MxfUtil reader(clip.path, &owner);
    EXPECT_EQ(reader.readStaticXmlMetadata(), "");
    EXPECT_EQ(owner.logs, (std::vector<std::pair<int32_t, std::string>>{{1, "No static metadata found (XML).\n"}}));

    RecordingOwner noFileOwner;
    // A path that was never written gives an empty result and one level-1 entry with empty text.
    MxfUtil noFile(clip.dir.file("absent.mxf"), &noFileOwner);
    EXPECT_EQ(noFile.readStaticXmlMetadata(), "");
    EXPECT_EQ(noFileOwner.logs, (std::vector<std::pair<int32_t, std::string>>{{1, ""}}));
}

TEST(MxfUtilStaticXml, NoDocumentGivesVersionOneAndSupNames) {
    GenericMxfLayout layout;
    layout.junkPrefix = 400;
    layout.frames = fixtures::evenlySpacedFrames(512, 512, 1);
    Clip clip(fixtures::buildGenericMxfFile(layout));
    RecordingOwner owner;
    MxfUtil reader(clip.path, &owner);
    std::vector<MetaData> frames;
    std::vector<KelmrawHeader> headers;
    reader.extractFrames(frames, headers, true);
    // Two level-1 messages in this order: the failed document search, then the key count with the
    // fallback to version 1.
    EXPECT_EQ(owner.textsAt(1), (std::vector<std::string>{
                                    "No static metadata found (XML).\n",
                                    "Number of static keys: 0\nNo metadata version key. Using version 1 \n"}));
    // Zero static keys means version 1 and the SUP lens names, yet the frame scan still runs and
    // finds the one frame.
    EXPECT_EQ(reader.getMetadataVersion(), 1);
    EXPECT_EQ(reader.getLensKeyNames(), kLensKeysSup);
    EXPECT_EQ(frames.size(), 1u);
}

TEST(MxfUtilStaticXml, RootChildrenBecomeKeys) {
    // parseStaticXml works on the string it is given, so the path here is never opened.
    MxfUtil reader("unused", nullptr);
    const int count = reader.parseStaticXml(
        "<?xml version=\"1.0\"?><Root>"
        "<first value=\"  one  \"/>"
        "<first value=\"two\"/>"
        "<noValue other=\"x\"/>"
        "<outer value=\"o\"><inner value=\"deep\"/></outer>"
        "<!-- comment -->"
        "<second value=\"\"/>"
        "</Root>");
    // The count is the number of keys kept: only direct children of the root with a value
    // attribute, the first of two equal names ("one", trimmed), not the nested inner element, not
    // the comment, and an empty value still counts, giving 3.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(reader.getStaticKeys(), (StaticKeyMap{{"first", "one"}, {"outer", "o"}, {"second", ""}}));
}

TEST(MxfUtilStaticXml, NamesAndValuesAreTrimmed) {
    MxfUtil reader("unused", nullptr);
    // Leading tab and blank and trailing blank and newline are all removed from the value.
    reader.parseStaticXml("<Root><key value=\"\t value with blanks \n\"/></Root>");
    EXPECT_EQ(reader.getStaticKeys(), (StaticKeyMap{{"key", "value with blanks"}}));
}

TEST(MxfUtilStaticXml, VersionTable) {
    struct Row {
        const char* value;
        std::string message;
        int32_t version;
        const LensKeyNames* names;
    };
    // Non-numeric text is a type mismatch and values below 1 are unknown, both falling back to
    // version 2; "3a" is read by its leading digits as 3; only version 1 selects kLensKeysSup,
    // every other row kLensKeysSup62.
    const Row rows[] = {
        {"abc", "Metadata version type mismatch abc. Using version 2\n", 2, &kLensKeysSup62},
        {"0", "Metadata version 0 unknown.  Using version 2\n", 2, &kLensKeysSup62},
        {"-4", "Metadata version -4 unknown.  Using version 2\n", 2, &kLensKeysSup62},
        {"1", "Metadata version 1\n", 1, &kLensKeysSup},
        {"2", "Metadata version 2\n", 2, &kLensKeysSup62},
        {"3", "Metadata version 3\n", 3, &kLensKeysSup62},
        {"3a", "Metadata version 3\n", 3, &kLensKeysSup62},
    };
    for (const Row& row : rows) {
        RecordingOwner owner;
        MxfUtil reader("unused", &owner);
        reader.selectLensKeySet("SUP");  // shows that every row assigns its set
        // The document's single child is named by the version key itself, so exactly one key is
        // parsed.
        EXPECT_EQ(reader.parseStaticXml("<R><" + kVersionKey + " value=\"" + row.value + "\"/></R>"), 1);
        EXPECT_EQ(owner.logs, (std::vector<std::pair<int32_t, std::string>>{
                                  {1, "Number of static keys: 1\n" + row.message}}))
            << row.value;
        EXPECT_EQ(reader.getMetadataVersion(), row.version) << row.value;
        EXPECT_EQ(reader.getLensKeyNames(), *row.names) << row.value;
    }
}

// A document the reader refuses keeps the defaults; the fixed line is followed by the
// reason and the row, as the selection XML reader words them. A document refused before
// parsing (too many attributes in an element, elements nested deeper than the parser may
// recurse, up to the repro's 45,000 levels and far past any stack) says why in
// getStaticXmlRefusal().
TEST(MxfUtilStaticXml, UnparsableDocumentKeepsTheDefaultsAndNamesTheReason) {
    // Every row carries the version key with value 1; a refused document still reporting version 2
    // shows that this key was dropped with the rest.
    const std::string key = "<" + kVersionKey + " value=\"1\"/>";
    std::string attributes;
    // 65 attributes, one past the 64 that the refusal message allows.
    for (int i = 0; i < 65; ++i) attributes += " a" + std::to_string(i) + "=\"v\"";
    const auto nested = [](std::size_t levels) {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i) text += "<a>";
        for (std::size_t i = 0; i < levels; ++i) text += "</a>";
        return text;
    };
    const std::string tooMany = "More than 64 attributes in one element";
    const std::string tooDeep = "Elements nested deeper than 256 levels";
    const struct {
        const char* name;
        std::string document;
        std::string reason;
        // Empty for errors the parser itself reports, and the limit's wording for documents
        // refused before parsing.
        std::string refusal;  // getStaticXmlRefusal()
    } rows[] = {
        {"root never closed", "<Root>" + key, "Error reading Element value. Row: 0", ""},
        {"an attribute twice", "<Root>\n" + key + "\n<a b=\"1\" b=\"2\"/>\n</Root>", "Error parsing Element. Row: 3",
         ""},
        {"text after the root", "<Root>" + key + "</Root>\n\nloose text",
         "Parsing stopped before the end of the document Row: 3", ""},
        {"65 attributes nested", "<Root>\n" + key + "\n<Extra><x" + attributes + "/></Extra>\n</Root>",
         tooMany + " Row: 3", tooMany},
        {"256 levels with the root", "<Root>\n" + key + "\n" + nested(256) + "\n</Root>", tooDeep + " Row: 3", tooDeep},
        {"45,000 levels", "<Root>\n" + key + "\n" + nested(45000) + "\n</Root>", tooDeep + " Row: 3", tooDeep},
        {"400,000 levels", "<Root>\n" + key + "\n" + nested(400000) + "\n</Root>", tooDeep + " Row: 3", tooDeep},
    };
    // nested(256) inside Root makes 257 levels, one past the limit, so that row is refused like
    // the far deeper ones.
    for (const auto& row : rows) {
        RecordingOwner owner;
        MxfUtil reader("unused", &owner);
        EXPECT_EQ(reader.parseStaticXml(row.document), 0) << row.name;
        EXPECT_EQ(owner.logs,
                  (std::vector<std::pair<int32_t, std::string>>{
                      {4, "Could not parse the XML static meta data content.\nDesc: " + row.reason + "\n"}}))
            << row.name;
        EXPECT_EQ(reader.getStaticXmlRefusal(), row.refusal) << row.name;
        // Version 2 with kLensKeysSup62 is the reader's starting state, as the first check of
        // LensKeySetNames shows.
        EXPECT_EQ(reader.getMetadataVersion(), 2) << row.name;
        EXPECT_EQ(reader.getLensKeyNames(), kLensKeysSup62) << row.name;
        EXPECT_TRUE(reader.getStaticKeys().empty()) << row.name;
    }
    // The next document parsed is read afresh.
    RecordingOwner owner;
    MxfUtil reader("unused", &owner);
    // This 300-level document is refused and sets the refusal; the next parse must clear it.
    reader.parseStaticXml("<Root>\n" + key + "\n" + nested(300) + "\n</Root>");
    // 255 levels plus Root is 256, within the limit, so the one key is kept, the refusal is
    // emptied and version 1 is read.
    EXPECT_EQ(reader.parseStaticXml("<Root>\n" + key + "\n" + nested(255) + "\n</Root>"), 1);
    EXPECT_EQ(reader.getStaticXmlRefusal(), "");
    EXPECT_EQ(reader.getMetadataVersion(), 1);
}

// The kept clip whose static XML is one element of 1,000 attributes (the parser compares each
// with every earlier one: 40,000 took seconds, 400,000 minutes) is refused unparsed, with the
// usual message, and keeps the defaults.
TEST(MxfUtilStaticXml, DocumentOfTooManyAttributesIsRefusedUnparsed) {
    RecordingOwner owner;
    // A stored input file rather than a fixture layout, read through the normal static XML path.
    MxfUtil reader(FERRULE_SOURCE_DIR "/fuzz/mxf/inputs/mxf_generic_static_xml_attribute_bomb.mxf", &owner);
    const std::string document = reader.readStaticXmlMetadata();
    // The last attribute is present, so the whole element reached the parser rather than being cut
    // on reading.
    ASSERT_NE(document.find("a999=\"v\""), std::string::npos);
    // Cleared so the check below sees the parse's own log first, not the messages from reading the
    // document.
    owner.logs.clear();
    EXPECT_EQ(reader.parseStaticXml(document), 0);
    ASSERT_FALSE(owner.logs.empty());
    EXPECT_EQ(owner.logs[0], std::make_pair(4, std::string("Could not parse the XML static meta data content.\n"
                                                           "Desc: More than 64 attributes in one element Row: 2\n")));
    EXPECT_TRUE(reader.getStaticKeys().empty());
}

// The kept clip whose static XML nests an element of 65 attributes below its three keys: the
// keys are lost (the limit holds), and the log names the reason and the element's row.
TEST(MxfUtilStaticXml, NestedElementOfTooManyAttributesIsNamedInTheLog) {
    RecordingOwner owner;
    MxfUtil reader(FERRULE_SOURCE_DIR "/fuzz/mxf/inputs/mxf_static_xml_nested_65_attributes.mxf", &owner);
    std::vector<MetaData> frames;
    std::vector<KelmrawHeader> headers;
    // Runs the full path, from document read through parse to frame scan, so the refusal is
    // checked as the frame read logs it.
    reader.extractFrames(frames, headers, true);
    const std::pair<int32_t, std::string> refused = {
        4, "Could not parse the XML static meta data content.\nDesc: More than 64 attributes in one element Row: 6\n"};
    // The refusal must appear exactly once among everything the frame read logged; on failure the
    // whole log is printed.
    EXPECT_EQ(std::count(owner.logs.begin(), owner.logs.end(), refused), 1) << ::testing::PrintToString(owner.logs);
    EXPECT_TRUE(reader.getStaticKeys().empty());
}

TEST(MxfUtilStaticXml, LensKeySetNamesAreExact) {
    MxfUtil reader("unused", nullptr);
    // Names are matched exactly: "sup" does not match "SUP", so SUP62 stays selected until "SUP"
    // picks the other set.
    EXPECT_EQ(reader.getLensKeyNames(), kLensKeysSup62);
    reader.selectLensKeySet("sup");
    EXPECT_EQ(reader.getLensKeyNames(), kLensKeysSup62);
    reader.selectLensKeySet("SUP");
    EXPECT_EQ(reader.getLensKeyNames(), kLensKeysSup);
    reader.selectLensKeySet("SUP62");
    EXPECT_EQ(reader.getLensKeyNames(), kLensKeysSup62);
}

// ---- Frames ----

// The frame scan as plain 256-byte windows would do it: a frame only when key and pattern
// both lie in one full window. The reader must agree with it wherever items sit inside
// windows.
std::vector<uint64_t> windowedPatternOffsets(const std::vector<uint8_t>& bytes) {
    // The 16-byte key and 27-byte pattern of this reference scan; the pattern is sought only from
    // the key onward, inside the same window.
    static const uint8_t key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x43, 0x01, 0x01,
                                    0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x03, 0x02};
    static const uint8_t pattern[27] = {0x88, 0x01, 0x18, 0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53,
                                        0x01, 0x01, 0x0C, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00,
                                        0x00, 0x83, 0x00, 0x01, 0x04, 0x82, 0x00, 0x01, 0x00};
    std::vector<uint64_t> found;
    // Only full 256-byte windows are searched, so a trailing partial window never yields a frame.
    for (std::size_t w = 0; w + 256 <= bytes.size(); w += 256) {
        const uint8_t* window = bytes.data() + w;
        // memmem returns only the first key in each window, so a window yields at most one pattern
        // offset.
        auto k = static_cast<const uint8_t*>(memmem(window, 256, key, 16));
        if (!k) continue;
        // The search length runs from the key to the window's end, so a pattern crossing that end
        // is missed, which is what the straddling rows rely on.
        auto p = static_cast<const uint8_t*>(memmem(k, window + 256 - k, pattern, 27));
        if (p) found.push_back(static_cast<uint64_t>(p - bytes.data()));
    }
    return found;
}

TEST(MxfUtilFrames, LayoutsInsideAndAcrossWindows) {
    struct Row {
        const char* name;
        std::vector<uint64_t> keyOffsets;
        bool insideWindows;  // every key and pattern lies in one 256-byte window
    };
    // Rows with insideWindows false put a key or pattern across a 256-byte boundary; for example
    // 1024 + 250 starts a 16-byte key at 1274, which runs past 1280.
    const Row rows[] = {
        {"items at window starts", {1024, 2048, 3072}, true},
        {"items inside windows", {1030, 2200 - 47 - 100, 4096 + 180}, true},
        {"key straddles a 256-byte window", {1024 + 250, 2048, 3072}, false},
        {"pattern straddles a 256-byte window", {1024 + 220, 2048 + 230, 3072}, false},
        {"key straddles 64- and 128-byte windows", {1024 + 60, 2048 + 120, 3072 + 250}, false},
        {"items closer than a window", {1024, 1024 + 315, 1024 + 630}, true},
    };
    for (const Row& row : rows) {
        GenericMxfLayout layout;
        layout.junkPrefix = 100;
        for (std::size_t i = 0; i < row.keyOffsets.size(); ++i)
            layout.frames.push_back(
                {row.keyOffsets[i], fixtures::genericMxfRecord({{20, static_cast<uint32_t>(i + 7)}})});
        layout.size = 8192;
        const auto bytes = fixtures::buildGenericMxfFile(layout);
        Clip clip(bytes);
        RecordingOwner owner;
        MxfUtil reader(clip.path, &owner);
        std::vector<MetaData> frames;
        std::vector<KelmrawHeader> headers;
        reader.extractFrames(frames, headers, false);

        // One frame per 256-byte window in which a key begins.
        std::vector<uint32_t> expectedWords;
        uint64_t lastWindow = UINT64_MAX;
        for (std::size_t i = 0; i < row.keyOffsets.size(); ++i) {
            // Keys sharing a 256-byte window give one frame; 1024, 1339 and 1654 fall in windows
            // 4, 5 and 6, so all three count.
            if (row.keyOffsets[i] / 256 == lastWindow) continue;
            lastWindow = row.keyOffsets[i] / 256;
            expectedWords.push_back(static_cast<uint32_t>(i + 7));
        }
        ASSERT_EQ(headers.size(), expectedWords.size()) << row.name;
        EXPECT_EQ(frames.size(), headers.size()) << row.name;
        for (std::size_t i = 0; i < headers.size(); ++i)  // record word 20 is timecode word 3
            EXPECT_EQ(headers[i].u32(kCameraDeviceOffset + 72 + 12), expectedWords[i]) << row.name;
        const auto windowed = windowedPatternOffsets(bytes);
        // Where every item fits a window, the reference finds as many as the reader; otherwise
        // strictly fewer, showing that the reader finds items the windowed scan misses.
        if (row.insideWindows)
            EXPECT_EQ(windowed.size(), headers.size()) << row.name;
        else
            EXPECT_LT(windowed.size(), headers.size()) << row.name;
        // No layout may produce a level-4 message.
        EXPECT_TRUE(owner.textsAt(4).empty()) << row.name;
    }
}

TEST(MxfUtilFrames, ProgressSelectionSetsAndEqualLengths) {
    GenericMxfLayout layout;
    layout.xml = fixtures::staticXmlDocument({{kVersionKey, "2"}});
    layout.frames = fixtures::evenlySpacedFrames(1024, 1024, 3);
    Clip clip(fixtures::buildGenericMxfFile(layout));
    RecordingOwner owner;
    MxfUtil reader(clip.path, &owner);
    std::vector<MetaData> frames(1);  // appended to, never cleared
    std::vector<KelmrawHeader> headers(1);
    reader.extractFrames(frames, headers, true);
    // The one element already present plus three frames gives 4, in both lists.
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_EQ(headers.size(), 4u);
    // Progress is reported once per frame, counting from 1.
    EXPECT_EQ(owner.progress, (std::vector<int32_t>{1, 2, 3}));
    // Each frame records Primary then Custom, so three frames give six entries.
    EXPECT_EQ(owner.selectionSets,
              (std::vector<std::string>{"Primary", "Custom", "Primary", "Custom", "Primary", "Custom"}));
}

TEST(MxfUtilFrames, LastItemCutShortKeepsEarlierFrames) {
    GenericMxfLayout layout;
    layout.frames = fixtures::evenlySpacedFrames(512, 1024, 3);
    // The last item is cut 10 bytes short, so its record cannot be read and only the first two
    // frames are kept.
    layout.cutLastItem = 10;
    Clip clip(fixtures::buildGenericMxfFile(layout));
    RecordingOwner owner;
    MxfUtil reader(clip.path, &owner);
    std::vector<MetaData> frames;
    std::vector<KelmrawHeader> headers;
    reader.extractFrames(frames, headers, false);
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_EQ(headers.size(), 2u);
    // Third key at 512 + 2 * 1024 = 2560, plus 20 for key and length, plus the 27-byte pattern,
    // gives 2607, the record's offset that the message names.
    const uint64_t pastPattern = 512 + 2 * 1024 + 20 + 27;
    EXPECT_EQ(owner.textsAt(4),
              (std::vector<std::string>{"Could not read dynamic meta data at offset: " + std::to_string(pastPattern) + "\n"}));
}

// The streamed frames are the collected ones, handed over one at a time in one scratch list
// of the reader, each before its progress is reported, whether the sink takes the last
// frame's themes away or leaves them for the reader to reuse; what the sink throws ends the
// scan.
TEST(MxfUtilFrames, StreamedFramesAreTheCollectedOnesOneAtATime) {
    GenericMxfLayout layout;
    layout.xml = fixtures::staticXmlDocument({{kVersionKey, "3"}, {"com.kelm.camera.ReelName", "A001"}});
    // Five items with the last cut short leave four frames, as the collected run confirms.
    layout.frames = fixtures::evenlySpacedFrames(1024, 512, 5);
    layout.cutLastItem = 10;
    Clip clip(fixtures::buildGenericMxfFile(layout));

    RecordingOwner collectedOwner;
    MxfUtil collector(clip.path, &collectedOwner);
    std::vector<MetaData> frames;
    std::vector<KelmrawHeader> headers;
    collector.extractFrames(frames, headers, true);
    ASSERT_EQ(frames.size(), 4u);

    RecordingOwner owner;
    MxfUtil reader(clip.path, &owner);
    std::vector<std::size_t> positions;
    std::set<const MetaData*> lists;
    reader.extractFramesStreamed(true, [&](MxfUtil::FrameOut& frame) {
        // The count of progress reports equals the frame's position, so each frame reaches the
        // sink before its own progress is reported.
        EXPECT_EQ(owner.progress.size(), frame.position);
        positions.push_back(frame.position);
        // Every frame's themes have the same address, showing that one scratch list of the reader
        // is reused.
        lists.insert(&frame.themes);
        ASSERT_LT(frame.position, frames.size());
        EXPECT_EQ(frame.themes, frames[frame.position]);
        EXPECT_EQ(frame.header.bytes, headers[frame.position].bytes);
        // On odd positions the themes are moved out; the next frame's check shows the reader
        // refills the list after it has been taken.
        if (frame.position % 2 == 1) MetaData taken = std::move(frame.themes);
    });
    EXPECT_EQ(positions, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(lists.size(), 1u);
    EXPECT_EQ(owner.progress, (std::vector<int32_t>{1, 2, 3, 4}));
    // Logs and selection sets must match the collected run exactly, so streaming changes only how
    // frames are handed over.
    EXPECT_EQ(owner.logs, collectedOwner.logs);
    EXPECT_EQ(owner.selectionSets, collectedOwner.selectionSets);

    RecordingOwner stoppedOwner;
    MxfUtil stopped(clip.path, &stoppedOwner);
    std::size_t handed = 0;
    EXPECT_THROW(stopped.extractFramesStreamed(false,
                                               [&handed](MxfUtil::FrameOut& frame) {
                                                   ++handed;
                                                   // The exception leaves extractFramesStreamed
                                                   // unchanged, after two frames have been handed over.
                                                   if (frame.position == 1) throw std::runtime_error("sink");
                                               }),
                 std::runtime_error);
    EXPECT_EQ(handed, 2u);
    // Only frame 0's progress was reported; frame 1 threw before its own report.
    EXPECT_EQ(stoppedOwner.progress, std::vector<int32_t>{1});
}

TEST(MxfUtilFrames, MissingFileGivesNothing) {
    RecordingOwner owner;
    // A missing file gives no frames, no log entries at all and a count of 0.
    MxfUtil reader("/nonexistent/clip.mxf", &owner);
    std::vector<MetaData> frames;
    std::vector<KelmrawHeader> headers;
    reader.extractFrames(frames, headers, false);
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(owner.logs.empty());
    EXPECT_EQ(reader.countFrames(), 0u);
}

// ---- Frame count ----

TEST(MxfUtilCountFrames, EstimateTable) {
    struct Row {
        const char* name;
        std::vector<uint64_t> keys;
        uint64_t size;
        uint32_t expected;
    };
    // Only the first two keys matter here: four keys or two give the same 24, while one key or
    // none gives 0, and keys crossing a 64-byte boundary (60 to 76 across 64, 40630 to 40646
    // across 40640) change nothing.
    const Row rows[] = {
        {"keys in the windows ending at 640 and 40,640", {600, 40600, 80600, 120600}, 1000000, 24},
        {"one key", {600}, 1000000, 0},
        {"no key", {}, 1000000, 0},
        {"first key straddles a 64-byte window", {60, 40060}, 1000000, 24},
        {"second key straddles a 64-byte window", {600, 40630}, 1000000, 24},
    };
    for (const Row& row : rows) {
        GenericMxfLayout layout;
        // Each key gets the fixture's default record; only the keys' positions and the file size
        // vary between rows.
        for (uint64_t k : row.keys) layout.frames.push_back({k, fixtures::genericMxfRecord()});
        layout.size = row.size;
        Clip clip(fixtures::buildGenericMxfFile(layout));
        MxfUtil reader(clip.path, nullptr);
        EXPECT_EQ(reader.countFrames(), row.expected) << row.name;
    }
}

}  // namespace
