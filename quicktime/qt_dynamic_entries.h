// Per-frame updates of the themes of a QuickTime clip.
//
// The QuickTime reader builds the themes in full for the first frame it extracts; for every
// later frame it takes that frame's copy of them and lets these builders rewrite, in place,
// the entries that change from frame to frame, from the frame's dynamic metadata record
// (KvmdAtom) and the frame header that the reader filled from it. An update only rewrites
// entries the theme already has (the first entry of each name); it never adds one. Two ways
// of rewriting are used: a fresh entry (name and value only; the old unit, override and
// attributes go) or an edit (the value, and in debug mode the "Hex" attribute, change; the
// rest stays).
#pragma once

#include "foundation/metadata_theme.h"
#include "quicktime/kvmd_atom.h"
#include "rawheader/camera_device.h"
#include "rawheader/camera_device_update.h"
#include "rawheader/kelmraw_header.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// "WB Factor R" and "WB Factor B" ("%8.5f", fresh) from the record, only for the MELDA
// family with a record present.
void addWhiteBalanceFactorEntries(const KvmdAtom& atom, MetaDataTheme& imageContentTheme,
                                  bool meldaFamily, bool debug);

// The eight timecodes (no "Hex" on "Ext VITC") and, outside the MELDA family, exposure time,
// shutter angle and system image creation date and time, all from the header's camera
// device section, merged into the theme by updateThemeEntries. The record is not read.
void addUpdatedCameraDeviceEntries(const KvmdAtom& atom, MetaDataTheme& cameraDeviceTheme,
                                   const CameraDeviceInformation& cameraDeviceSection,
                                   bool meldaFamily, bool debug);

// Focal length, focus distance, linear iris and iris (edits). For the MELDA family with a
// record present they come from the record, with the WQN lag type and value; a numeric
// focus distance is shown in inches when the clip's software version (`supVersion`, the
// clip's "com.kelm.camera.SupVersion" text, empty when absent) starts with 1 to 4 and the
// header's distance unit is 0 (inch). Otherwise they come from the header's lens section,
// with the six raw encoder values.
void addLensUpdateEntries(const KvmdAtom& atom, MetaDataTheme& lensTheme,
                          const LensDataInformation& lensSection, bool meldaFamily,
                          std::string_view supVersion, bool debug);

// "Camera Tilt" and "Camera Roll" (fresh) from the record for the MELDA family with a record
// present, else from the header's VFX section.
void addCameraTiltRollEntries(const KvmdAtom& atom, MetaDataTheme& vfxTheme,
                              const VfxInformation& vfxSection, bool meldaFamily, bool debug);

// "Generated TC" (fresh) with the reader's timecode text, and "Recording Flags" (fresh):
// " PREREC" and " RUN" by the record's flags word, "--" when the record is absent or the
// word unset.
void addRecordingFlagsEntries(const KvmdAtom& atom, MetaDataTheme& timecodeTheme,
                              std::string_view generatedTimecode, bool debug);

// True for an entry of the theme `theme` that the updates above may rewrite (judged by names,
// a few more than they do, never fewer): every entry of "Time Code" and, in "Image Content
// Information", "Camera Device Information", "Lens Information" and "VFX Information", the
// entries their updates name.
bool rewrittenByFrameUpdates(std::string_view theme, std::string_view entry);

// Copies every entry of `update` over the target's entries of the same name (whole entries,
// target order). True as soon as as many copies were made as `update` has entries; false
// when the target ends first. Update entries whose names the target lacks are dropped.
bool updateThemeEntries(MetaDataTheme& target, const MetaDataTheme& update);
