// QuickTime keys of camera clips for the entry tests: every text key the entry tables read,
// the camera model of each family, and the binary look and audio keys written field by
// field from their documented layouts (big-endian numbers, IEEE single floats).
//
//   spec.keys = fixtures::qtEntryKeys("KELM MELDA");
//   spec.keys.push_back(fixtures::qtLookInformationKey(true, "Custom.cube"));
#pragma once

#include "testing/quicktime_clip_builder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// Camera models: of the MELDA family (exact model texts), of a later generation only, and
// of an earlier generation.
inline const char* const kQtMeldaModel = "KELM MELDA";
inline const char* const kQtTarvoDuvoModel = "KELM TARVO DUVO";
inline const char* const kQtLateModel = "KELM QZ 35";
inline const char* const kQtEarlyModel = "KELM ALTO";

// The camera model, the dynamic metadata version (omitted for -1) and one text key for every
// key the entry tables read (production, device, image content, VFX, sound, camera status,
// frame lines, noise reduction). Values are plain texts that show where they come from, for
// example "Loc-1" for ProductionInfoLocation.
std::vector<QtKey> qtEntryKeys(const std::string& model, int32_t metadataVersion = -1);

// look.information: 6 bytes not read, the modified flag (2 bytes), the name length and the
// name (the length given, or the name's own length for -1).
QtKey qtLookInformationKey(bool modified, const std::string& name, int32_t length = -1);
// look.lut3d_with_cdl (master: ".master"): 26 bytes not read, the identifier's length and
// the identifier.
QtKey qtLutWithCdlKey(bool master, const std::string& identifier);
// The video look parameters: headerSize 0 gives look.video_param (12 values), 4 gives
// look.video_param_v2 (or, with targetColorspace, look.video_param_with_target_colorspace)
// with its size word and the 9 slope, gamma and pedestal values. Floats are 0.5 + i/8 for
// value i (knee = 0), in block order.
QtKey qtVideoParamKey(uint32_t headerSize, uint16_t version, uint16_t flags, bool targetColorspace = false);
// com.apple.proapps.color.asc-cdl: 4 bytes not read, saturation, slope RGB, offset RGB,
// power RGB.
QtKey qtAscCdlKey(const std::array<float, 10>& values);

struct QtAudioChannel {
    int8_t input = 1;
    uint8_t level = 0;
    int16_t gain = 0;
    uint16_t filter = 0;
    uint8_t mute[2] = {0, 0};
};
// audio.Configuration: version, enabled byte, a byte not read, then five 24-byte channel
// blocks (101 bytes are read: 124 are written).
QtKey qtAudioConfigurationKey(uint16_t version, uint8_t enabled, const std::array<QtAudioChannel, 5>& channels);

// A later-generation clip with a look: the QtClipSpec's camera model becomes kQtLateModel, and the
// keys look.name, com.apple.proapps.color.asc-cdl (neutral) and look.lut3d (the default of
// testing/look_atoms.h) are added, so that a run with look export writes the clip's look file,
// ASC CDL file and LUT.
void addQtLateGenerationLook(QtClipSpec& spec, const std::string& lookName);
// The bytes of a default clip of `frames` frames with such a look.
std::vector<uint8_t> qtLateGenerationLookClip(uint32_t frames, const std::string& lookName);

// A key's value cut to its first n bytes.
QtKey truncatedKey(QtKey key, std::size_t n);

}  // namespace fixtures
