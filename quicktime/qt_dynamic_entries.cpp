/*
 * Rewrites, in place, the per-frame entries of a clip's metadata themes, and merges one theme's
 * entries over another's. The lens and tilt/roll builders take their values from the frame's
 * dynamic record (KvmdAtom) when meldaFamily is set and the record is present, and otherwise from
 * a header section. White balance and recording flags come from the record only. Raw words go
 * through the shared formatters, and the text reaches rewriteFresh or rewriteEdit, which only
 * touch an entry the theme already has. In debug mode the raw word travels along as a "Hex"
 * attribute. rewrittenByFrameUpdates names the entries these builders may touch, and
 * updateThemeEntries copies a whole update theme over a target by entry name.
 */
#include "quicktime/qt_dynamic_entries.h"

#include "rawheader/camera_device.h"
#include "rawheader/lens_data.h"
#include "rawheader/section_common.h"
#include "rawheader/vfx.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Replaces the first entry named `name` by {name, value} with no unit, override or
// attributes, adding "Hex" when given.
void rewriteFresh(MetaDataTheme& theme, std::string_view name, std::string value,
                  const std::string* hex = nullptr) {
    MetaDataEntry* entry = theme.findEntry(name);
    // A theme without the entry is left as it is; nothing is added.
    if (!entry)
        return;
    entry->value = std::move(value);
    // Clearing drops whatever the first-frame build left on the entry, so an old unit or "Hex"
    // cannot outlive the new value.
    entry->override.clear();
    entry->unit.clear();
    entry->attributes.clear();
    // The attributes were just cleared, so emplace always inserts, and "Hex" becomes the only
    // attribute.
    if (hex)
        entry->attributes.emplace("Hex", *hex);
}

// Sets the value of the first entry named `name` and, when given, its "Hex" (replacing an
// earlier one); everything else stays.
void rewriteEdit(MetaDataTheme& theme, std::string_view name, std::string value,
                 const std::string* hex = nullptr) {
    MetaDataEntry* entry = theme.findEntry(name);
    if (!entry)
        return;
    entry->value = std::move(value);
    // insert_or_assign replaces an earlier "Hex", which emplace would keep. Without a hex, an
    // existing "Hex" stays on the entry unchanged.
    if (hex)
        entry->attributes.insert_or_assign("Hex", *hex);
}

std::string unsignedText(uint32_t v) { return std::to_string(v); }

// True for a software version text whose number before the first '.' is 1 to 4: the
// versions whose clips record the focus distance in metres whatever the distance unit says.
bool focusRecordedInMetres(std::string_view supVersion) {
    if (supVersion.empty())
        return false;
    // With no '.', find gives npos and the whole text is taken. Examples: "3.10" gives "3", which
    // passes; "12.0" gives 12, which fails.
    const std::string major(supVersion.substr(0, supVersion.find('.')));
    // strtol reads the leading digits and gives 0 for text without them, which fails the range
    // check.
    const long number = std::strtol(major.c_str(), nullptr, 10);
    return number >= 1 && number <= 4;
}

// Edits the lens entries from the record. `hex` is one shared buffer and withHex points at it only
// in debug mode. Each field must therefore refresh `hex` just before the rewriteEdit call that
// reads it.
void lensFromRecord(const KvmdAtom& atom, MetaDataTheme& theme, uint32_t distanceUnit,
                    std::string_view supVersion, bool debug) {
    std::string hex;
    const std::string* withHex = debug ? &hex : nullptr;

    const uint32_t focal = atom.u32(KvmdAtom::kFocalLengthOffset);
    if (debug)
        hex = formatHexU32(focal);
    // Only the focal length makes its "Hex" depend on isSetU32. The focus, iris and lag entries
    // pass withHex as it is.
    rewriteEdit(theme, "Lens Focal Length", formatThousandths(focal), isSetU32(focal) ? withHex : nullptr);

    const uint32_t focus = atom.u32(KvmdAtom::kFocusDistanceOffset);
    std::string focusText = isSetU32(focus) ? formatFocusDistance(focus, focal) : "--";
    // Only numbers are converted; "--" (and "INF") stay as they are.
    if (focusText != "--" && focusText != "INF" && focusRecordedInMetres(supVersion) && distanceUnit == 0) {
        // The raw word is taken as thousandths of a metre and converted through float. Example:
        // 1500 gives 1.5 m, and 1.5 * 100 / 2.54 gives "59.055".
        const float metres = static_cast<float>(focus / 1000.0);
        focusText = printfDouble("%.3f", static_cast<double>(metres * 100.0f / 2.54f));
    }
    // The focus "Hex" is set after the conversion, so it shows the raw word, not the inches.
    if (debug)
        hex = formatHexU32(focus);
    rewriteEdit(theme, "Lens Focus Distance", std::move(focusText), withHex);

    const uint32_t iris = atom.u32(KvmdAtom::kIrisOffset);
    if (debug)
        hex = formatHexU32(iris);
    rewriteEdit(theme, "Lens Linear Iris", isSetU32(iris) ? unsignedText(iris) : "--", withHex);
    // "Lens Iris" reads the same word as signed and reuses the hex string just built for the
    // linear iris.
    rewriteEdit(theme, "Lens Iris", formatIrisValue(static_cast<int32_t>(iris)), withHex);

    // The lag bytes lie in the low half of their host-order word; the "Hex" texts show the
    // word's two upper bytes.
    const uint8_t lagType = atom.byte(KvmdAtom::kLagTypeOffset);
    const uint8_t lagValue = atom.byte(KvmdAtom::kLagValueOffset);
    if (debug)
        hex = formatHexU8(atom.byte(KvmdAtom::kLagTypeOffset + 3));
    rewriteEdit(theme, "Wqn Lag Type", unsignedText(lagType), withHex);
    if (debug)
        hex = formatHexU8(atom.byte(KvmdAtom::kLagTypeOffset + 2));
    rewriteEdit(theme, "Wqn Lag Value", formatUnsignedByte(lagValue), withHex);
}

// Edits the lens entries from the header section. Unlike lensFromRecord, it never converts the
// focus to inches and has no lag entries. It adds the six raw encoder entries instead.
void lensFromHeader(const LensDataInformation& section, MetaDataTheme& theme, bool debug) {
    std::string hex;
    // "Hex" only for a set field.
    auto hexIfSet = [&](bool set, uint32_t raw) -> const std::string* {
        // Each call overwrites the shared `hex`. Every rewriteEdit below makes only one hexIfSet
        // call among its arguments, so the pointer it gets is still valid.
        if (!debug || !set)
            return nullptr;
        hex = formatHexU32(raw);
        return &hex;
    };
    const uint32_t focal = section.u32(kLensFocalLengthOffset);
    const uint32_t focus = section.u32(kLensFocusDistanceOffset);
    const uint32_t iris = section.u32(kLensIrisOffset);
    rewriteEdit(theme, "Lens Focal Length", formatThousandths(focal), hexIfSet(isSetU32(focal), focal));
    rewriteEdit(theme, "Lens Focus Distance", formatFocusDistance(focus, focal),
                hexIfSet(isSetU32(focus), focus));
    rewriteEdit(theme, "Lens Linear Iris", isSetU32(iris) ? unsignedText(iris) : "--",
                hexIfSet(isSetU32(iris), iris));
    rewriteEdit(theme, "Lens Iris", formatIrisValue(static_cast<int32_t>(iris)), hexIfSet(isSetU32(iris), iris));

    // The names follow the order of the six 16-bit words starting at kLensRawEncoderOffset.
    static constexpr std::string_view kEncoderNames[] = {
        "RawEncoderFocus RawWqn", "RawEncoderFocus RawMotor", "RawEncoderFocal RawWqn",
        "RawEncoderFocal RawMotor", "RawEncoderIris RawWqn", "RawEncoderIris RawMotor"};
    for (std::size_t i = 0; i < std::size(kEncoderNames); ++i) {
        // Word i lies at 2 * i bytes past the offset. Example: i = 3, "RawEncoderFocal RawMotor",
        // is read at +6.
        const uint16_t value = section.u16(kLensRawEncoderOffset + 2 * i);
        rewriteEdit(theme, kEncoderNames[i], formatUnsignedShort(value), hexIfSet(isSetU16(value), value));
    }
}

}  // namespace

// Only meldaFamily with a record present writes anything. No "Hex" is added even in debug mode.
// "%8.5f" pads to eight characters, so 1.5 becomes " 1.50000".
void addWhiteBalanceFactorEntries(const KvmdAtom& atom, MetaDataTheme& imageContentTheme,
                                  bool meldaFamily, bool /*debug*/) {
    if (!meldaFamily || !atom.present())
        return;
    rewriteFresh(imageContentTheme, "WB Factor R",
                 printfDouble("%8.5f", static_cast<double>(atom.f32(KvmdAtom::kWbFactorRedOffset))));
    rewriteFresh(imageContentTheme, "WB Factor B",
                 printfDouble("%8.5f", static_cast<double>(atom.f32(KvmdAtom::kWbFactorBlueOffset))));
}

void addUpdatedCameraDeviceEntries(const KvmdAtom& /*atom*/, MetaDataTheme& cameraDeviceTheme,
                                   const CameraDeviceInformation& section, bool meldaFamily,
                                   bool debug) {
    // The whole update is done by CameraDeviceUpdate; the record is not read here.
    CameraDeviceUpdate().apply(cameraDeviceTheme, section, meldaFamily, debug);
}

void addLensUpdateEntries(const KvmdAtom& atom, MetaDataTheme& lensTheme,
                          const LensDataInformation& lensSection, bool meldaFamily,
                          std::string_view supVersion, bool debug) {
    // The distance unit always comes from the header's lens section, even when the values come
    // from the record.
    if (meldaFamily && atom.present())
        lensFromRecord(atom, lensTheme, lensSection.u32(kLensDistanceUnitOffset), supVersion, debug);
    else
        lensFromHeader(lensSection, lensTheme, debug);
}

void addCameraTiltRollEntries(const KvmdAtom& atom, MetaDataTheme& vfxTheme,
                              const VfxInformation& vfxSection, bool meldaFamily, bool debug) {
    // Tilt and roll come from the same source, so the two are never mixed between record and
    // header.
    const bool fromRecord = meldaFamily && atom.present();
    const uint32_t tilt =
        fromRecord ? atom.u32(KvmdAtom::kCameraTiltOffset) : vfxSection.u32(kVfxCameraTiltOffset);
    const uint32_t roll =
        fromRecord ? atom.u32(KvmdAtom::kCameraRollOffset) : vfxSection.u32(kVfxCameraRollOffset);
    for (auto [name, raw] : {std::pair{std::string_view("Camera Tilt"), tilt}, {"Camera Roll", roll}}) {
        // A "Hex" is built only in debug mode and only for a set word. The empty string stands for
        // none and becomes a null pointer below.
        const std::string hex = debug && isSetU32(raw) ? formatHexU32(raw) : std::string();
        rewriteFresh(vfxTheme, name, formatTenthsOfDegree(raw, false), hex.empty() ? nullptr : &hex);
    }
}

void addRecordingFlagsEntries(const KvmdAtom& atom, MetaDataTheme& timecodeTheme,
                              std::string_view generatedTimecode, bool debug) {
    // "Generated TC" never gets a "Hex", even in debug mode.
    rewriteFresh(timecodeTheme, "Generated TC", std::string(generatedTimecode));

    const uint32_t flags = atom.u32(KvmdAtom::kFlagsOffset);
    std::string text;
    // With both flags set the text is " PREREC RUN", with a leading space. A set word with neither
    // flag gives an empty text.
    if (!atom.present() || !isSetU32(flags)) {
        text = "--";
    } else {
        if (flags & KvmdAtom::kFlagPreRecording)
            text += " PREREC";
        if (flags & KvmdAtom::kFlagRunning)
            text += " RUN";
    }
    // Unlike tilt and roll, the flags "Hex" is added in debug mode even when the text is "--".
    const std::string hex = debug ? formatHexU32(flags) : std::string();
    rewriteFresh(timecodeTheme, "Recording Flags", std::move(text), debug ? &hex : nullptr);
}

bool rewrittenByFrameUpdates(std::string_view theme, std::string_view entry) {
    const auto among = [entry](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), entry) != names.end();
    };
    // Every entry of "Time Code" counts, whatever its name.
    if (theme == "Time Code")
        return true;
    if (theme == "Image Content Information")
        return among({"WB Factor R", "WB Factor B"});
    if (theme == "Camera Device Information") {
        // A prefix match: any entry whose name begins with one of kCameraDeviceTimecodeNames
        // counts.
        for (const std::string_view name : kCameraDeviceTimecodeNames)
            if (entry.substr(0, name.size()) == name)
                return true;
        return among({"Exposure Time", "Shutter Angle", "System Image Creation Date", "System Image Creation Time"});
    }
    if (theme == "Lens Information")
        return among({"Lens Focal Length", "Lens Focus Distance", "Lens Linear Iris", "Lens Iris", "Wqn Lag Type",
                      "Wqn Lag Value"}) ||
               entry.substr(0, 10) == "RawEncoder";
    if (theme == "VFX Information")
        return among({"Camera Tilt", "Camera Roll", "Camera Pan"}) || entry.substr(0, 3) == "GPS" ||
               entry.substr(0, 15) == "Camera Position";
    return false;
}

// Copies update entries onto target entries with the same name. For a small update it first builds
// a hash table of the update's names.
bool updateThemeEntries(MetaDataTheme& target, const MetaDataTheme& update) {
    const std::vector<MetaDataEntry>& sources = update.entries;
    // The first update entry of each name in a small open-addressed table, so that a target
    // entry finds its source in a probe or two instead of a walk over the update.
    constexpr std::size_t kSlots = 256;
    // Indices fit in 16 bits because the table is only built for fewer than 128 sources.
    constexpr uint16_t kEmpty = UINT16_MAX;
    const auto hashOf = [](const std::string& name) {
        const std::size_t n = name.size();
        // Mixes the length with the first, last and middle characters. Example: "ab" gives 2*131 +
        // 97*7 + 98*3 + 98 = 1333, which lands in slot 1333 % 256 = 53. An empty name goes to slot
        // 0.
        return n == 0 ? std::size_t{0}
                      : (n * 131 + static_cast<unsigned char>(name[0]) * 7 + static_cast<unsigned char>(name[n - 1]) * 3 +
                         static_cast<unsigned char>(name[n / 2]));
    };
    std::array<uint16_t, kSlots> slots;
    // Below 128 sources the table stays under half full. So at least one slot is always empty, and
    // both probe loops end. Larger updates fall back to update.findEntry.
    const bool hashed = sources.size() < kSlots / 2;
    if (hashed) {
        slots.fill(kEmpty);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            // Linear probing: a taken slot sends the entry to the next slot, wrapping at 256.
            for (std::size_t at = hashOf(sources[i].name) % kSlots;; at = (at + 1) % kSlots) {
                if (slots[at] == kEmpty) {
                    slots[at] = static_cast<uint16_t>(i);
                    break;
                }
                // Keeping the first index means duplicate names resolve to their first update
                // entry.
                if (sources[slots[at]].name == sources[i].name)
                    break;  // a later entry of a name the table holds already
            }
        }
    }
    const auto find = [&](const std::string& name) -> const MetaDataEntry* {
        if (!hashed)
            return update.findEntry(name);
        // The search stops at the first empty slot on the probe path, since an inserted name would
        // have been placed there.
        for (std::size_t at = hashOf(name) % kSlots; slots[at] != kEmpty; at = (at + 1) % kSlots)
            if (sources[slots[at]].name == name)
                return &sources[slots[at]];
        return nullptr;
    };
    std::size_t copied = 0;
    for (MetaDataEntry& entry : target.entries) {
        const MetaDataEntry* source = find(entry.name);
        if (!source)
            continue;
        // The whole entry is copied: value, unit, override and attributes.
        entry = *source;
        // This counts copies, not distinct names. It returns as soon as the count equals the
        // update's size and leaves the rest of the target unvisited.
        if (++copied == sources.size())
            return true;
    }
    // Reached when the target runs out first. This includes an empty update, whose lookups always
    // fail.
    return false;
}
