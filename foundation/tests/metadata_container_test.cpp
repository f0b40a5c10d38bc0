/*
 * Tests the metadata container, in which each field pairs a value with a present flag; a setter
 * stores the value and marks the field present. Two containers compare equal when every field has
 * the same presence and, where present, an equal value, so the value held by an absent field never
 * counts. The value classes used in fields have their own comparisons, and the chromaticity
 * presets return fixed coordinates. Copies of a container own their texts, so they outlive and
 * ignore their source.
 */
#include "foundation/metadata_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

using Kmc::KelmMetadataContainer;

TEST(MetadataContainer, Defaults) {
    const KelmMetadataContainer c;
    // These fields start present with a value, unlike those checked below.
    EXPECT_TRUE(c.reservedInt.present);
    EXPECT_EQ(c.reservedInt.value, 0);
    EXPECT_TRUE(c.screenAreaCenter.present);
    EXPECT_EQ(c.screenAreaCenter.value, Kmc::Vec2(0.0f, 0.0f));
    EXPECT_TRUE(c.screenAreaWidth.present);
    EXPECT_EQ(c.screenAreaWidth.value, 1.0f);

    // Absent, but holding their defaults.
    EXPECT_FALSE(c.focalLength.present);
    EXPECT_EQ(c.focalLength.value, 1.0f);
    EXPECT_FALSE(c.subjectDistance.present);
    EXPECT_EQ(c.subjectDistance.value, 1.0f);
    EXPECT_FALSE(c.lookSaturation.present);
    EXPECT_EQ(c.lookSaturation.value, 1.0f);
    EXPECT_FALSE(c.originalImageFlag.present);
    EXPECT_EQ(c.originalImageFlag.value, 1);
    // Both rates default to 1 over 1.
    for (const auto* rate : {&c.videoFrameRate, &c.videoCaptureRate}) {
        EXPECT_FALSE(rate->present);
        EXPECT_EQ(rate->value.numerator, 1);
        EXPECT_EQ(rate->value.denominator, 1u);
    }

    EXPECT_FALSE(c.make.present);
    EXPECT_EQ(c.make.value, "");
    EXPECT_FALSE(c.timecode.present);
    EXPECT_EQ(c.timecode.value, Kmc::TimecodeRecord{});
    EXPECT_FALSE(c.chromaticities.present);
    EXPECT_EQ(c.chromaticities.value.white(), Kmc::Vec2(0.0f, 0.0f));
    EXPECT_FALSE(c.framelineRect2CVerLength.present);
    EXPECT_FALSE(c.wbFactor.present);
}

// Fills fields of several value kinds, so that each equality case below changes one field against
// a common, fully set base.
KelmMetadataContainer filledContainer() {
    KelmMetadataContainer c;
    c.setMake("KELM");
    c.setModel("Tarvo OQ");
    c.setReelName("A001");
    c.focalLength.set(35.0f);
    c.videoFrameRate.set({24000, 1001});
    c.cameraPosition.set(Kmc::Location(1.0f, 2.0f, 3.0f));
    c.chromaticities.set(Kmc::Chromaticities::kwg());
    c.dataWindow.set(Kmc::Box({0, 0}, {1919, 1079}));
    c.timecode.set({0x01020304u, 86400u, 0x80005DCAu, 0u});
    c.lookLiveGrading.set("Unchanged");
    c.noiseReductionApplied.set(1);
    return c;
}

TEST(MetadataContainer, Equality) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(KelmMetadataContainer&)> changeA;
        std::function<void(KelmMetadataContainer&)> changeB;
        bool equal;
    };
    auto none = [](KelmMetadataContainer&) {};
    // A NaN present on both sides compares unequal, as float comparison makes it, while 0 and -0
    // compare equal. Rates compare by their quotient, so 48000/2000 equals 24/1 but 24000/1001
    // does not. A present empty text differs from an absent one.
    const Case cases[] = {
        {"copies", none, none, true},
        {"value bits of a field absent in both",
         [](auto& c) { c.isoSpeed.value = 800.0f; }, [](auto& c) { c.isoSpeed.value = 1600.0f; }, true},
        {"presence differs", [](auto& c) { c.isoSpeed.set(0.0f); }, none, false},
        {"present values differ", [](auto& c) { c.focalLength.set(50.0f); }, none, false},
        {"NaN present in both", [&](auto& c) { c.tilt.set(nan); }, [&](auto& c) { c.tilt.set(nan); }, false},
        {"NaN absent in both", [&](auto& c) { c.tilt.value = nan; }, [&](auto& c) { c.tilt.value = nan; }, true},
        {"zero and negative zero", [](auto& c) { c.pan.set(0.0f); }, [](auto& c) { c.pan.set(-0.0f); }, true},
        {"rates with equal quotients", [](auto& c) { c.videoCaptureRate.set({48000, 2000}); },
         [](auto& c) { c.videoCaptureRate.set({24, 1}); }, true},
        {"rates 24000/1001 and 24/1", [](auto& c) { c.videoCaptureRate.set({24000, 1001}); },
         [](auto& c) { c.videoCaptureRate.set({24, 1}); }, false},
        {"equal texts from separate setters", [](auto& c) { c.setComment("take 2"); },
         [](auto& c) { c.setComment(std::string("take ") + "2"); }, true},
        {"texts differ", [](auto& c) { c.setComment("take 2"); }, [](auto& c) { c.setComment("take 3"); }, false},
        {"empty text present vs absent", [](auto& c) { c.setOwner(""); }, none, false},
        {"location reserved word", [](auto& c) { c.cameraPosition.value.reserved = 1; }, none, false},
        {"box corner", [](auto& c) { c.dataWindow.value.max.y = 1080.0f; }, none, false},
        {"chromaticities preset", [](auto& c) { c.chromaticities.set(Kmc::Chromaticities::aces()); }, none,
         false},
        {"timecode drop-frame bit", [](auto& c) { c.timecode.value.timeBase &= 0x7FFFFFFFu; }, none, false},
        {"timecode user bits", [](auto& c) { c.timecode.value.userBits = 1; }, none, false},
        {"live grading text", [](auto& c) { c.setLookLiveGrading("CDL Changed"); }, none, false},
        {"noise reduction applied", [](auto& c) { c.noiseReductionApplied.set(0); }, none, false},
        {"last field", [](auto& c) { c.wbFactor.set({1.0f, 1.0f, 1.0f}); }, none, false},
    };
    for (const Case& c : cases) {
        KelmMetadataContainer a = filledContainer();
        KelmMetadataContainer b = a;
        c.changeA(a);
        c.changeB(b);
        // Both argument orders are checked, so the comparison must be symmetric for every case.
        EXPECT_EQ(Kmc::metadataContainersEqual(a, b), c.equal) << c.what;
        EXPECT_EQ(Kmc::metadataContainersEqual(b, a), c.equal) << c.what;
    }
}

TEST(MetadataContainer, ValueClassEquality) {
    // Every member counts, including the reserved word of a location.
    EXPECT_TRUE(Kmc::equalLocation({1, 2, 3, 0}, {1, 2, 3, 0}));
    EXPECT_FALSE(Kmc::equalLocation({1, 2, 3, 0}, {1, 2, 3, 7}));
    EXPECT_FALSE(Kmc::equalLocation({1, 2, 3, 0}, {1, 2, 4, 0}));
    EXPECT_TRUE(Kmc::equalBox(Kmc::Box({0, 0}, {9, 9}), Kmc::Box({0, 0}, {9, 9})));
    EXPECT_FALSE(Kmc::equalBox(Kmc::Box({0, 0}, {9, 9}), Kmc::Box({0, 1}, {9, 9})));
    EXPECT_TRUE(Kmc::equalChromaticities(Kmc::Chromaticities::aces(), Kmc::Chromaticities::aces()));
    EXPECT_FALSE(Kmc::equalChromaticities(Kmc::Chromaticities::kwg(), Kmc::Chromaticities::rec709Preset()));
}

TEST(MetadataContainer, TextSetters) {
    KelmMetadataContainer c;
    // The setter returns the stored text, which is the very buffer of reelName.value, as the check
    // below shows.
    const char* first = c.setReelName("A001");
    EXPECT_STREQ(first, "A001");
    const char* second = c.setReelName("B002_C003");
    EXPECT_STREQ(second, "B002_C003");
    EXPECT_EQ(second, c.reelName.value.c_str());
    EXPECT_TRUE(c.reelName.present);

    // The field's own text, and bytes passed through as they are.
    c.setReelName(c.reelName.value);
    EXPECT_EQ(c.reelName.value, "B002_C003");
    const std::string raw("\xFF\xC3\xA9x", 4);
    // Arbitrary bytes are stored unchanged.
    c.setLensType(raw);
    EXPECT_EQ(c.lensType.value, raw);
}

TEST(MetadataContainer, CopyOutlivesSource) {
    auto source = std::make_unique<KelmMetadataContainer>(filledContainer());
    // A copy and an assignment over a container holding its own text are both made before the
    // source changes and is destroyed.
    KelmMetadataContainer copy = *source;
    KelmMetadataContainer assigned;
    assigned.setMake("other");
    assigned = *source;
    // Changing the source afterwards does not reach the copy, destroying it leaves the copies'
    // texts intact, and changing one copy leaves the other alone.
    source->setReelName("changed");
    EXPECT_EQ(copy.reelName.value, "A001");
    source.reset();
    EXPECT_EQ(copy.make.value, "KELM");
    EXPECT_EQ(assigned.model.value, "Tarvo OQ");
    copy.setModel("Tarvo JV");
    EXPECT_EQ(assigned.model.value, "Tarvo OQ");
    // The assigned container still equals a freshly filled one, so the assignment carried every
    // field.
    EXPECT_TRUE(Kmc::metadataContainersEqual(assigned, filledContainer()));
}

TEST(MetadataContainer, ErrorValue) {
    // Kmc::ErrorValue is a separate type from the ErrorValue tested elsewhere, and keeps its
    // message in text.
    const Kmc::ErrorValue ok;
    EXPECT_FALSE(ok.isError);
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.text, "");

    // Made from text alone, it is an error with code 0, and its copy keeps the text after the
    // source is gone.
    auto source = std::make_unique<Kmc::ErrorValue>("x");
    const Kmc::ErrorValue copy = *source;
    source.reset();
    EXPECT_TRUE(copy.isError);
    EXPECT_EQ(copy.code, 0);
    EXPECT_EQ(copy.text, "x");
}

TEST(MetadataContainer, ChromaticityPresets) {
    struct Case {
        const char* name;
        Kmc::Chromaticities value;
        float expected[8];
    };
    const Case cases[] = {
        {"aces", Kmc::Chromaticities::aces(),
         {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f, 0.32168f, 0.33767f}},
        {"kwg", Kmc::Chromaticities::kwg(), {0.684f, 0.313f, 0.221f, 0.848f, 0.0861f, -0.102f, 0.3127f, 0.329f}},
        {"rec709", Kmc::Chromaticities::rec709Preset(),
         {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.329f}},
    };
    for (const Case& c : cases) {
        // Points are read in red, green, blue, white order, so expected holds x and y for each
        // point at indexes 2i and 2i+1. They are compared by exact float equality with the
        // literals.
        const Kmc::Vec2 points[] = {c.value.red(), c.value.green(), c.value.blue(), c.value.white()};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(points[i].x, c.expected[2 * i]) << c.name << " point " << i;
            EXPECT_EQ(points[i].y, c.expected[2 * i + 1]) << c.name << " point " << i;
        }
    }
}

} // namespace
