// Camera model tests, dynamic metadata versions, lens key sets and the clip's timecodes.
#include "quicktime/quicktime_util.h"

#include "foundation/timecode.h"
#include "quicktime/limits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace {

// The static keys these functions read; the lookups are exact, so a key that differs in case or
// spacing counts as absent.
constexpr const char* kCameraModelKey = "com.kelm.camera.CameraModel";
constexpr const char* kDynamicMetadataVersionKey = "com.kelm.camera.DynamicMetadataVersion";
constexpr const char* kProjectFpsKey = "com.kelm.camera.ProjectFps";

// The two lens key sets, slot by slot: {SUP62, SUP} suffixes behind "com.kelm.camera".
struct LensKeyRow {
    const char* sup62;
    const char* sup;
};
// Copied slot by slot into lensKeyNames, so the order fixes the meaning of each of the 12 slots:
// absolute minimum and maximum of focus, zoom and iris, then the motor minimum and maximum in the
// same order.
constexpr LensKeyRow kLensKeySets[12] = {
    {".WqnEncFocusMin", ".FocusAbsMin"}, {".WqnEncFocusMax", ".FocusAbsMax"},
    {".WqnEncZoomMin", ".FocalAbsMin"},  {".WqnEncZoomMax", ".FocalAbsMax"},
    {".WqnEncIrisMin", ".IrisAbsMin"},   {".WqnEncIrisMax", ".IrisAbsMax"},
    {".ZvmEncFocusMin", ".FocusMotorMin"}, {".ZvmEncFocusMax", ".FocusMotorMax"},
    {".ZvmEncZoomMin", ".FocalMotorMin"},  {".ZvmEncZoomMax", ".FocalMotorMax"},
    {".ZvmEncIrisMin", ".IrisMotorMin"},   {".ZvmEncIrisMax", ".IrisMotorMax"},
};

// A decimal integer as a C conversion reads it: leading white space and a sign allowed, the
// digits up to the first other character, 0 without any; beyond 32 bits it wraps.
int32_t leadingInteger(const std::string& text) {
    // Going through unsigned keeps only the low 32 bits, so "65536" gives 0x10000 and "4294967297"
    // gives 1; a text with no leading digits gives 0.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

}  // namespace

// The model is cleared first, so a key set without the camera model key leaves no model from an
// earlier read; trimming and upper-casing use a copy of the global locale.
void QuicktimeUtil::noteCameraModel() {
    cameraModel.reset();
    const auto found = staticKeyMap.find(kCameraModelKey);
    if (found == staticKeyMap.end()) return;
    const std::locale locale;
    const std::string& value = found->second;
    std::size_t begin = 0, end = value.size();
    while (begin < end && std::isspace(value[begin], locale)) ++begin;
    while (end > begin && std::isspace(value[end - 1], locale)) --end;
    std::string model = value.substr(begin, end - begin);
    for (char& c : model) c = std::toupper(c, locale);
    cameraModel = std::move(model);
}

// Mode 0 requires the whole trimmed, upper-cased model to equal `model`, and any other mode only
// requires it to contain `model`, so callers must pass upper-case text; with no model key every
// test is false.
bool QuicktimeUtil::cameraModelMatches(const std::string& model, int32_t mode) const {
    if (!cameraModel) return false;
    return mode == 0 ? *cameraModel == model : cameraModel->find(model) != std::string::npos;
}

bool QuicktimeUtil::isMeldaFamilyCamera() const {
    return cameraModelMatches("KELM MELDA", 0) || cameraModelMatches("KELM TARVO DUVO", 0);
}

bool QuicktimeUtil::isMeldaFamilyTarvoModel() const { return cameraModelMatches("KELM TARVO DUVO", 0); }

// A substring test, so "KELM TARVO DUVO" matches through "DUVO" and any model containing "QZ"
// counts as well.
bool QuicktimeUtil::isLateGenerationCamera() const {
    for (const char* word : {"MELDA", "DUVO", "PJV", "QZ"})
        if (cameraModelMatches(word, 1)) return true;
    return false;
}

bool QuicktimeUtil::isPjvCamera() const { return cameraModelMatches("PJV", 1); }

// Melda-family cameras ignore a forced version and accept only 0x10000 or 3, both reported as
// version 1; other cameras use the key unless a version was forced, and a missing key means 1.
// Every other path returns 0 after a message on standard error.
int32_t QuicktimeUtil::dynamicMetadataVersion() const {
    const auto found = staticKeyMap.find(kDynamicMetadataVersionKey);
    if (isMeldaFamilyCamera()) {
        if (found == staticKeyMap.end()) {
            std::fprintf(stderr, "MELDA or TARVO Duvo: Missing metadata version\n");
            return 0;
        }
        const int32_t value = leadingInteger(found->second);
        // leadingInteger reads only the leading digits, so "3 beta" counts as 3 here.
        if (value == 0x10000 || value == 3) return 1;
        std::fprintf(stderr, "MELDA or TARVO Duvo: Unknown metadata version %08x\n", static_cast<unsigned>(value));
        return 0;
    }
    if (forcedMetadataVersion < 0) {
        if (found == staticKeyMap.end()) return 1;
        const int32_t value = leadingInteger(found->second);
        if (value >= 1 && value <= 3) return value;
        std::fprintf(stderr, "Unknown metadata version %s\n", found->second.c_str());
        return 0;
    }
    if (forcedMetadataVersion >= 1 && forcedMetadataVersion <= 3) return forcedMetadataVersion;
    std::fprintf(stderr, "Invalid forced metadata version %d\n", forcedMetadataVersion);
    return 0;
}

// A generation other than "SUP" or "SUP62" leaves the current lens key names as they were.
void QuicktimeUtil::selectLensKeySet(const std::string& generation) {
    const bool sup = generation == "SUP";
    if (!sup && generation != "SUP62") return;
    for (std::size_t slot = 0; slot < lensKeyNames.size(); ++slot)
        lensKeyNames[slot] = std::string("com.kelm.camera") + (sup ? kLensKeySets[slot].sup : kLensKeySets[slot].sup62);
}

bool QuicktimeUtil::readStartTimecodeSample(uint32_t& frame, bool& dropFrameOut) {
    connectParserLog();
    uint32_t offset = 0;
    if (!parser.findTimecodeOffset(offset, dropFrameOut)) return false;
    // The seek below moves the accessor, so the next frame read must not take its position as
    // known.
    positionKnown = false;
    if (!seekAccessor(*accessor, offset)) {
        log(4, "Cannot seek to pos: " + std::to_string(offset) + "\n");
        return false;
    }
    uint8_t bytes[4];
    if (!readAccessor(*accessor, bytes, sizeof bytes)) return false;
    // The sample holds the start as a big-endian frame count.
    frame = readBeU32(bytes);
    return true;
}

void QuicktimeUtil::failTimecodes() {
    log(4, "Failed to retrieve start timecode from moov atom.\n");
    log(4, "Failed to compute timecode vector, accordingly.\n");
}

// The frame count is reduced modulo one day before it is split. At rate 60 it is doubled first,
// wrapping at 32 bits.
bool QuicktimeUtil::framesToTimecode(int32_t rate, uint32_t frames, int32_t& hours, int32_t& tensOfMinutes,
                                     int32_t& unitsOfMinutes, int32_t& seconds, int32_t& frameOut,
                                     bool drop) const {
    if (rate <= 0 || uint32_t(rate) > quicktime_limits::kMaxTimecodeRate) return false;
    const int64_t r = rate;
    uint64_t count = frames;
    if (rate == 60) count = uint32_t(2u * frames);
    count %= uint64_t(r * 86400);
    const int64_t f = static_cast<int64_t>(count);
    if (!drop) {
        // Example without drop frame: rate 25 and 90061 frames give 1 hour and a remainder of 61,
        // so 0 tens, 0 units, 2 seconds and frame 11.
        hours = static_cast<int32_t>(f / (r * 3600));
        int64_t rest = f % (r * 3600);
        tensOfMinutes = static_cast<int32_t>(rest / (r * 600));
        unitsOfMinutes = static_cast<int32_t>((rest % (r * 600)) / (r * 60));
        rest %= r * 60;
        seconds = static_cast<int32_t>(rest / r);
        frameOut = static_cast<int32_t>(rest % r);
        return true;
    }
    // Drop-frame split with 108 dropped numbers per hour, 2 per minute except every tenth minute.
    // At rate 30 and 1800 frames: h = 0, m = (1800 + 2) / 1800 = 1, dropped = 1, s = 0 and frame
    // 2, which is 00:01:00;02.
    const int64_t perHour = r * 3600 - 108;
    const int64_t h = (f / perHour) % 24;
    const int64_t g = f - perHour * h;
    const int64_t m = (g + 2 * (g / (r * 60) - g / (r * 600))) / (r * 60);
    const int64_t dropped = 54 * h + m - m / 10;
    const int64_t s = (f + 2 * dropped - (60 * h + m) * 60 * r) / r;
    hours = static_cast<int32_t>(h);
    tensOfMinutes = static_cast<int32_t>(m / 10);
    unitsOfMinutes = static_cast<int32_t>(m % 10);
    seconds = static_cast<int32_t>(s);
    frameOut = static_cast<int32_t>(f + 2 * dropped - ((60 * h + m) * 60 + s) * r);
    return true;
}

// Appends `count` texts to `out` without clearing it, starting at the given split and stepping one
// frame at a time; `rate` is passed on to Timecode unchanged, and callers here give it in
// thousandths.
void QuicktimeUtil::generateTimecodeTexts(std::vector<std::string>& out, int32_t& rate, int32_t& hours,
                                          int32_t& minutes, int32_t& seconds, int32_t& frames, uint32_t& count,
                                          bool& drop) const {
    Timecode timecode(rate, drop, hours, minutes, seconds, frames);
    out.reserve(out.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        out.push_back(timecode.toString(drop));
        timecode.addFrames(1);
    }
}

// The texts are built on the first call after computeTimecodes, and the flag is cleared before the
// build so later calls only return a copy; the mutable members let this run in a const method.
std::vector<std::string> QuicktimeUtil::getZeroBasedTimecodeTexts() const {
    if (zeroBasedPending) {
        zeroBasedPending = false;
        int32_t rate = zeroBasedRate;
        int32_t zero[4] = {0, 0, 0, 0};
        uint32_t count = zeroBasedCount;
        bool drop = zeroBasedDrop;
        generateTimecodeTexts(zeroBasedTimecodeTexts, rate, zero[0], zero[1], zero[2], zero[3], count, drop);
    }
    return zeroBasedTimecodeTexts;
}

void QuicktimeUtil::computeTimecodes(uint32_t frameCount) {
    uint32_t start = 0;
    bool drop = false;
    const bool found = readStartTimecodeSample(start, drop);
    // The drop flag is recorded even when the start sample cannot be found.
    dropFrame = drop;
    if (!found) return failTimecodes();

    // The rate: the project rate key, a whole number text, in thousandths of a frame per
    // second. Without a usable one the computation ends as without a start timecode.
    const auto fps = staticKeyMap.find(kProjectFpsKey);
    if (fps == staticKeyMap.end() || frameCount > quicktime_limits::kMaxFrames) return failTimecodes();
    std::istringstream in(fps->second);
    in.imbue(std::locale::classic());
    float value = 0;
    in >> std::noskipws >> value;
    if (fps->second.empty() || in.fail() || !in.eof()) return failTimecodes();
    // Rounds to the nearest whole rate: "23976" gives 23.976 + 0.5, which truncates to 24.
    const float scaled = value / 1000.0f + 0.5f;
    if (!std::isfinite(scaled) || scaled < 1.0f || scaled >= float(quicktime_limits::kMaxTimecodeRate) + 1.0f)
        return failTimecodes();
    int32_t rate = static_cast<int32_t>(scaled);

    uint8_t fields[2] = {0, 0};
    if (!readFieldInfo(fields)) {
        log(4, "Failed to differentiate interlaced from progressive.\n");
    } else if (fields[0] == 2) {
        std::printf("INTERLACED\n");
        // With two fields per frame the key's rate is halved, so 50 becomes 25; if the field info
        // cannot be read, the rate is kept as it is.
        rate /= 2;
    }

    int32_t hours = 0, tens = 0, units = 0, seconds = 0, frame = 0;
    if (!framesToTimecode(rate, start, hours, tens, units, seconds, frame, drop)) return failTimecodes();
    int32_t rateMilli = rate * 1000;
    int32_t minutes = tens * 10 + units;
    try {
        const Timecode startTimecode(rateMilli, drop, hours, minutes, seconds, frame);
        std::ostringstream line;
        line << std::left << std::setw(10) << "StartTC " << startTimecode.toString(drop) << " (" << start << ")\n";
        log(1, line.str());
        // Each frame's text is made when asked for (generatedTimecode), from the start: a clip
        // of millions of frames holds no text per frame. A count the timecode cannot reach ends
        // the computation as the text of its last frame would have.
        if (frameCount != 0) Timecode(startTimecode).addFrames(static_cast<int>(frameCount - 1));

        timecodeStart = startTimecode;
        timecodeDrop = drop;
        timecodeCount = frameCount;
        // The zero-based texts are dropped and only their parameters kept, so the next
        // getZeroBasedTimecodeTexts call rebuilds them with this rate, drop flag and count.
        zeroBasedTimecodeTexts.clear();
        zeroBasedPending = true;
        zeroBasedRate = rateMilli;
        zeroBasedDrop = drop;
        zeroBasedCount = frameCount;
    } catch (const std::invalid_argument&) {
        // A split that no timecode can hold ends the computation like a missing start.
        return failTimecodes();
    }
    // The count is also the one-based number of the last frame, so this logs that frame's
    // generated text as the end timecode.
    if (timecodeCount != 0) {
        std::ostringstream line;
        line << std::left << std::setw(10) << "EndTC " << generatedTimecode(timecodeCount) << "\n";
        log(1, line.str());
    }
}

// Empty until computeTimecodes succeeds; otherwise each text is generated from the start timecode
// on every call, one per frame from 1 to the count.
std::vector<std::string> QuicktimeUtil::getTimecodeTexts() const {
    std::vector<std::string> texts;
    texts.reserve(timecodeStart ? timecodeCount : 0);
    for (uint32_t n = 1; timecodeStart && n <= timecodeCount; ++n) texts.push_back(generatedTimecode(n));
    return texts;
}
