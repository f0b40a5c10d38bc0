/*
 * Tests the clip information section. It reads a size word, a circle take flag and fixed-width
 * NUL-padded texts between offsets 1264 and 1712 into fourteen entries. One 256-byte tag field at
 * 1432 is split by splitClipTags into Location, Operator and two user info entries. Headers come
 * from HeaderBuilder and go through clipEntries, and values are compared with the entry_rows
 * helpers. In debug mode each entry also carries a Hex attribute with its field's raw bytes.
 */
#include "rawheader/clip_section.h"

#include "rawheader/section_common.h"
#include "rawheader/tests/entry_rows.h"
#include "testing/header_builder.h"

#include <gtest/gtest.h>

namespace {
namespace clip_section_test {

using fixtures::HeaderBuilder;

// Circle Take is listed after Production, although its word at 1268 comes right after the size
// word.
const std::vector<std::string> kNames = {
    "Valid ClipInformation", "Reel",           "Scene",       "Take",
    "Director",              "Cinematographer", "Production",  "Circle Take",
    "Production Company",    "Location",       "Operator",    "User Info 1",
    "User Info 2",           "Camera Clip Name"};

std::vector<MetaDataEntry> clipEntries(const KelmrawHeader& header, bool debug = false) {
    std::vector<MetaDataEntry> entries;
    addClipInformationEntries(ClipInformation(header), entries, debug);
    return entries;
}

TEST(ClipSection, UnsetSectionGivesFourteenDashes) {
    const auto entries = clipEntries(HeaderBuilder(0xFF).header());
    EXPECT_EQ(entryNames(entries), kNames);
    EXPECT_EQ(entryValues(entries), std::vector<std::string>(14, "--"));
    EXPECT_EQ(entries[0].unit, "bytes");
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].unit, "") << entries[i].name;
    // A zero-filled text is unset too.
    EXPECT_EQ(entryValues(clipEntries(HeaderBuilder(0x00).u32(1268, 0xFFFFFFFF).header())),
              (std::vector<std::string>{"0", "--", "--", "--", "--", "--", "--", "--", "--", "--",
                                        "--", "--", "--", "--"}));
}

TEST(ClipSection, FilledSection) {
    // The scene field starts with NUL but is not all zero, so it reads as an empty text rather
    // than as unset.
    const uint8_t sceneStartingWithNul[] = {0x00, 'x', 0x00};
    const KelmrawHeader header =
        HeaderBuilder(0xFF)
            .u32(1264, 552)
            .u32(1268, 0)
            .text(1272, 8, "ABCDEFGH")
            .fill(1280, 16, 0x00).bytes(1280, sceneStartingWithNul)
            .text(1296, 8, "T1")
            .text(1304, 32, "Director Name")
            .text(1336, 32, "Camera Person")
            .text(1368, 32, "Feature")
            .text(1400, 32, "Studio Ltd")
            .text(1432, 256, "Operator:  Op Name ;Location: Harbour;;UserInfo2:\t note two ")
            .text(1688, 24, "A001C003_240307_R1AB")
            .header();
    // Traced: Circle Take 0 gives no. The reel text fills all 8 bytes with no NUL and is still
    // read whole. From the tag text, Location and Operator are trimmed of spaces. The missing
    // UserInfo1 tag leaves that entry unset, and the tab before note two is trimmed.
    const std::vector<std::string> expected = {
        "552", "ABCDEFGH", "", "T1", "Director Name", "Camera Person", "Feature", "no",
        "Studio Ltd", "Harbour", "Op Name", "--", "note two", "A001C003_240307_R1AB"};
    EXPECT_EQ(entryValues(clipEntries(header)), expected);
}

TEST(ClipSection, CircleTake) {
    // Only 1 and 0 map to yes and no; any other signed value, -1 included, shows as unset.
    const std::pair<int32_t, const char*> cases[] = {{1, "yes"}, {0, "no"}, {2, "--"}, {-1, "--"}};
    for (const auto& [v, text] : cases) {
        EXPECT_EQ(formatYesNo(v), text) << v;
        EXPECT_EQ(valueOf(clipEntries(HeaderBuilder(0xFF).s32(1268, v).header()), "Circle Take"), text);
    }
}

TEST(ClipSection, SplitClipTags) {
    struct Case {
        std::string text;
        std::string location, op, userInfo1, userInfo2;
    };
    // In each case, - is the starting value, so it means the tag was not applied. A later copy of
    // a tag overwrites an earlier one, and matching is case-sensitive. A bare tag gives an empty
    // value, text without any tag changes nothing, and only the ends are trimmed of spaces, tabs
    // and line breaks.
    const Case cases[] = {
        {"Operator:A;Location:B;UserInfo1:C;UserInfo2:D", "B", "A", "C", "D"},
        // The label is found anywhere; only the label with ':' is removed.
        {"Location Harbour", "Location Harbour", "-", "-", "-"},
        {"near Location: pier ", "near  pier", "-", "-", "-"},
        // Location is tested first.
        {"Operator:Location:X", "Operator:X", "-", "-", "-"},
        {"Operator:A;Operator:B", "-", "B", "-", "-"},
        {"UserInfo1:", "-", "-", "", "-"},
        {"userinfo1:x;Other:y;;", "-", "-", "-", "-"},
        {"", "-", "-", "-", "-"},
        {"\t UserInfo2: \n two words \r", "-", "-", "-", "two words"},
    };
    for (const Case& c : cases) {
        // The entries start at - so that a value left alone can be told apart from one set to
        // empty. The name check below shows that only values change.
        MetaDataEntry location("Location", "-", "", "", {}), op("Operator", "-", "", "", {}),
            u1("User Info 1", "-", "", "", {}), u2("User Info 2", "-", "", "", {});
        splitClipTags(c.text, location, op, u1, u2);
        EXPECT_EQ(location.value, c.location) << c.text;
        EXPECT_EQ(op.value, c.op) << c.text;
        EXPECT_EQ(u1.value, c.userInfo1) << c.text;
        EXPECT_EQ(u2.value, c.userInfo2) << c.text;
        EXPECT_EQ(location.name, "Location");
    }
}

// Hex covers the whole field, not only the text: R is followed by seven NUL bytes. All four tag
// entries share the hex of the full 256 bytes at 1432.
TEST(ClipSection, DebugHexCoversWholeFields) {
    const KelmrawHeader header =
        HeaderBuilder(0xFF).u32(1268, 1).text(1272, 8, "R").text(1432, 256, "Operator:O").header();
    const auto entries = clipEntries(header, true);
    EXPECT_EQ(hexOf(entries, "Circle Take"), "01.00.00.00");
    EXPECT_EQ(hexOf(entries, "Reel"), "52.00.00.00.00.00.00.00");
    const std::string tagHex = formatHexBytes(header.raw(1432, 256).data(), 256);
    for (const char* name : {"Location", "Operator", "User Info 1", "User Info 2"})
        EXPECT_EQ(hexOf(entries, name), tagHex) << name;
    EXPECT_EQ(hexOf(entries, "Camera Clip Name"), formatHexBytes(header.raw(1688, 24).data(), 24));
    for (const MetaDataEntry& e : entries)
        EXPECT_EQ(e.attributes.size(), 1u) << e.name;
    for (const MetaDataEntry& e : clipEntries(header, false))
        EXPECT_TRUE(e.attributes.empty()) << e.name;
}

}  // namespace clip_section_test
}  // namespace
