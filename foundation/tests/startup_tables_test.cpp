/*
 * Tests for constant tables: the display names of the metadata themes and two parallel tables of
 * lens key strings with their generation labels. The names are checked in report order, and the
 * lens tables position by position, each key being a common prefix plus a short key name.
 */
#include "foundation/startup_tables.h"

#include <gtest/gtest.h>

namespace {

TEST(StartupTables, ThemeNamesInReportOrder) {
    // Pointers to the constants are compared against literals in the same order, so a name moved
    // out of place fails at its index.
    const std::string* names[] = {
        &kThemeClipInformation,        &kThemeCameraDeviceInformation, &kThemeImageDataInformation,
        &kThemeImageContentInformation, &kThemeLensInformation,        &kThemeLensConverterInformation,
        &kThemeVfxInformation,         &kThemeSoundInformation,        &kThemeCameraInformation,
        &kThemeFrameLineInformation,   &kThemeNoiseReductionInformation, &kThemeRootInformation,
        &kThemeTimeCode};
    const char* expected[] = {"Clip Information", "Camera Device Information", "Image Data Information",
                              "Image Content Information", "Lens Information", "Lens Converter Information",
                              "VFX Information", "Sound Information", "Camera Information",
                              "Frame Line Information", "Noise Reduction Information", "Root Information",
                              "Time Code"};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(*names[i], expected[i]) << i;
}

TEST(StartupTables, LensKeysBothGenerations) {
    const char* sup[] = {"FocusAbsMin",   "FocusAbsMax",   "FocalAbsMin",   "FocalAbsMax",
                         "IrisAbsMin",    "IrisAbsMax",    "FocusMotorMin", "FocusMotorMax",
                         "FocalMotorMin", "FocalMotorMax", "IrisMotorMin",  "IrisMotorMax"};
    const char* sup62[] = {"WqnEncFocusMin", "WqnEncFocusMax", "WqnEncZoomMin",  "WqnEncZoomMax",
                           "WqnEncIrisMin",  "WqnEncIrisMax",  "ZvmEncFocusMin", "ZvmEncFocusMax",
                           "ZvmEncZoomMin",  "ZvmEncZoomMax",  "ZvmEncIrisMin",  "ZvmEncIrisMax"};
    // Both tables hold kLensKeyCount entries and are read with the same index, so a new key has to
    // go at matching positions in both tables and in these lists.
    for (std::size_t i = 0; i < kLensKeyCount; ++i) {
        EXPECT_EQ(kLensKeysSup[i], std::string("com.kelm.camera.") + sup[i]) << i;
        EXPECT_EQ(kLensKeysSup62[i], std::string("com.kelm.camera.") + sup62[i]) << i;
    }
    EXPECT_EQ(kLensKeyGenerationSup, "SUP");
    EXPECT_EQ(kLensKeyGenerationSup62, "SUP62");
}

} // namespace
