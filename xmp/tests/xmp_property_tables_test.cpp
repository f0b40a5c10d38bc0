/*
 * Checks the XMP property tables, where each row carries a namespace, a property name and a write
 * and a copy function that move one container field into or out of an `xmp::Meta`. Table-wide
 * tests run every row of the standard, interim and camera tables, so a new row is covered without
 * edits here. Case tables then pin the text form each field type is written in, how stored text is
 * narrowed back into fields, and how undecodable values fail. The last tests check the named
 * per-property accessors.
 */
#include "xmp/xmp_property_tables.h"

#include "xmp/tests/full_container.h"
#include "xmp/tests/xmp_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace {
namespace xmp_property_tables_test {

using Kmc::KelmMetadataContainer;
using Kmc::XmpPropertyRow;
using xmptest::XmpTest;

// Concatenates the three row tables in order, standard, interim and camera, into one list of
// pointers, so the table-wide tests below visit every entry of each table.
std::vector<const XmpPropertyRow*> allRows() {
    std::vector<const XmpPropertyRow*> rows;
    for (auto table : {std::span<const XmpPropertyRow* const>(Kmc::kXmpStandardRows),
                       std::span<const XmpPropertyRow* const>(Kmc::kXmpInterimRows),
                       std::span<const XmpPropertyRow* const>(Kmc::kXmpCameraRows)})
        rows.insert(rows.end(), table.begin(), table.end());
    return rows;
}

// Serialises without the packet wrapper, so two `Meta` objects can be compared as plain text.
std::string packetOf(const xmp::Meta& meta) {
    return meta.serializeToBuffer(xmp::kOmitPacketWrapper);
}

// Every row writes its field only when present, and copies back what writes the same
// property again.
TEST_F(XmpTest, EveryRowWritesItsPresentFieldAndCopiesItBack) {
    // `full` is expected to have every field present, so every row has something to write from it.
    const KelmMetadataContainer full = xmptest::fullContainer();
    KelmMetadataContainer none;
    // These two fields are cleared by hand so that no row finds a present field in `none`.
    none.screenAreaCenter.present = false;
    none.screenAreaWidth.present = false;
    const std::string emptyPacket = packetOf(xmp::Meta());
    for (const XmpPropertyRow* row : allRows()) {
        SCOPED_TRACE(row->name);
        xmp::Meta absent;
        row->write(absent, *row, none);
        // Equal to the packet of an empty `Meta`, so the write added nothing at all for an absent
        // field.
        EXPECT_EQ(packetOf(absent), emptyPacket);

        xmp::Meta written;
        row->write(written, *row, full);
        ASSERT_TRUE(written.doesPropertyExist(*row->ns, row->name));
        // The round trip goes through serialised text: copy from the parsed packet, then write
        // again. Equal packets show that the copy recovered everything the write emits, even where
        // the field's in-memory value differs from `full`.
        xmp::Meta parsed = reparsed(written);
        KelmMetadataContainer copy;
        row->copy(parsed, *row, copy);
        xmp::Meta rewritten;
        row->write(rewritten, *row, copy);
        EXPECT_EQ(packetOf(rewritten), packetOf(written));
    }
}

// Copying from an empty `Meta` must not clear or change any field, so a missing property is
// neither an error nor a reset.
TEST_F(XmpTest, AbsentPropertiesLeaveTheirFieldsAlone) {
    xmp::Meta meta;
    KelmMetadataContainer c = xmptest::fullContainer();
    const KelmMetadataContainer before = c;
    for (const XmpPropertyRow* row : allRows()) row->copy(meta, *row, c);
    EXPECT_EQ(c, before);
    EXPECT_FALSE(Kmc::xmpHasComment(meta));
}

// One write example: `fill` sets a single field on a fresh container, and `row` is the row
// expected to write it.
struct WriteCase {
    const char* what;
    std::function<void(KelmMetadataContainer&)> fill;
    const XmpPropertyRow& row;
    std::vector<std::string> texts;  // the property's text, or its array items; empty: not written
};

TEST_F(XmpTest, PresentFieldsAreWrittenInTheirForm) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Worked forms: 0.02 s is written in microseconds as 20000/1000000; 172.8f printed with six
    // decimals shows the float's error as 172.800003; 0.5 becomes 1/2; ISO 799.5 rounds to 800 and
    // -2.5 to -3; a NaN, an exposure of 1e6 or an ISO of 3e9 writes nothing; infinite subject
    // distance becomes 1/0; an original image flag of 2 is written as True.
    const WriteCase cases[] = {
        {"16 bits at maximum", [](auto& c) { c.wqnEncZoomMax.set(65535); }, Kmc::kXmpRowWqnEncZoomMax, {"65535"}},
        {"8 bits", [](auto& c) { c.wqnLagValue.set(200); }, Kmc::kXmpRowWqnLagValue, {"200"}},
        {"flag as integer", [](auto& c) { c.mirrorShutterOn.set(1); }, Kmc::kXmpRowMirrorShutterOn, {"1"}},
        {"circle take false", [](auto& c) { c.circleTake.set(0); }, Kmc::kXmpRowCircleTake, {"0"}},
        {"toolkit boolean", [](auto& c) { c.noiseReductionApplied.set(0); }, Kmc::kXmpRowNoiseReductionApplied,
         {"False"}},
        {"original image flag 2", [](auto& c) { c.originalImageFlag.set(2); }, Kmc::kXmpRowOriginalImageFlag,
         {"True"}},
        {"real in %f", [](auto& c) { c.shutterAngle.set(172.8f); }, Kmc::kXmpRowShutterAngle, {"172.800003"}},
        {"integer", [](auto& c) { c.wbKelvin.set(5600); }, Kmc::kXmpRowWbKelvin, {"5600"}},
        {"empty text", [](auto& c) { c.setTakeName(""); }, Kmc::kXmpRowTakeName, {""}},
        {"vector of reals", [](auto& c) { c.lookCdlSlope.set(Kmc::Vec3(1.0f, 0.95f, 1.2f)); },
         Kmc::kXmpRowLookCdlSlope, {"1.000000", "0.950000", "1.200000"}},
        {"adopted neutral", [](auto& c) { c.adoptedNeutral.set(Kmc::Vec2(0.5f, 0.25f)); },
         Kmc::kXmpRowAdoptedNeutral, {"1/2", "1/4"}},
        {"exposure in microseconds", [](auto& c) { c.exposureTime.set(0.02f); }, Kmc::kXmpRowExposureTime,
         {"20000/1000000"}},
        {"exposure not a number", [=](auto& c) { c.exposureTime.set(nan); }, Kmc::kXmpRowExposureTime, {}},
        {"exposure too long", [](auto& c) { c.exposureTime.set(1.0e6f); }, Kmc::kXmpRowExposureTime, {}},
        {"iso rounded", [](auto& c) { c.isoSpeed.set(799.5f); }, Kmc::kXmpRowISOSpeed, {"800"}},
        {"iso negative half", [](auto& c) { c.isoSpeed.set(-2.5f); }, Kmc::kXmpRowISOSpeed, {"-3"}},
        {"iso not a number", [=](auto& c) { c.isoSpeed.set(nan); }, Kmc::kXmpRowISOSpeed, {}},
        {"iso too large", [](auto& c) { c.isoSpeed.set(3.0e9f); }, Kmc::kXmpRowISOSpeed, {}},
        {"frame rate as stored", [](auto& c) { c.videoFrameRate.set({24000, 1001}); }, Kmc::kXmpRowVideoFrameRate,
         {"24000/1001"}},
        {"pixel aspect as rational", [](auto& c) { c.videoPixelAspectRatio.set(0.5f); },
         Kmc::kXmpRowVideoPixelAspectRatio, {"1/2"}},
        {"aperture through its rational", [](auto& c) { c.aperture.set(2.8f); }, Kmc::kXmpRowAperture,
         {"2.800000"}},
        {"subject distance", [](auto& c) { c.subjectDistance.set(2.5f); }, Kmc::kXmpRowSubjectDistance, {"5/2"}},
        {"subject distance at infinity", [](auto& c) { c.subjectDistance.set(INFINITY); },
         Kmc::kXmpRowSubjectDistance, {"1/0"}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        KelmMetadataContainer container;
        c.fill(container);
        xmp::Meta meta;
        c.row.write(meta, c.row, container);
        xmp::Meta back = reparsed(meta);
        // An empty `texts` means the row must skip the property, one text a simple property, and
        // more than one an ordered array.
        if (c.texts.empty()) {
            EXPECT_FALSE(back.doesPropertyExist(*c.row.ns, c.row.name));
        } else if (c.texts.size() == 1) {
            std::string text;
            ASSERT_TRUE(back.getProperty(*c.row.ns, c.row.name, text));
            EXPECT_EQ(text, c.texts[0]);
        } else {
            ASSERT_EQ(back.countArrayItems(*c.row.ns, c.row.name), static_cast<int>(c.texts.size()));
            for (size_t i = 0; i < c.texts.size(); ++i) {
                std::string item;
                // XMP array items are indexed from 1, hence `i + 1`.
                back.getArrayItem(*c.row.ns, c.row.name, static_cast<int>(i) + 1, item);
                EXPECT_EQ(item, c.texts[i]);
            }
        }
    }
}

// One copy example: `texts` is stored under the row's property, and `check` inspects the container
// afterwards.
struct CopyCase {
    const char* what;
    const XmpPropertyRow& row;
    std::vector<std::string> texts;  // one text: a simple property; more: array items
    std::function<void(const KelmMetadataContainer&)> check;
};

TEST_F(XmpTest, StoredPropertiesAreCopiedIntoTheirFields) {
    // Integer fields keep only their low bits: 70000 - 65536 = 4464 in 16 bits, -1 becomes 65535,
    // and 300 - 256 = 44 in 8 bits. Any non-zero flag reads as 1, and array items beyond those the
    // field needs are ignored.
    const CopyCase cases[] = {
        {"16 bits keeps the low bits", Kmc::kXmpRowWqnEncFocusRaw, {"70000"},
         [](auto& c) { EXPECT_EQ(c.wqnEncFocusRaw.value, 4464); }},
        {"16 bits from -1", Kmc::kXmpRowProduct, {"-1"}, [](auto& c) { EXPECT_EQ(c.product.value, 65535); }},
        {"8 bits keeps the low bits", Kmc::kXmpRowEncLagValueRaw, {"300"},
         [](auto& c) { EXPECT_EQ(c.encLagValueRaw.value, 44); }},
        {"any non-zero flag", Kmc::kXmpRowMirrorShutterOn, {"7"}, [](auto& c) { EXPECT_EQ(c.mirrorShutterOn.value, 1); }},
        {"circle take 2", Kmc::kXmpRowCircleTake, {"2"}, [](auto& c) { EXPECT_EQ(c.circleTake.value, 1); }},
        {"circle take 0", Kmc::kXmpRowCircleTake, {"0"}, [](auto& c) {
             EXPECT_TRUE(c.circleTake.present);
             EXPECT_EQ(c.circleTake.value, 0);
         }},
        {"boolean into an integer", Kmc::kXmpRowOriginalImageFlag, {"True"},
         [](auto& c) { EXPECT_EQ(c.originalImageFlag.value, 1); }},
        {"exposure 1/48", Kmc::kXmpRowExposureTime, {"1/48"},
         [](auto& c) { EXPECT_EQ(c.exposureTime.value, static_cast<float>(1.0 / 48.0)); }},
        {"iso as float", Kmc::kXmpRowISOSpeed, {"800"}, [](auto& c) { EXPECT_EQ(c.isoSpeed.value, 800.0f); }},
        {"frame rate unchanged", Kmc::kXmpRowVideoFrameRate, {"24000/1001"}, [](auto& c) {
             EXPECT_EQ(c.videoFrameRate.value.numerator, 24000);
             EXPECT_EQ(c.videoFrameRate.value.denominator, 1001u);
         }},
        {"empty text", Kmc::kXmpRowComment, {""}, [](auto& c) {
             EXPECT_TRUE(c.comment.present);
             EXPECT_EQ(c.comment.value, "");
         }},
        {"neutral from the first two of three", Kmc::kXmpRowAdoptedNeutral, {"1/2", "1/4", "9/1"},
         [](auto& c) { EXPECT_EQ(c.adoptedNeutral.value, Kmc::Vec2(0.5f, 0.25f)); }},
        {"vector from the first three of four", Kmc::kXmpRowWbFactor, {"1.5", "1", "2.25", "9"},
         [](auto& c) { EXPECT_EQ(c.wbFactor.value, Kmc::Vec3(1.5f, 1.0f, 2.25f)); }},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.what);
        xmp::Meta meta;
        // A single text makes a simple property; more texts are appended as array items.
        if (c.texts.size() == 1) {
            meta.setProperty(*c.row.ns, c.row.name, c.texts[0]);
        } else {
            Kmc::xmpAppendTextArray(meta, *c.row.ns, c.row.name, c.texts);
        }
        KelmMetadataContainer container;
        c.row.copy(meta, c.row, container);
        c.check(container);
    }
}

// Each case must make `copy` throw `std::runtime_error` with a fixed message, and leave a full
// container exactly as it was.
TEST_F(XmpTest, UndecodableValuesFailWithoutTouchingTheField) {
    struct Case {
        const char* what;
        const XmpPropertyRow& row;
        bool array;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"rational without slash", Kmc::kXmpRowExposureTime, false, {"48"}},
        {"array without items", Kmc::kXmpRowLookCdlSlope, true, {}},
        {"array of two reals", Kmc::kXmpRowLookPrintLight, true, {"1", "2"}},
        {"neutral of one item", Kmc::kXmpRowAdoptedNeutral, true, {"1/2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xmp::Meta meta;
        if (!c.array) {
            meta.setProperty(*c.row.ns, c.row.name, c.texts.at(0));
        } else if (c.texts.empty()) {
            // Sets an ordered array that has no items, since this case needs the property to exist
            // while holding nothing.
            meta.setProperty(*c.row.ns, c.row.name, "", xmp::kPropValueIsArray | xmp::kPropArrayIsOrdered);
        } else {
            Kmc::xmpAppendTextArray(meta, *c.row.ns, c.row.name, c.texts);
        }
        // Starting from a full container means any partial write before the throw shows up as a
        // difference.
        KelmMetadataContainer container = xmptest::fullContainer();
        const KelmMetadataContainer before = container;
        try {
            c.row.copy(meta, c.row, container);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "could not copy field ##name from XMP Metadata");
        }
        EXPECT_EQ(container, before);
    }
    // The decode functions report the same failure through a returned `ErrorValue` with code 0
    // instead of throwing; "48" lacks the slash of a rational.
    xmp::Meta meta;
    meta.setProperty(Kmc::kXmpNsExif, "ExposureTime", "48");
    Kmc::Rational r;
    Kmc::ErrorValue e = Kmc::xmpDecodeExposureTime(meta, r);
    EXPECT_TRUE(e.isError);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.text, "Decodable value for ##name not found in XMP metadata");
    std::string comment;
    // The comment was never set in this `Meta`, so decoding it must report an error.
    EXPECT_TRUE(Kmc::xmpDecodeComment(meta, comment).isError);
}

// A toolkit conversion error on non-numeric text propagates as `xmp::XmpError`, not as the table's
// `runtime_error`, and the field is not marked present.
TEST_F(XmpTest, ToolkitConversionFailuresPassThrough) {
    xmp::Meta meta;
    meta.setProperty(Kmc::kXmpNsAcesInterim, "wbKelvin", "warm");
    KelmMetadataContainer c;
    EXPECT_THROW(Kmc::xmpCopyWbKelvin(meta, c), xmp::XmpError);
    EXPECT_FALSE(c.wbKelvin.present);
}

// Each named setter writes the property that its has, decode and copy counterparts read; the lens
// type lives in `kXmpNsKxp`.
TEST_F(XmpTest, NamedAccessorsWorkOnTheirProperty) {
    xmp::Meta meta;
    Kmc::xmpSetKelmUuid(meta, "01234567-89ab-cdef-0123-456789abcdef");
    Kmc::xmpSetLensType(meta, "Anamorphic");
    Kmc::xmpSetInterimLocation(meta, "Stage 4");
    EXPECT_TRUE(meta.doesPropertyExist(Kmc::kXmpNsKxp, "lensType"));
    EXPECT_TRUE(Kmc::xmpHasInterimLocation(meta));
    std::string text;
    ASSERT_FALSE(Kmc::xmpDecodeKelmUuid(meta, text).isError);
    EXPECT_EQ(text, "01234567-89ab-cdef-0123-456789abcdef");
    KelmMetadataContainer c;
    Kmc::xmpCopyLensType(meta, c);
    EXPECT_EQ(c.lensType.value, "Anamorphic");
}

}  // namespace xmp_property_tables_test
}  // namespace
