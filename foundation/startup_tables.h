// Process-wide constant tables of the metadata model: the theme names and the static
// metadata keys of the lens encoder limits. They are built before main runs (inline
// variables of this header are initialised before any later global of a file that
// includes it), never change, and can be read from any thread without locking.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Theme names; the first twelve in the report order of the raw frame path.
inline const std::string kThemeClipInformation = "Clip Information";
inline const std::string kThemeCameraDeviceInformation = "Camera Device Information";
inline const std::string kThemeImageDataInformation = "Image Data Information";
inline const std::string kThemeImageContentInformation = "Image Content Information";
inline const std::string kThemeLensInformation = "Lens Information";
inline const std::string kThemeLensConverterInformation = "Lens Converter Information";
inline const std::string kThemeVfxInformation = "VFX Information";
inline const std::string kThemeSoundInformation = "Sound Information";
inline const std::string kThemeCameraInformation = "Camera Information";
inline const std::string kThemeFrameLineInformation = "Frame Line Information";
inline const std::string kThemeNoiseReductionInformation = "Noise Reduction Information";
inline const std::string kThemeRootInformation = "Root Information";
// Timecode entries of the engine and the clip readers; no header section of its own.
inline const std::string kThemeTimeCode = "Time Code";

// Lens encoder limit keys: twelve roles, two generations of names. A reader starts with
// the "SUP62" names and copies a whole column when it is told a generation.
inline const std::string kLensKeyGenerationSup = "SUP";
inline const std::string kLensKeyGenerationSup62 = "SUP62";

constexpr std::size_t kLensKeyCount = 12;
using LensKeyNames = std::array<std::string, kLensKeyCount>;

// "com.kelm.camera" joined with each of the twelve suffixes.
LensKeyNames composeLensKeys(const std::array<std::string_view, kLensKeyCount>& suffixes);

// Slot order: WQN focus min/max, WQN focal min/max, WQN iris min/max, then the same six
// for the lens motor.
inline const LensKeyNames kLensKeysSup = composeLensKeys({
    ".FocusAbsMin", ".FocusAbsMax", ".FocalAbsMin", ".FocalAbsMax", ".IrisAbsMin", ".IrisAbsMax",
    ".FocusMotorMin", ".FocusMotorMax", ".FocalMotorMin", ".FocalMotorMax", ".IrisMotorMin",
    ".IrisMotorMax"});
inline const LensKeyNames kLensKeysSup62 = composeLensKeys({
    ".WqnEncFocusMin", ".WqnEncFocusMax", ".WqnEncZoomMin", ".WqnEncZoomMax", ".WqnEncIrisMin",
    ".WqnEncIrisMax", ".ZvmEncFocusMin", ".ZvmEncFocusMax", ".ZvmEncZoomMin", ".ZvmEncZoomMax",
    ".ZvmEncIrisMin", ".ZvmEncIrisMax"});
