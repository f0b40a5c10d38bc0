/*
 * Tests the LUT format table against OpenColorIO's baker: which fixed presentation rows are
 * offered, the order and extent of the offered names, and that name lookups match exactly and
 * leave their output arguments untouched when they fail.
 */
#include "lut/lut_formats.h"

#include <gtest/gtest.h>

#include <OpenColorIO/OpenColorIO.h>

#include <algorithm>

namespace OCIO = OCIO_NAMESPACE;

namespace {

// True when the baker's own format list holds formatName, compared exactly.
bool bakerOffers(const std::string& formatName) {
    for (int i = 0; i < OCIO::Baker::getNumFormats(); ++i)
        if (formatName == OCIO::Baker::getFormatNameByIndex(i)) return true;
    return false;
}

TEST(LutFormats, FixedRowsAreOfferedWhenTheBakerWritesThem) {
    const LutFormatTable table = buildLutFormatTable();
    struct Row {
        const char* presentation;
        const char* format;
    };
    for (const Row& r : {Row{"Autodesk", "flame"}, Row{"Autodesk Lustre", "lustre"}, Row{"Cinespace", "cinespace"},
                         Row{"Filmlight", "truelight"}, Row{"Houdini", "houdini"}, Row{"Iridas", "iridas_cube"}}) {
        auto it = table.find(r.presentation);
        ASSERT_NE(it, table.end()) << r.presentation;
        EXPECT_EQ(it->second.formatName, r.format);
        // A row is offered exactly when the baker can write its format.
        EXPECT_EQ(it->second.available, bakerOffers(r.format)) << r.presentation;
    }
    auto itx = table.find("Iridas (ITX)");
    ASSERT_NE(itx, table.end());
    // The ITX row is listed but is not offered.
    EXPECT_FALSE(itx->second.available);
}

TEST(LutFormats, PresentationNamesFollowKeyOrderAndSkipWithheldRows) {
    const auto names = getLutFormatPresentationNames();
    // Names come sorted, and the withheld ITX row is absent.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::find(names.begin(), names.end(), "Iridas (ITX)"), names.end());
    for (const char* offered : {"Autodesk", "Autodesk Lustre", "Cinespace", "Filmlight", "Houdini", "Iridas"})
        EXPECT_NE(std::find(names.begin(), names.end(), offered), names.end()) << offered;
    // Formats the baker writes beyond the fixed list are offered under their own name.
    for (int i = 0; i < OCIO::Baker::getNumFormats(); ++i) {
        const std::string format = OCIO::Baker::getFormatNameByIndex(i);
        std::vector<uint64_t> mesh;
        std::string presentation;
        ASSERT_FALSE(getLutPresentationNameFromFormatName(format, presentation).isError) << format;
        // Only formats outside the fixed list come back under their own name; those get the single
        // mesh size 33.
        if (presentation == format) {
            EXPECT_FALSE(getLutMeshPointsFromFormatName(format, mesh).isError);
            EXPECT_EQ(mesh, std::vector<uint64_t>{33});
        }
    }
}

TEST(LutFormats, LookupsMatchExactlyAndKeepOutputsOnFailure) {
    // "unchanged" shows whether a failed lookup wrote to its output.
    std::string text = "unchanged";
    EXPECT_FALSE(getLutFormatNameFromPresentationName("Autodesk Lustre", text).isError);
    EXPECT_EQ(text, "lustre");

    text = "unchanged";
    // The case differs, so nothing matches and text keeps its value.
    ErrorValue e = getLutFormatNameFromPresentationName("AutoDesk Lustre", text);
    EXPECT_EQ(e.message, "'AutoDesk Lustre' is not a known LUT format presentation name");
    EXPECT_EQ(text, "unchanged");

    EXPECT_FALSE(getLutPresentationNameFromFormatName("iridas_cube", text).isError);
    EXPECT_EQ(text, "Iridas");
    // A presentation name is not accepted where a format name is expected.
    EXPECT_EQ(getLutPresentationNameFromFormatName("Iridas", text).message,
              "'Iridas' is not a known LUT format presentation name");

    // Extension lookup accepts either the format name or the presentation name.
    for (const char* name : {"iridas_cube", "Iridas"}) {
        std::string ext;
        EXPECT_FALSE(getLutExtensionFromFormatName(name, ext).isError);
        EXPECT_EQ(ext, "cube") << name;
    }
    std::string itx;
    EXPECT_FALSE(getLutExtensionFromFormatName("iridas_itx", itx).isError);
    EXPECT_EQ(itx, "itx");
    EXPECT_EQ(getLutExtensionFromFormatName("nope", itx).message, "'nope' is not a known LUT format name");

    // Mesh lookup replaces the vector's whole contents; it takes the presentation name, so "flame"
    // is refused and the vector is kept.
    std::vector<uint64_t> mesh{1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(getLutMeshPointsFromFormatName("Autodesk", mesh).isError);
    EXPECT_EQ(mesh, (std::vector<uint64_t>{16, 17, 32, 33}));
    EXPECT_EQ(getLutMeshPointsFromFormatName("flame", mesh).message, "'flame' is not a known LUT format name");
    EXPECT_EQ(mesh, (std::vector<uint64_t>{16, 17, 32, 33}));
}

}  // namespace
