// The catalogue of every metadata item a user can pick, and the removal set of query mode.
//
// Each theme is built by running its section builder on an all-zero header, so the
// catalogue lists exactly the entries the frames get; a zero colour processing version
// gives "Look LUT CRC Checksum" and a zero 3D eye info no "Partner Camera ID". The tables
// below then say, per theme, which entries differ from the theme's default support and
// visibility, and which entries the catalogue adds that no header section holds.
#include "extraction/metadata_extractor.h"

#include "foundation/startup_tables.h"
#include "rawheader/camera_device.h"
#include "rawheader/camera_info.h"
#include "rawheader/clip_section.h"
#include "rawheader/frame_line.h"
#include "rawheader/image_content.h"
#include "rawheader/image_data.h"
#include "rawheader/lens_data.h"
#include "rawheader/section_common.h"
#include "rawheader/sound.h"
#include "rawheader/vfx.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>

namespace {

// Support says which camera families an item serves; None yields no support attributes at all, so
// such an item carries neither MELDA_SUPPORT nor TARVO_SUPPORT.
enum class Support { Both, TarvoOnly, MeldaOnly, None };
// Internal themes and entries appear only when includeInternal is true, which queryStripSet always
// passes; Public ones always appear.
enum class Visibility { Public, Internal };

// Returns a reference to one of four function-local statics, so each map is built once and the
// reference stays valid for the whole run; Support::None and any other value fall through to the
// empty map.
const MetaDataAttributes& supportAttributes(Support support) {
    static const MetaDataAttributes both{{"MELDA_SUPPORT", "YES"}, {"TARVO_SUPPORT", "YES"}};
    static const MetaDataAttributes tarvoOnly{{"MELDA_SUPPORT", "NO"}, {"TARVO_SUPPORT", "YES"}};
    static const MetaDataAttributes meldaOnly{{"MELDA_SUPPORT", "YES"}, {"TARVO_SUPPORT", "NO"}};
    static const MetaDataAttributes none;
    switch (support) {
    case Support::Both: return both;
    case Support::TarvoOnly: return tarvoOnly;
    case Support::MeldaOnly: return meldaOnly;
    case Support::None: break;
    }
    return none;
}

// An entry of the builder whose support or visibility differs from the theme's default.
// A timecode mark stands for the timecode's five entries (name, " Drop Frame", ...).
struct EntryMark {
    std::string_view name;
    Support support;
    Visibility visibility;
    // When set, the mark also covers the name followed by any of kTimecodeSuffixes, e.g. "Ext LTC
    // Time Base"; the bare "Ext LTC" matches through the empty suffix.
    bool timecode = false;
};

// An entry the catalogue adds: in front of `before`, or appended when `before` is empty.
struct AddedEntry {
    // Must equal the name of an entry already placed in this theme, which includes entries added
    // earlier from the same table.
    std::string_view before;
    std::string_view name;
    Support support;
    Visibility visibility;
    // Left empty for every added entry here except "Recording Codec", which starts with "--".
    std::string_view value = {};
};

using ThemeBuilder = void (*)(const KelmrawHeaderSections&, std::vector<MetaDataEntry>&);

// One row per theme, in catalogue order; themeSupport tags the theme itself, while defaultSupport
// tags each built entry that no mark names.
struct CatalogueTheme {
    // A reference member: it binds to a theme-name string defined outside this table, so that
    // string must live as long as kCatalogue does.
    const std::string& name;
    Support themeSupport;
    Visibility themeVisibility;
    ThemeBuilder build;  // null: the catalogue's own entries only
    // Can differ from themeSupport, e.g. Lens Information is TARVO only as a theme, yet its
    // unmarked entries are tagged Both.
    Support defaultSupport;
    // Searched in order, and the first mark that matches an entry decides its support and
    // visibility.
    std::span<const EntryMark> marks;
    std::span<const AddedEntry> added;
};

// Short aliases that keep the mark and added-entry tables to one row per item.
constexpr auto T = Support::TarvoOnly;
constexpr auto M = Support::MeldaOnly;
constexpr auto B = Support::Both;
constexpr auto N = Support::None;
constexpr auto Pub = Visibility::Public;
constexpr auto Int = Visibility::Internal;

// The empty suffix lets the bare timecode name match as well, so each timecode mark covers five
// entry names.
constexpr std::array<std::string_view, 5> kTimecodeSuffixes = {
    "", " Drop Frame", " Time Base", " Frame Count", " User Info"};

// ---- Clip Information
constexpr EntryMark kClipMarks[] = {
    {"Valid ClipInformation", T, Int},
    {"Circle Take", T, Pub},
};

// ---- Camera Device Information
constexpr EntryMark kCameraDeviceMarks[] = {
    {"Valid CameraDeviceInformation", T, Int},
    {"Camera Revision", B, Int},
    {"Camera Family", T, Pub},
    {"Camera Type ID", B, Int},
    {"Camera SUP Version", B, Int},
    {"Camera Product", T, Pub},
    {"Camera SubProduct", T, Pub},
    {"System Image Timezone Offset", T, Pub},
    {"System Image Timezone DST", T, Pub},
    {"Mirror Shutter Running", T, Pub},
    {"Master TC Drop Frame", M, Pub},
    {"Master TC Time Base", T, Pub},
    {"Master TC User Info", T, Pub},
    {"Ext LTC", T, Int, true},
    {"Ext VITC", T, Int, true},
    {"Free Run Time of Day TC", T, Int, true},
    {"Free Run User TC", T, Int, true},
    {"Edge Code TC", T, Int, true},
    {"Clip Code TC", T, Int, true},
    {"Rec Run TC", T, Int, true},
    {"SMPTE UMID", T, Pub},
    {"Recorder Type", T, Pub},
    {"Vari", T, Pub},
    {"Exposure Phase", B, Int},
    {"Subsecond Frame Count", B, Int},
};

// ---- Image Data Information
constexpr EntryMark kImageDataMarks[] = {
    {"Valid ImageDataInformation", T, Int},
    {"RAW Data Type", T, Int},
    {"RAW Data Space", T, Int},
    {"Active Image Width", T, Pub},
    {"Active Image Height", T, Pub},
    {"Active Image Top", T, Pub},
    {"Active Image Left", T, Pub},
    {"Full Image Width", T, Pub},
    {"Full Image Height", T, Pub},
    {"Full Image Top", T, Int},
    {"Full Image Left", T, Int},
    {"Image Data Offset", B, Int},
    {"Image Data Size", B, Int},
    {"Sensor Readout Offset Horizontal", B, Int},
    {"Sensor Readout Offset Vertical", B, Int},
};
// With an empty anchor both are appended after all built entries, in table order.
constexpr AddedEntry kImageDataAdded[] = {
    {"", "PhotoSites", M, Int},
    {"", "Recording Codec", B, Pub, "--"},
};

// ---- Image Content Information
constexpr EntryMark kImageContentMarks[] = {
    {"Valid ImageContentInformation", T, Int},
    {"Color Processing Version", T, Pub},
    {"WB Applied In Camera", T, Pub},
    {"Black Level", T, Int},
    {"White Level", T, Int},
    {"Color Matrix Desaturation Gain", T, Int},
    {"Color Matrix Desaturation Offset", T, Int},
    {"Highlight Desaturation", T, Int},
    {"Look Name", N, Pub},
    {"Look Burned In", T, Pub},
    {"Look LUT Mode", T, Pub},
    {"Look LUT Offset", T, Pub},
    {"Look LUT Size", T, Pub},
    {"Look LUT CRC Checksum", T, Int},
    {"Printer Lights R", T, Pub},
    {"Printer Lights G", T, Pub},
    {"Printer Lights B", T, Pub},
    {"Color Order", T, Int},
    {"Colorimetric Data Set", T, Int},
    {"Colorimetric Data Offset", T, Int},
    {"Colorimetric Data Size", T, Int},
    {"Colorimetric Data CRC", T, Int},
};
// Entries that share an anchor are inserted one at a time just in front of it, so they keep table
// order: "Video Size" ends up before "Video Version", and both come before "Look Name". An entry
// whose anchor the builder did not emit is dropped.
constexpr AddedEntry kImageContentAdded[] = {
    {"White Balance", "WB Tracking", M, Pub},
    {"Lens Squeeze", "Image Detail", M, Pub},
    {"Lens Squeeze", "Image Sharpness", M, Pub},
    {"Look Name", "Video Size", M, Int},
    {"Look Name", "Video Version", M, Int},
    {"Look Name", "Video Flags", M, Int},
    // The video look entries of a raw frame, in the frame's order.
    {"Look Name", "Video Knee", B, Pub},
    {"Look Name", "Video Black Gamma", B, Pub},
    {"Look Name", "Video Gamma", B, Pub},
    {"Look Name", "Video Saturation", B, Pub},
    {"Look Name", "Video Saturation Red", B, Pub},
    {"Look Name", "Video Saturation Yellow", B, Pub},
    {"Look Name", "Video Saturation Green", B, Pub},
    {"Look Name", "Video Saturation Cyan", B, Pub},
    {"Look Name", "Video Saturation Blue", B, Pub},
    {"Look Name", "Video Saturation Magenta", B, Pub},
    {"Look Name", "Video Gamma Red", B, Pub},
    {"Look Name", "Video Gamma Green", B, Pub},
    {"Look Name", "Video Gamma Blue", B, Pub},
    {"Look Name", "Video Pedestal Red", B, Pub},
    {"Look Name", "Video Pedestal Green", B, Pub},
    {"Look Name", "Video Pedestal Blue", B, Pub},
    {"Look Name", "Video Slope Red", B, Pub},
    {"Look Name", "Video Slope Green", B, Pub},
    {"Look Name", "Video Slope Blue", B, Pub},
    {"Look Burned In", "Look Modified", M, Pub},
    {"Look Burned In", "Custom LUT File Name", B, Pub},
    {"Look Burned In", "Custom 3D LUT", B, Pub},
    {"Look Burned In", "Look Target Color Space", B, Pub},
    {"", "Image Data Checksum", T, Pub},
    {"", "Image Data CRC", T, Pub},
};

// ---- Lens Information
constexpr EntryMark kLensMarks[] = {
    {"Valid LensDataInformation", T, Int},
    {"RawEncoderFocus RawWqn", T, Pub},
    {"RawEncoderFocus RawMotor", T, Pub},
    {"RawEncoderFocal RawWqn", T, Pub},
    {"RawEncoderFocal RawMotor", T, Pub},
    {"RawEncoderIris RawWqn", T, Pub},
    {"RawEncoderIris RawMotor", T, Pub},
    {"EncoderLimFocusWqnMin", T, Pub},
    {"EncoderLimFocusWqnMax", T, Pub},
    {"EncoderLimFocusMotorMin", T, Pub},
    {"EncoderLimFocusMotorMax", T, Pub},
    {"EncoderLimFocalWqnMin", T, Pub},
    {"EncoderLimFocalWqnMax", T, Pub},
    {"EncoderLimFocalMotorMin", T, Pub},
    {"EncoderLimFocalMotorMax", T, Pub},
    {"EncoderLimIrisWqnMin", T, Pub},
    {"EncoderLimIrisWqnMax", T, Pub},
    {"EncoderLimIrisMotorMin", T, Pub},
    {"EncoderLimIrisMotorMax", T, Pub},
    {"RawEncoderLagType", T, Int},
    {"RawEncoderLagValue", T, Int},
    {"UV Filter", T, Int},
    {"IR Filter", T, Int},
    {"IR BlackFilter", T, Int},
    {"EF Lens IS active", B, Int},
};

// ---- Lens Converter Information (every entry TARVO only)
constexpr EntryMark kLensConverterMarks[] = {
    {"Valid LensConverterInformation", T, Int},
};

// ---- VFX Information
constexpr EntryMark kVfxMarks[] = {
    {"Valid VfxInformation", T, Int},
    {"GPS Latitude", T, Int},
    {"GPS Longitude", T, Int},
    {"Camera X", T, Int},
    {"Camera Y", T, Int},
    {"Camera Z", T, Int},
    {"Camera Pan", T, Int},
    {"Master Slave Setup Info", T, Pub},
    {"3D Eye Info", T, Pub},
};

// ---- Sound Information (TARVO only unless marked; MELDA cameras add their audio setup)
constexpr EntryMark kSoundMarks[] = {
    {"Valid SoundInformation", T, Int},
    {"Sound TC", T, Int, true},
    {"Sound File Name", T, Int},
    {"Audio Scene Name", T, Int},
    {"Audio Take Name", T, Int},
    {"Audio Info", T, Int},
    {"Audio Data Offset", T, Int},
    {"Audio Data Size", T, Int},
};
// The anchor is found by exact name, so these land in front of the bare "Sound TC" entry, not in
// front of its suffixed ones; "Sound TC" is an Internal mark, yet the entries placed before it are
// Public.
constexpr AddedEntry kSoundAdded[] = {
    {"Sound TC", "Audio Version", M, Pub},
    {"Sound TC", "Audio Enabled", M, Pub},
    {"Sound TC", "Channel 1 XLR Connector", M, Pub},
    {"Sound TC", "Channel 1 Input", M, Pub},
    {"Sound TC", "Channel 1 Level", M, Pub},
    {"Sound TC", "Channel 1 Gain", M, Pub},
    {"Sound TC", "Channel 1 Filter", M, Pub},
    {"Sound TC", "Channel 1 Mute", M, Pub},
    {"Sound TC", "Channel 2 XLR Connector", M, Pub},
    {"Sound TC", "Channel 2 Input", M, Pub},
    {"Sound TC", "Channel 2 Level", M, Pub},
    {"Sound TC", "Channel 2 Gain", M, Pub},
    {"Sound TC", "Channel 2 Filter", M, Pub},
    {"Sound TC", "Channel 2 Mute", M, Pub},
    {"Sound TC", "Channel 3 XLR Connector", M, Pub},
    {"Sound TC", "Channel 3 Input", M, Pub},
    {"Sound TC", "Channel 3 Level", M, Pub},
    {"Sound TC", "Channel 3 Gain", M, Pub},
    {"Sound TC", "Channel 3 Filter", M, Pub},
    {"Sound TC", "Channel 3 Mute", M, Pub},
    {"Sound TC", "Channel 4 XLR Connector", M, Pub},
    {"Sound TC", "Channel 4 Input", M, Pub},
    {"Sound TC", "Channel 4 Level", M, Pub},
    {"Sound TC", "Channel 4 Gain", M, Pub},
    {"Sound TC", "Channel 4 Filter", M, Pub},
    {"Sound TC", "Channel 4 Mute", M, Pub},
    {"Sound TC", "Channel 5 Input", M, Pub},
    {"Sound TC", "Bluetooth", M, Pub},
};

// ---- Noise Reduction Information (TARVO only)
constexpr EntryMark kNoiseReductionMarks[] = {
    {"Valid NoiseReductionInformation", N, Int},
};

// ---- Frame Line Information (TARVO only)
constexpr EntryMark kFramelineMarks[] = {
    {"Valid FramelineInformation", N, Int},
    {"Frame Line 1A H Hint", T, Int}, {"Frame Line 1A V Hint", T, Int},
    {"Frame Line 1B H Hint", T, Int}, {"Frame Line 1B V Hint", T, Int},
    {"Frame Line 1C H Hint", T, Int}, {"Frame Line 1C V Hint", T, Int},
    {"Frame Line 2A H Hint", T, Int}, {"Frame Line 2A V Hint", T, Int},
    {"Frame Line 2B H Hint", T, Int}, {"Frame Line 2B V Hint", T, Int},
    {"Frame Line 2C H Hint", T, Int}, {"Frame Line 2C V Hint", T, Int},
};

// ---- Time Code
constexpr AddedEntry kTimeCodeAdded[] = {
    {"", "Generated TC", N, Pub},
    {"", "Recording Flags", N, Pub},
};

// The builders run on all-zero sections, so each built entry's value is whatever a zero header
// produces; Time Code has no builder and lists only its added entries.
const CatalogueTheme kCatalogue[] = {
    {kThemeClipInformation, B, Pub,
     [](const KelmrawHeaderSections& h, std::vector<MetaDataEntry>& e) {
         addClipInformationEntries(h.clip, e, false);
     },
     B, kClipMarks, {}},
    {kThemeCameraDeviceInformation, B, Pub,
     [](const KelmrawHeaderSections& h, std::vector<MetaDataEntry>& e) {
         addCameraDeviceInformationEntries(h.cameraDevice, e, false);
     },
     B, kCameraDeviceMarks, {}},
    {kThemeImageDataInformation, B, Pub,
     [](const KelmrawHeaderSections& h, std::vector<MetaDataEntry>& e) {
         addImageDataInformationEntries(h.imageData, e, false);
     },
     B, kImageDataMarks, kImageDataAdded},
    {kThemeImageContentInformation, B, Pub,
     [](const KelmrawHeaderSections& h, std::vector<MetaDataEntry>& e) {
         addImageContentInformationEntries(h.imageContent, h.imageContent, e, 0);
     },
     B, kImageContentMarks, kImageContentAdded},
    {kThemeLensInformation, T, Pub,
     [](const KelmrawHeaderSections& h, std::vector<MetaDataEntry>& e) {
         // The lens builder also reads the camera device section, which is zero here as well.
         addLensDataInformationEntries(h.lensData, e, h.cameraDevice, false);
     },
     B, kLensMarks, {}},
    {kThemeLensConverterInformation, T, Pub,
     [](const KelmrawHeaderSections& h, std::vector<MetaDataEntry>& e) {
         addLensConverterInformationEntries(h.lensConverter, e, false);
     },
     T, kLensConverterMarks, {}},
    {kThemeVfxInformation, B, Pub,
     [](const KelmrawHeaderSections& h, std::vector<MetaDataEntry>& e) {
         addVfxInformationEntries(h.vfx, e, false);
     },
     B, kVfxMarks, {}},
    {kThemeSoundInformation, B, Pub,
     [](const KelmrawHeaderSections& h, std::vector<MetaDataEntry>& e) {
         addSoundInformationEntries(h.sound, e, false);
     },
     T, kSoundMarks, kSoundAdded},
    {kThemeNoiseReductionInformation, T, Pub,
     [](const KelmrawHeaderSections& h, std::vector<MetaDataEntry>& e) {
         addNoiseReductionInformationEntries(h.noiseReduction, e, false);
     },
     T, kNoiseReductionMarks, {}},
    {kThemeFrameLineInformation, T, Pub,
     [](const KelmrawHeaderSections& h, std::vector<MetaDataEntry>& e) {
         addFramelineInformationEntries(h.frameline, e, false);
     },
     T, kFramelineMarks, {}},
    {kThemeCameraInformation, B, Int,
     [](const KelmrawHeaderSections& h, std::vector<MetaDataEntry>& e) {
         // No marks and default None: every entry of this theme gets no support attributes and,
         // being unmarked, Public visibility, so all of them show whenever the theme itself is
         // included.
         addCameraInformationEntries(h.cameraInformation, e, false);
     },
     N, {}, {}},
    {kThemeRootInformation, T, Int,
     [](const KelmrawHeaderSections& h, std::vector<MetaDataEntry>& e) {
         addHeaderBasicsEntries(h.header, e, false);
     },
     N, {}, {}},
    {kThemeTimeCode, B, Int, nullptr, N, {}, kTimeCodeAdded},
};

// Ordinary marks need the exact name; timecode marks need the name plus one whole suffix, so "Rec
// Run TC User Info" matches the mark "Rec Run TC" while "Rec Run TCX" does not.
bool marks(const EntryMark& mark, std::string_view entryName) {
    if (!mark.timecode) return entryName == mark.name;
    if (!entryName.starts_with(mark.name)) return false;
    const std::string_view suffix = entryName.substr(mark.name.size());
    return std::find(kTimecodeSuffixes.begin(), kTimecodeSuffixes.end(), suffix) !=
           kTimecodeSuffixes.end();
}

// Keeps each entry's visibility beside it until the last pass, because added entries must find
// their anchors among all entries, internal ones included.
struct CatalogueEntry {
    MetaDataEntry entry;
    Visibility visibility;
};

// Works in three passes: tag the built entries, insert the added ones at their anchors, then drop
// Internal entries unless includeInternal is set.
MetaDataTheme buildTheme(const CatalogueTheme& definition, const KelmrawHeaderSections& zero,
                         bool includeInternal) {
    MetaDataTheme theme;
    theme.name = definition.name;
    theme.addAttributes(supportAttributes(definition.themeSupport));

    std::vector<MetaDataEntry> built;
    // With no builder, built stays empty, so only added entries with an empty anchor can appear;
    // anchored ones would find nothing and be skipped.
    if (definition.build != nullptr) definition.build(zero, built);

    std::vector<CatalogueEntry> entries;
    // Reserving room for every built and added entry means the later inserts never reallocate.
    entries.reserve(built.size() + definition.added.size());
    for (MetaDataEntry& entry : built) {
        // An unmarked entry gets the theme's default support and Public visibility.
        Support support = definition.defaultSupport;
        Visibility visibility = Visibility::Public;
        for (const EntryMark& mark : definition.marks) {
            if (marks(mark, entry.name)) {
                support = mark.support;
                visibility = mark.visibility;
                break;
            }
        }
        // Both calls return the same static map, so begin and end come from one container; the
        // support pairs are merged into whatever attributes the builder already set.
        entry.attributes.insert(supportAttributes(support).begin(), supportAttributes(support).end());
        entries.push_back({std::move(entry), visibility});
    }

    for (const AddedEntry& added : definition.added) {
        // An added entry starts with its name, its table value, two empty fields and the support
        // attributes of its row.
        MetaDataEntry entry(std::string(added.name), std::string(added.value), "", "",
                            supportAttributes(added.support));
        auto position = entries.end();
        if (!added.before.empty()) {
            position = std::find_if(entries.begin(), entries.end(), [&](const CatalogueEntry& e) {
                return e.entry.name == added.before;
            });
            if (position == entries.end()) continue;  // the anchor is missing: no insertion
        }
        // When the anchor is empty, position is still end(), so the entry is appended.
        entries.insert(position, {std::move(entry), added.visibility});
    }

    for (CatalogueEntry& e : entries) {
        // Filtering comes after insertion on purpose: the audio entries anchored on the Internal
        // "Sound TC" are placed first and then kept as Public, even when "Sound TC" itself is
        // dropped.
        if (includeInternal || e.visibility == Visibility::Public)
            theme.entries.push_back(std::move(e.entry));
    }
    return theme;
}

}  // namespace

// A theme marked Internal is skipped whole unless includeInternal is set, so getCatalogue(false)
// leaves out Camera Information, Root Information and Time Code.
MetaData MetaDataExtractor::getCatalogue(bool includeInternal) {
    // The braces value-initialise the header, which is the zero input every builder runs on; zero
    // is built from it and used only within this call.
    const KelmrawHeader zeroHeader{};
    const KelmrawHeaderSections zero(zeroHeader);
    MetaData catalogue;
    for (const CatalogueTheme& definition : kCatalogue) {
        if (definition.themeVisibility == Visibility::Internal && !includeInternal) continue;
        catalogue.push_back(buildTheme(definition, zero, includeInternal));
    }
    return catalogue;
}

// Returns the items to remove: the full catalogue, internal items included, minus every queried
// name, so applying it keeps only what was asked for. For a query of {"Camera Family"}, the Camera
// Device theme keeps all its entries but that one.
MetaData MetaDataExtractor::queryStripSet(const std::set<std::string>& queriedNames) {
    MetaData removal = getCatalogue(true);
    for (MetaDataTheme& theme : removal) {
        // A queried name is erased from every theme that lists it, not only from the first.
        std::erase_if(theme.entries,
                      [&](const MetaDataEntry& e) { return queriedNames.contains(e.name); });
        // "Look Live Grading Flags" is in none of the tables above, so it is appended to Image
        // Content's removal list, with no attributes, unless it was queried by name.
        if (theme.name == kThemeImageContentInformation &&
            !queriedNames.contains("Look Live Grading Flags")) {
            theme.entries.emplace_back("Look Live Grading Flags", "", "", "", MetaDataAttributes{});
        }
    }
    // A theme whose every item was queried would read as "remove the whole theme"; the
    // user asked to keep those items, so such a theme leaves the removal set instead.
    std::erase_if(removal, [](const MetaDataTheme& theme) { return theme.entries.empty(); });
    return removal;
}
