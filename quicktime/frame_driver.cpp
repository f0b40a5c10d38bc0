// The frame driver of a QuickTime clip: the first extracted frame is built in full (header,
// themes, selection sets), every later frame is a copy of it patched from its own dynamic
// record.
#include "quicktime/quicktime_util.h"

#include "foundation/timecode.h"
#include "quicktime/qt_dynamic_entries.h"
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

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

const std::string kSupVersionKey = "com.kelm.camera.SupVersion";

// Tests for the all-ones word, which the code treats as an unset value and shows as "--" (also the
// fill pattern applyFrameMetadata writes into every header).
bool allOnes(uint32_t v) { return v == 0xFFFFFFFFu; }

// Copy-and-replace of one entry's value (and, with a hex text, its "Hex" attribute).
void editEntry(MetaDataTheme& theme, const std::string& name, const std::string& value, const std::string* hex) {
    // A missing entry is left missing: the edit never adds an entry, so a theme a selection set
    // trimmed stays trimmed.
    if (theme.findEntry(name) == nullptr)
        return;
    // getEntry returns a copy that is changed and then written back with replaceEntry; without a
    // hex text the existing "Hex" attribute is kept as it was.
    MetaDataEntry entry = theme.getEntry(name);
    entry.value = value;
    if (hex != nullptr)
        entry.attributes["Hex"] = *hex;
    theme.replaceEntry(name, std::move(entry));
}

// The themes updateLaterFrameThemes patches, and those a sink may change (see FrameOut).
bool patchedTheme(const std::string& name) {
    // This list must match the themes updateLaterFrameThemes looks up; only these get rewritable
    // entry positions in driveFrames, and every other theme is copied whole or flagged unchanged.
    return name == "Image Content Information" || name == "Camera Device Information" ||
           name == "Lens Information" || name == "VFX Information" || name == "Time Code";
}

// Sets a flag for the life of the object.
class QuietFrame {
public:
    // Sets the flag to `on` for the object's lifetime; the destructor always writes false, not the
    // earlier value, so these objects must not be nested.
    QuietFrame(bool& flag, bool on) : flag_(flag) { flag_ = on; }
    QuietFrame(const QuietFrame&) = delete;
    QuietFrame& operator=(const QuietFrame&) = delete;
    ~QuietFrame() { flag_ = false; }

private:
    bool& flag_;
};

// The first theme named `name`, or null.
MetaDataTheme* findTheme(MetaData& themes, const std::string& name) {
    // Returns the first match only, so a second theme with the same name is never patched.
    for (auto& theme : themes)
        if (theme.name == name)
            return &theme;
    return nullptr;
}

}  // namespace

std::string QuicktimeUtil::generatedTimecode(int64_t frameNumber) const {
    // Frame numbers are one-based: frame 1 gets the start timecode itself, and frame 3 gets the
    // start plus 2 frames. A number below 1, a number beyond the count passed to computeTimecodes,
    // or no start timecode gives "--".
    if (!timecodeStart || frameNumber < 1 || static_cast<uint64_t>(frameNumber) > timecodeCount) return "--";
    // computeTimecodes saw that the last frame's count fits.
    Timecode timecode = *timecodeStart;
    timecode.addFrames(static_cast<int>(frameNumber - 1));
    return timecode.toString(timecodeDrop);
}

int32_t QuicktimeUtil::extractFrames(std::vector<MetaData>& themes, std::vector<KelmrawHeader>& headers,
                                     bool lookExport, bool readStatic) {
    // Builds themes as well as headers; the empty frame list means the whole range that
    // prepareRange allows.
    return extractStaticAndFrames({}, themes, headers, lookExport, readStatic, true);
}

int32_t QuicktimeUtil::extractFrameHeaders(std::vector<KelmrawHeader>& headers, bool lookExport, bool readStatic) {
    // The themes vector is only a place to write into: with buildThemes false the driver never
    // fills it.
    std::vector<MetaData> scratch;
    return extractStaticAndFrames({}, scratch, headers, lookExport, readStatic, false);
}

int32_t QuicktimeUtil::extractListedFrameHeaders(const std::vector<uint32_t>& frameList,
                                                 std::vector<KelmrawHeader>& headers, bool lookExport,
                                                 bool readStatic) {
    std::vector<MetaData> scratch;
    return extractStaticAndFrames(frameList, scratch, headers, lookExport, readStatic, false);
}

// Always returns true; with withThemes the themes are built from the header that
// applyFrameMetadata has just filled, so the order of the two calls matters.
bool QuicktimeUtil::buildFrame(const KvmdAtom& atom, int32_t frameNumber, bool withThemes, KelmrawHeader& header,
                               std::vector<MetaDataTheme>& themes) {
    applyFrameMetadata(atom, header);
    if (withThemes)
        updateFrameEntries(atom, header, frameNumber, themes);
    return true;
}

int32_t QuicktimeUtil::extractStaticAndFrames(const std::vector<uint32_t>& frameList, std::vector<MetaData>& themes,
                                              std::vector<KelmrawHeader>& headers, bool lookExport,
                                              bool readStatic, bool buildThemes) {
    // Cleared first so that a run with no visited frame leaves no numbers from an earlier run.
    frameNumbersOut.clear();
    return driveFrames(frameList, lookExport, readStatic, buildThemes, [&](FrameOut& out) {
        // The first visit sizes every output to out.count, which can be larger than the number of
        // frames visited. For example, a list of five frames of which three are found gives five
        // rows, and the last two stay copies of the first.
        if (out.position == 0) {
            // Elements that no visited frame updates stay copies of the first.
            headers.assign(out.count, out.header);
            if (buildThemes) themes.assign(out.count, out.themes);
            frameNumbersOut.assign(out.count, 0);
            frameNumbersOut[0] = out.frameNumber;
            return;
        }
        // Later visits write only their own position, so they rely on the first visit having sized
        // the vectors.
        frameNumbersOut[out.position] = out.frameNumber;
        headers[out.position] = out.header;
        // The themes are moved out of the FrameOut; restoreFirstThemes later sees the moved-from
        // themes and copies them back from the first frame.
        if (buildThemes) themes[out.position] = std::move(out.themes);
    });
}

int32_t QuicktimeUtil::extractFramesStreamed(bool lookExport, bool readStatic, const FrameSink& sink) {
    frameNumbersOut.clear();
    // Unlike extractStaticAndFrames, the sink gets every frame as it is built and no per-frame
    // vectors are kept, so memory holds one frame at a time.
    return driveFrames({}, lookExport, readStatic, true, sink);
}

int32_t QuicktimeUtil::driveFrames(const std::vector<uint32_t>& frameList, bool lookExport, bool readStatic,
                                   bool buildThemes, const FrameSink& sink) {
    int32_t result = 0;
    // A failed static read does not stop the run: the frames are still extracted, and result
    // starts at 1.
    if (readStatic && readStaticKeys(lookExport)) {
        log(4, "Failed to extract static metatdata.\n");
        result = 1;
    }
    FrameIndex index;
    buildFrameIndex(index);
    // A frame that starts outside the file cannot be read: the index leaves it out, and it
    // gets no row.
    outsideFile = parser.framesOutsideFile();
    if (outsideFile != 0)
        log(4, std::to_string(outsideFile) + " frames of " + clipPath + " start outside the file (" +
                   std::to_string(fileSizeAtOpen) + " bytes) and cannot be read.\n");
    // Texts up to the highest frame number, so that a frame index with gaps still finds the
    // text of each of its frames.
    const uint32_t highest = index.empty() ? 0u : index.back().number;
    // Example: index numbers 1, 2 and 5 give highest 5 and size 3, so timecodes are computed for 5
    // frames and frame 5 still has its text.
    computeTimecodes(std::max<uint32_t>(highest, static_cast<uint32_t>(index.size())));

    // The frames to visit, as positions in the index: those from `first` up to `end`, or with a
    // frame list the positions of the listed frames the index holds, in ascending order.
    std::size_t first = 0, end = 0;
    std::vector<std::size_t> listed;
    std::size_t extracted = 0;
    if (frameList.empty()) {
        // Half-open range of index positions; prepareRange may set any values, and the clamps
        // below force 0 <= from <= to <= count. For example, -3 and 10 with count 5 become 0 and
        // 5.
        int32_t from = 0, to = 0;
        const int32_t count = static_cast<int32_t>(index.size());
        if (owner != nullptr)
            owner->prepareRange(&from, &to, count);
        else
            to = count;
        from = std::clamp(from, 0, count);
        to = std::clamp(to, from, count);
        first = static_cast<std::size_t>(from);
        end = static_cast<std::size_t>(to);
        extracted = end - first;
    } else {
        for (const uint32_t v : frameList) {
            // Listed values are zero-based while index numbers are one-based, so value 0 looks up
            // number 1. Widening to 64 bits keeps UINT32_MAX + 1 from wrapping to 0; such a key is
            // reported as not found.
            const uint64_t key = static_cast<uint64_t>(v) + 1;
            const std::size_t at = key <= UINT32_MAX ? index.find(static_cast<uint32_t>(key)) : index.size();
            if (at != index.size())
                listed.push_back(at);
            else
                std::cerr << "icpf entry with key " << key << " not found\n";
        }
        // Sorting and removing duplicates makes the visits ascending and each frame visited once,
        // whatever the order or repeats of the list.
        std::sort(listed.begin(), listed.end());
        listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
        // The output count is the length of the list, including entries that were not found or
        // were repeated; `end` caps the visits at the number of distinct frames found.
        extracted = frameList.size();
        first = 0;
        end = std::min(listed.size(), extracted);
    }
    // Maps a visit count n to an index position: consecutive from `first` without a list, or the
    // nth sorted listed position with one.
    const auto positionOf = [&](std::size_t n) { return frameList.empty() ? first + n : listed[n]; };

    // Frames whose samples cannot hold the metadata atoms are known to have none without a
    // read: each is visited as a frame without dynamic metadata, with no message of its own.
    std::size_t withoutMetadata = 0;
    if (frameList.empty())
        withoutMetadata = index.countWithoutMetadata(first, end);
    else
        for (std::size_t n = first; n < end; ++n) withoutMetadata += index.withoutMetadata(listed[n]) ? 1 : 0;
    if (withoutMetadata != 0)
        log(3, std::to_string(withoutMetadata) + " frames of " + clipPath + " lie in samples of fewer than " +
                   std::to_string(kMinMetadataSampleBytes) +
                   " bytes, too small for frame metadata: they have no dynamic metadata and are not read.\n");

    // An empty text when the static key is absent; the lens code looks the key up again itself.
    const std::string supVersion = staticKeyMap.count(kSupVersionKey) ? staticKeyMap.at(kSupVersionKey) : "";
    const bool melda = isMeldaFamilyCamera();
    // Carries the previous frame's counter from one checkFrameNumber call to the next.
    int32_t previousCounter = 0;
    IcpfFrameHeader icpf{};
    KvmdAtom atom;
    // A default-constructed record stands for every frame without metadata, so nothing from an
    // earlier frame's atom leaks into it.
    const KvmdAtom absent;  // the record of a frame without dynamic metadata
    // The first frame's header and themes; every later frame starts from a copy of them and
    // is patched from its own dynamic record. Only one frame is held at a time.
    KelmrawHeader firstHeader;
    MetaData firstThemes;
    KelmrawHeader header;
    MetaData themes;
    std::vector<uint8_t> unchanged;
    // Per first-frame theme a later frame patches, the positions of the entries it may rewrite.
    std::vector<std::optional<std::vector<std::size_t>>> rewritable;
    CameraDeviceUpdate cameraDevice;
    // A later frame without dynamic metadata is the same as any other such frame but for its
    // timecode: the first one is patched in full and kept, the others start from its copy.
    bool bareMade = false;
    KelmrawHeader bareHeader;
    MetaData bareThemes;
    const std::size_t visits = end - first;
    for (std::size_t n = 0; n < visits; ++n) {
        // A boost interruption point, so a thread running this loop can be stopped between frames.
        boost::this_thread::interruption_point();
        const std::size_t at = positionOf(n);
        uint32_t frameNumber = index.number(at);
        const uint64_t offset = index.offset(at);
        const bool bare = index.withoutMetadata(at);
        bool read = false;
        if (bare) {
            // A frame without metadata counts as a success and replaces whatever result the
            // previous frame left.
            result = 0;  // nothing to read, nothing failed
        } else {
            // Cleared before each read so that a failed or short read does not leave the previous
            // frame's values in the record.
            atom.clear();
            read = readFrameAtoms(frameNumber, offset, icpf, atom, result);
            if (!melda)
                checkFrameNumber(atom, frameNumber, offset + icpf.size, previousCounter);
        }
        const KvmdAtom& record = bare ? absent : atom;
        if (owner != nullptr) {
            // reportFrameIndex gets a pointer to a local copy, so the owner cannot change
            // frameNumber.
            int32_t reported = static_cast<int32_t>(frameNumber);
            owner->reportFrameIndex(&reported);
        }
        // A frame known without a read logs nothing of its own, also with debug.
        QuietFrame quiet(quietFrame, bare);
        // The first visited frame, not necessarily frame 1, becomes the template for all later
        // ones.
        if (n == 0) {
            // firstHeader starts empty and is filled in full here, with static keys and this
            // frame's record.
            applyFrameMetadata(record, firstHeader);
            if (buildThemes) {
                int32_t number = static_cast<int32_t>(frameNumber);
                updateFrameEntries(record, firstHeader, number, firstThemes);
                if (owner != nullptr) {
                    // The selection sets run only on the first frame's themes; later frames start
                    // from copies of these themes and so inherit what the sets kept or removed.
                    owner->applySelectionSet(firstThemes, "Primary");
                    owner->applySelectionSet(firstThemes, "Custom");
                    if (melda)
                        owner->applySelectionSet(firstThemes, isMeldaFamilyTarvoModel() ? "UnwantedForTarvoDuvo"
                                                                                         : "UnwantedForMelda");
                }
            }
            // Computed once from the first frame's themes; later frames rely on their themes
            // having the same layout, which restoreFirstThemes checks.
            rewritable.assign(firstThemes.size(), {});
            for (std::size_t t = 0; t < firstThemes.size(); ++t) {
                if (!patchedTheme(firstThemes[t].name))
                    continue;
                rewritable[t].emplace();
                for (std::size_t e = 0; e < firstThemes[t].entries.size(); ++e)
                    if (rewrittenByFrameUpdates(firstThemes[t].name, firstThemes[t].entries[e].name))
                        rewritable[t]->push_back(e);
            }
            // The consumer gets a copy: the first frame's state stays the template.
            header = firstHeader;
            if (buildThemes) themes = firstThemes;
            // Position 0 with the total count lets the sink size its output on this call.
            FrameOut firstOut{0, extracted, frameNumber, themes, header, read, {}};
            sink(firstOut);
            continue;
        }
        unchanged.clear();
        // The second and later frames without metadata reuse the first such frame's patched result
        // and change only the timecode entries.
        if (bare && bareMade) {
            header = bareHeader;
            if (buildThemes) {
                restoreFirstThemes(bareThemes, rewritable, themes, unchanged);
                if (MetaDataTheme* timecode = findTheme(themes, "Time Code"))
                    addRecordingFlagsEntries(absent, *timecode, generatedTimecode(frameNumber), debug);
            }
        } else {
            // Each later frame starts from the first frame's header; only the fields that come
            // from the dynamic record are written again.
            header = firstHeader;
            applyWbFactors(record, header);
            applyDynamicMetadata(record, header, dropFrame);
            applyLensEncoderValues(record, header);
            applyVfxValues(record, header);
            if (buildThemes) {
                restoreFirstThemes(firstThemes, rewritable, themes, unchanged);
                updateLaterFrameThemes(record, header, frameNumber, supVersion, cameraDevice, themes);
            }
            // Kept only when this frame had no metadata and no template existed yet, so bareHeader
            // is built once.
            if (bare) {
                bareHeader = header;
                if (buildThemes) bareThemes = themes;
                bareMade = true;
            }
        }
        // unchanged tells the sink which themes are the same as the first frame's and were not
        // patched.
        FrameOut later{n, extracted, frameNumber, themes, header, read, unchanged};
        sink(later);
    }
    // Releases the index before returning. result is rewritten on every visit, so after one or
    // more visits it holds the last visited frame's outcome.
    index.clear();
    return result;
}

namespace {

// Makes `to` equal to `from` where it may differ: the entries at `positions`, and the theme's
// attributes. The other entries are the same in both, as nothing else is rewritten.
void assignRewritableEntries(MetaDataTheme& to, const MetaDataTheme& from, const std::vector<std::size_t>& positions) {
    // Each field is compared before it is assigned, so an equal value is not copied again and no
    // new string storage is needed.
    if (to.attributes != from.attributes)
        to.attributes = from.attributes;
    // Field by field: a frame rewrites values, so names, units and attributes seldom need a copy.
    for (const std::size_t i : positions) {
        // The caller has already checked that both themes have the same number of entries, so
        // every stored position is in range.
        MetaDataEntry& a = to.entries[i];
        const MetaDataEntry& b = from.entries[i];
        if (a.value != b.value) a.value = b.value;
        if (a.name != b.name) a.name = b.name;
        if (a.override != b.override) a.override = b.override;
        if (a.unit != b.unit) a.unit = b.unit;
        if (a.attributes != b.attributes) a.attributes = b.attributes;
    }
}

}  // namespace

void QuicktimeUtil::restoreFirstThemes(const MetaData& first,
                                       const std::vector<std::optional<std::vector<std::size_t>>>& rewritable,
                                       MetaData& themes, std::vector<uint8_t>& unchanged) {
    // One flag per first-frame theme; 1 means the theme is the same as the first frame's and no
    // update writes it.
    unchanged.assign(first.size(), 0);
    // A different number of themes, for example after a move or after the sink erased some, makes
    // the first frame's list be copied whole, with every flag 0.
    if (themes.size() != first.size()) {
        themes = first;
        return;
    }
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (themes[i].name != first[i].name || themes[i].entries.size() != first[i].entries.size())
            themes[i] = first[i];  // the sink took entries out, or was moved from
        else if (rewritable[i])
            assignRewritableEntries(themes[i], first[i], *rewritable[i]);
        else
            unchanged[i] = 1;  // nothing patches it, and the sink left it as it was
    }
}

// Each theme is found by name in `t`, so a theme that is missing is skipped; CameraDeviceUpdate is
// held by the caller so its state carries from frame to frame.
void QuicktimeUtil::updateLaterFrameThemes(const KvmdAtom& atom, const KelmrawHeader& h, uint32_t frameNumber,
                                           const std::string& supVersion, CameraDeviceUpdate& cameraDevice,
                                           MetaData& t) const {
    const bool melda = isMeldaFamilyCamera();
    // Themes a selection set removed on purpose are skipped without a message.
    const KelmrawHeaderSections sections(h);
    if (MetaDataTheme* theme = findTheme(t, "Image Content Information"))
        addWhiteBalanceFactorEntries(atom, *theme, melda, debug);
    if (MetaDataTheme* theme = findTheme(t, "Camera Device Information"))
        cameraDevice.apply(*theme, sections.cameraDevice, melda, debug);
    if (MetaDataTheme* theme = findTheme(t, "Lens Information"))
        addLensUpdateEntries(atom, *theme, sections.lensData, melda, supVersion, debug);
    if (MetaDataTheme* theme = findTheme(t, "VFX Information")) {
        addCameraTiltRollEntries(atom, *theme, sections.vfx, melda, debug);
        std::vector<MetaDataEntry> vfx;
        addVfxPositionEntries(sections.vfx, vfx, debug);
        // Position and pan change per frame as well.
        for (const auto& entry : vfx)
            if (entry.name.rfind("GPS", 0) == 0 || entry.name.rfind("Camera Position", 0) == 0 ||
                entry.name == "Camera Pan")
                theme->replaceEntry(entry.name, entry);
    }
    if (MetaDataTheme* theme = findTheme(t, "Time Code"))
        addRecordingFlagsEntries(atom, *theme, generatedTimecode(frameNumber), debug);
}

void QuicktimeUtil::updateFrameEntries(const KvmdAtom& atom, const KelmrawHeader& header, int32_t& frameNumber,
                                       std::vector<MetaDataTheme>& themes) {
    const KelmrawHeaderSections s(header);
    // The reference returned is to the back of `themes`; the next emplace_back can move the
    // elements, so each reference is used only inside its own block.
    auto add = [&](const char* name) -> MetaDataTheme& {
        themes.emplace_back();
        themes.back().name = name;
        return themes.back();
    };
    {
        MetaDataTheme& theme = add("Clip Information");
        addClipInformationEntries(s.clip, theme.entries, debug);
        addProductionEntries(theme);
    }
    {
        MetaDataTheme& theme = add("Camera Device Information");
        addCameraDeviceInformationEntries(s.cameraDevice, theme.entries, debug);
        addCameraDeviceEntries(theme);
    }
    {
        MetaDataTheme& theme = add("Image Data Information");
        addImageDataInformationEntries(s.imageData, theme.entries, debug);
        addImageDataEntries(theme);
    }
    {
        MetaDataTheme& theme = add("Image Content Information");
        addImageContentInformationEntries(s.imageContent, s.imageContent, theme.entries, debug);
        addImageContentEntries(theme);
        updateWbFactors(atom, theme);
    }
    {
        MetaDataTheme& theme = add("Lens Information");
        addLensDataInformationEntries(s.lensData, theme.entries, s.cameraDevice, debug);
        updateLensEntries(atom, s.lensData.u32(kLensDataOffset + 4), theme);
    }
    {
        MetaDataTheme& theme = add("VFX Information");
        addVfxInformationEntries(s.vfx, theme.entries, debug);
        addCameraSetupEntries(theme);
        updateTiltRoll(atom, theme);
    }
    {
        MetaDataTheme& theme = add("Sound Information");
        addSoundInformationEntries(s.sound, theme.entries, debug);
        addSoundEntries(theme);
    }
    {
        MetaDataTheme& theme = add("Camera Information");
        addCameraInformationEntries(s.cameraInformation, theme.entries, debug);
        addDeviceStatusEntries(theme);
    }
    {
        MetaDataTheme& theme = add("Frame Line Information");
        addFramelineInformationEntries(s.frameline, theme.entries, debug);
        addFramelineEntries(theme);
    }
    {
        MetaDataTheme& theme = add("Noise Reduction Information");
        addNoiseReductionInformationEntries(s.noiseReduction, theme.entries, debug);
        addNoiseReductionEntries(theme);
    }
    // The root theme comes last in the list and is filled from the whole header.
    addHeaderBasicsEntries(header, add("Root Information").entries, debug);
    MetaDataTheme timecode;
    timecode.name = "Time Code";
    updateTimecodeEntries(atom, frameNumber, timecode);
    // The timecode theme is built on its own and then put first in the list; frameNumber is passed
    // by reference but only read here.
    themes.insert(themes.begin(), std::move(timecode));
}

void QuicktimeUtil::updateWbFactors(const KvmdAtom& atom, MetaDataTheme& theme) const {
    // Only late-generation cameras of the Melda family store the factors; an empty record leaves
    // the entries as the header gave them.
    if (!isLateGenerationCamera() || !isMeldaFamilyCamera() || atom.size() == 0)
        return;
    char text[64];
    // Eight characters wide, five decimals: 1.5 becomes " 1.50000".
    std::snprintf(text, sizeof text, "%8.5f", static_cast<double>(atom.f32(KvmdAtom::kWbFactorRedOffset)));
    theme.setEntryValue("WB Factor R", text);
    std::snprintf(text, sizeof text, "%8.5f", static_cast<double>(atom.f32(KvmdAtom::kWbFactorBlueOffset)));
    theme.setEntryValue("WB Factor B", text);
}

void QuicktimeUtil::updateLensEntries(const KvmdAtom& a, uint32_t distanceUnit, MetaDataTheme& theme) const {
    if (!lensDataEnabled)
        return;
    auto hex32 = [](uint32_t v) { return formatHexU32(v); };
    // The Melda layout always reads focus, focal length and iris at 176, 180 and 184 and lag at
    // 200; an empty record leaves every lens entry as the header gave it.
    if (isMeldaFamilyCamera()) {
        if (a.size() != 0) {
            const uint32_t focal = a.u32(180), focus = a.u32(176), iris = a.u32(184), lag = a.u32(200);
            std::string h = hex32(focal);
            editEntry(theme, "Lens Focal Length", allOnes(focal) ? "--" : formatThousandths(focal), &h);
            std::string text = allOnes(focus) ? "--" : formatFocusDistance(focus, focal);
            const auto sup = staticKeyMap.find(kSupVersionKey);
            // The conversion needs the SupVersion key, a distance unit of 0 and a numeric text;
            // "INF" and "--" are never converted.
            if (sup != staticKeyMap.end() && distanceUnit == 0 && text != "INF" && text != "--") {
                // Only the part before the first dot counts: "3.2.1" gives major 3, and a text
                // with no leading digits gives 0, which is outside the range.
                const std::string firstPiece = sup->second.substr(0, sup->second.find('.'));
                const long major = std::strtol(firstPiece.c_str(), nullptr, 10);
                if (major >= 1 && major <= 4) {
                    const float metres = std::strtof(text.c_str(), nullptr);
                    char out[64];
                    // The text is parsed as a number and multiplied by 100/2.54: "2.540" becomes
                    // "100.000".
                    std::snprintf(out, sizeof out, "%.3f", static_cast<double>(metres * 100.0f / 2.54f));
                    text = out;
                }
            }
            h = hex32(focus);
            editEntry(theme, "Lens Focus Distance", text, &h);
            h = hex32(iris);
            editEntry(theme, "Lens Linear Iris", allOnes(iris) ? "--" : std::to_string(iris), &h);
            editEntry(theme, "Lens Iris", allOnes(iris) ? "--" : formatIrisValue(static_cast<int32_t>(iris)), &h);
            // The least significant byte is the lag type, the next one its value.
            const uint8_t type = static_cast<uint8_t>(lag & 0xFF), value = static_cast<uint8_t>((lag >> 8) & 0xFF);
            h = formatHexU8(type);
            editEntry(theme, "Wqn Lag Type", std::to_string(type), &h);
            h = formatHexU8(value);
            editEntry(theme, "Wqn Lag Value", value == 255 ? "--" : std::to_string(value), &h);
        }
    } else {
        const int32_t version = dynamicMetadataVersion();
        uint32_t focus, focal, iris;
        uint8_t lagType = 255, lagValue = 255;
        // The same layout is used when version is 2 or 3, or when the word at 264 is 3; otherwise
        // the three values sit 16 bytes later and no lag bytes are read.
        if (version == 2 || version == 3 || a.u32(264) == 3) {
            focus = a.u32(176);
            focal = a.u32(180);
            iris = a.u32(184);
            // Version 2 has no lag bytes, so the type and value stay 255 and are shown as "--".
            if (version != 2) {
                lagType = a.byte(200);
                lagValue = a.byte(201);
            }
        } else {
            focus = a.u32(192);
            focal = a.u32(196);
            iris = a.u32(200);
        }
        auto put = [&](const char* name, std::string value, bool set, std::string hex) {
            // Here the "Hex" attribute is written only with debug on and a value that is set;
            // otherwise the entry keeps its existing hex.
            editEntry(theme, name, std::move(value), debug && set ? &hex : nullptr);
        };
        put("Lens Focal Length", allOnes(focal) ? "--" : formatThousandths(focal), !allOnes(focal), hex32(focal));
        put("Lens Focus Distance", formatFocusDistance(focus, focal), !allOnes(focus), hex32(focus));
        put("Lens Linear Iris", allOnes(iris) ? "--" : std::to_string(iris), !allOnes(iris), hex32(iris));
        put("Lens Iris", allOnes(iris) ? "--" : formatIrisValue(static_cast<int32_t>(iris)), !allOnes(iris),
            hex32(iris));
        put("Wqn Lag Type", lagType == 255 ? "--" : std::to_string(lagType), lagType != 255, formatHexU8(lagType));
        put("Wqn Lag Value", lagValue == 255 ? "--" : std::to_string(lagValue), lagValue != 255,
            formatHexU8(lagValue));
    }
    // The key names below are attached only when QuickTime keys are shown.
    if (!showQuickTimeKeys)
        return;
    static const char* const kEncoderEntries[] = {
        "EncoderLimFocusWqnMin",   "EncoderLimFocusWqnMax",   "EncoderLimFocalWqnMin",   "EncoderLimFocalWqnMax",
        "EncoderLimIrisWqnMin",    "EncoderLimIrisWqnMax",    "EncoderLimFocusMotorMin", "EncoderLimFocusMotorMax",
        "EncoderLimFocalMotorMin", "EncoderLimFocalMotorMax", "EncoderLimIrisMotorMin",  "EncoderLimIrisMotorMax"};
    std::vector<std::pair<std::string, std::string>> tags = {
        {"Lens Serial Number", "com.kelm.camera.LensSerialNumber"},
        {"Lens Distance Unit", "com.kelm.camera.UnitPreference"},
        {"Lens Model", "com.kelm.camera.LensType"}};
    // Pairs the twelve encoder entries with the first twelve lensKeyNames, so that list must hold
    // at least twelve names.
    for (std::size_t i = 0; i < 12; ++i)
        tags.emplace_back(kEncoderEntries[i], lensKeyNames[i]);
    tags.emplace_back("ND Filter Type", "com.kelm.camera.NdFilterType");
    tags.emplace_back("ND Filter Density", "com.kelm.camera.NdFilterDensity");
    tags.emplace_back("EF Lens IS active", "com.kelm.camera.EfIsActive");
    for (const auto& [name, key] : tags) {
        if (theme.findEntry(name) == nullptr)
            continue;
        MetaDataEntry entry = theme.getEntry(name);
        // An existing QTKEY attribute is never overwritten, and an entry that already has one is
        // not written back.
        if (!entry.attributes.contains("QTKEY")) {
            entry.attributes["QTKEY"] = key;
            theme.replaceEntry(name, std::move(entry));
        }
    }
}

void QuicktimeUtil::updateTiltRoll(const KvmdAtom& a, MetaDataTheme& theme) const {
    // Only Melda-family records carry tilt and roll; otherwise, or for an empty record, the
    // header's entries stay.
    if (!isMeldaFamilyCamera() || a.size() == 0)
        return;
    const uint32_t tilt = a.u32(KvmdAtom::kCameraTiltOffset), roll = a.u32(KvmdAtom::kCameraRollOffset);
    theme.setEntryValue("Camera Tilt", allOnes(tilt) ? "--" : formatTenthsOfDegree(tilt, false));
    theme.setEntryValue("Camera Roll", allOnes(roll) ? "--" : formatTenthsOfDegree(roll, false));
}

void QuicktimeUtil::updateTimecodeEntries(const KvmdAtom& a, int32_t frameNumber, MetaDataTheme& theme) const {
    // The entries are appended, so the caller must pass a theme that has no such entries yet, as
    // updateFrameEntries does.
    theme.entries.emplace_back("Generated TC", generatedTimecode(frameNumber), "", "", MetaDataAttributes{});
    const uint32_t flags = a.u32(KvmdAtom::kFlagsOffset);
    std::string text;
    // Each flag adds a leading blank: both flags give " PREREC RUN", and neither gives an empty
    // text.
    if (flags & KvmdAtom::kFlagPreRecording)
        text += " PREREC";
    if (flags & KvmdAtom::kFlagRunning)
        text += " RUN";
    theme.entries.emplace_back("Recording Flags", text, "", "", MetaDataAttributes{});
}
