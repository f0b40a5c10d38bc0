/*
 * Builds a clip's look outputs from frame headers and the look LUT block. recordXmlLook and
 * recordLookChange run once per frame and collect one record per new look, skipping looks already
 * seen. writeXmlLooks then writes the XML looks from the header's CDL, printer lights and tone
 * map. exportLookChanges reopens each recorded frame, loads its header CDL and look LUT block into
 * a fresh camera image core, and sets mLookTargetColorSpace. It then calls writeLookFile,
 * writeAscCdl and exportLut in that order. exportMxfLook does the same from a frame already in
 * memory, and every writer counts its bytes as clip output and its failures in mOutputFailures.
 */
#include "extraction/metadata_extractor.h"

#include "colorscience/cic_signal.h"
#include "colorscience/color_spaces.h"
#include "colorscience/look_limits.h"
#include "colorscience/lut3d.h"
#include "colorscience/lut_func.h"
#include "colorscience/no_cam_image_core.h"
#include "extraction/camera_family.h"
#include "extraction/look_block.h"
#include "extraction/text_output.h"
#include "foundation/file_handle.h"
#include "lut/kl_lut.h"
#include "lut/lut_color_space_table.h"
#include "lut/lut_exporter.h"
#include "lut/lut_formats.h"
#include "lut/tarvo_look_file.h"
#include "platform/byte_order.h"
#include "platform/system_error.h"
#include "rawheader/dpx_readers.h"
#include "rawheader/header_readers.h"
#include "rawheader/image_content.h"
#include "rawheader/section_common.h"

#include <boost/thread/interruption.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <locale>
#include <sstream>
#include <vector>

namespace {

using look_block::kDesignKeySize;
using look_block::kVideoParamKey;
using look_block::readAt;
using look_block::zeroEndedText;

// Key under which the whole look LUT block is handed to the core through setMetaDataAtom.
constexpr const char* kRawLutKey = "com.kelm.kelmraw.lut3d";
// Two 12-bit values packed in three bytes: 4096 values take 4096 * 3 / 2 = 6144 bytes.
constexpr std::size_t kToneMapBytes = 6144;   // 4096 12-bit values
constexpr int kToneMapEntries = 4096;

// The look LUT block ("KRFLUT3D") as far as the look export reads it.
constexpr std::size_t kBlockHeadSize = 192;
// Positions inside the block head; every field read here ends before kBlockHeadSize (the last one,
// at 176, ends at 180), and both readers check that a block holds at least that head before
// reading.
constexpr std::size_t kBlockLutNameOffset = 36, kBlockColorSpaceOffset = 100, kBlockTextWidth = 64;
// The data and design positions and sizes are little-endian u32 fields read through blockFieldSet
// and loadLE32.
constexpr std::size_t kBlockLutDataOffset = 164, kBlockLutDataSize = 168;
constexpr std::size_t kBlockDesignOffset = 172, kBlockDesignSize = 176;
// Little-endian u32 size of the whole atom; exportMxfLook only ever enlarges it.
constexpr std::size_t kBlockAtomSize = 16;
// No terminating zero: sizeof gives exactly the 8 bytes compared with memcmp.
constexpr char kBlockMagic[8] = {'K', 'R', 'F', 'L', 'U', 'T', '3', 'D'};

// The ASC CDL parameters of the core with their header fields and neutral values.
struct CdlParameter {
    // Parameter number passed to getParameter and setParameter.
    int32_t id;
    // Position of the header's f32 value for this parameter.
    std::size_t headerOffset;
    // Value written by writeAscCdl when the core cannot give one.
    double neutral;
};
// The order is relied on by writeAscCdl: indices 0-2 are slope, 3-5 offset, 6-8 power and 9
// saturation.
constexpr CdlParameter kCdlParameters[] = {
    {3011, kCdlSlopeOffset, 1.0},      {3012, kCdlSlopeOffset + 4, 1.0},  {3013, kCdlSlopeOffset + 8, 1.0},
    {3001, kCdlOffsetOffset, 0.0},     {3002, kCdlOffsetOffset + 4, 0.0}, {3003, kCdlOffsetOffset + 8, 0.0},
    {3021, kCdlPowerOffset, 1.0},      {3022, kCdlPowerOffset + 4, 1.0},  {3023, kCdlPowerOffset + 8, 1.0},
    {3040, kCdlSaturationOffset, 1.0},
};

// The look name of a header, or "" when it is unset, empty or "None".
std::string headerLookName(const KelmrawHeader& header) {
    const uint8_t* bytes = header.raw(kLookNameOffset, kLookNameLength).data();
    // An unset name field gives "" before any text is taken from it.
    if (!isSetText(bytes, kLookNameLength)) return {};
    std::string name = zeroEndedText(bytes, kLookNameLength);
    return name == "None" ? std::string() : name;
}

// The look name as one safe file-name component: no separators, drive colons or control
// characters, and never "." or "..".
std::string safeLookComponent(std::string out) {
    // Each separator, colon, C0 control and DEL becomes '_' in place, so the name stays one
    // component of the same length.
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) c = '_';
    }
    // A name made only of dots, such as "..", becomes "__"; an empty name stays empty.
    if (!out.empty() && out.find_first_not_of('.') == std::string::npos) out.assign(out.size(), '_');
    return out;
}

// The look name without a trailing ".klk", as one safe file-name component (the look file,
// ASC CDL and LUT names).
std::string lookFileComponent(const std::string& lookName) {
    std::string_view name = lookName;
    // The match is case-sensitive: "Day.klk" becomes "Day", while "Day.KLK" keeps its suffix.
    if (name.ends_with(".klk")) name.remove_suffix(4);
    return safeLookComponent(std::string(name));
}

// A header text as XML character data: valid UTF-8 sequences stay, control characters and
// bytes that are no UTF-8 become '?'.
std::string xmlCharacters(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Sequence length from the lead byte: below 0x80 gives 1, 0xC2-0xDF gives 2, 0xE0-0xEF
        // gives 3 and 0xF0-0xF4 gives 4; continuation bytes, 0xC0, 0xC1 and 0xF5 or higher give 0.
        std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 && lead >= 0xC2 ? 2
                                               : (lead & 0xF0) == 0xE0               ? 3
                                               : (lead & 0xF8) == 0xF0 && lead <= 0xF4 ? 4
                                                                                       : 0;
        // Each following byte must exist and have the form 10xxxxxx. A sequence cut short at the
        // end, such as a lone trailing 0xC3, gets length 0, so only its lead becomes '?' and the
        // next byte is judged on its own.
        for (std::size_t k = 1; k < length; ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 0;
        // Tab is the only control character kept; CR and LF become '?' as well, so the text stays
        // on one line.
        if (length == 0 || (lead < 0x20 && lead != '\t') || lead == 0x7F) {
            out += '?';
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

// A text inside an XML comment: "--" cannot stand there, so every second '-' of a pair
// gets a blank before it.
std::string commentText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : xmlCharacters(text)) {
        // Every '-' that follows a '-' gets a blank first: "---" becomes "- - -".
        if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
        out += c;
    }
    return out;
}

// A text inside an XML element.
std::string elementText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Only &, < and > are escaped; quotes are left alone because the text is never used inside an
    // attribute.
    for (char c : xmlCharacters(text)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// A double as a classic-locale stream writes it by default (six significant digits).
std::string cdlNumber(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // The classic locale keeps '.' as the decimal point whatever the global locale is; 1.0 gives
    // "1" and 0.123456789 gives "0.123457".
    out << value;
    return out.str();
}

// The caller must hold at least offset + 4 bytes; the little-endian u32 there counts as set when
// isSetU32 accepts it.
bool blockFieldSet(const std::vector<uint8_t>& block, std::size_t offset) {
    return isSetU32(platform::loadLE32(block.data() + offset));
}

}  // namespace

// The format name is one file-name component too: a name with a '/' ("Academy/ASC Common LUT
// Format") would otherwise point into a folder that does not exist.
std::string lutExportFileName(const std::string& base, const std::string& name, const std::string& formatName,
                              uint32_t meshPoints, const std::string& colorSpaceName, bool withCdl,
                              const std::string& extension) {
    // Example: base "clip", name "Day", format "Academy/ASC Common LUT Format", 33 points,
    // "Rec709", with CDL and extension "clf" give "clip_Day_Academy_ASC Common LUT
    // Format-33-Rec709-true.clf".
    return base + "_" + name + "_" + safeLookComponent(formatName) + "-" + std::to_string(meshPoints) + "-" +
           colorSpaceName + "-" + (withCdl ? "true" : "false") + "." + extension;
}

// Unpacks 12-bit pairs into space-separated decimal text for KLlut::readFromString. Bytes 0x12
// 0x34 0x56 give 0x123 and 0x456, written "291 1110 ". One or two bytes left over at the end are
// ignored, and the reserve allows about ten characters per three bytes.
std::string& MetaDataExtractor::formatLutTriplets12(std::string& out, const uint8_t* data, uint32_t length) const {
    out.clear();
    out.reserve(length / 3 * 10);
    for (uint32_t i = 0; i + 2 < length; i += 3) {
        const uint32_t a = data[i], b = data[i + 1], c = data[i + 2];
        out += std::to_string((a << 4) | (b >> 4));
        out += ' ';
        out += std::to_string(((b & 0x0Fu) << 8) | c);
        out += ' ';
    }
    return out;
}

void MetaDataExtractor::recordXmlLook(const int32_t& frameIndex, const FrameMetadata& frame,
                                      std::vector<XmlLookRecord>& records) {
    const KelmrawHeader& header = frame.header();
    // A version of 5 or more, which includes an unset all-ones field, gives no XML look; such
    // frames use the look LUT block path instead.
    if (header.u32(kColorProcessingVersionOffset) >= 5) return;
    const std::string name = headerLookName(header);
    if (name.empty()) return;

    // The tone map is used only when the look is on, the size field is set and a full 6144-byte
    // table is attached.
    const bool toneMap = frame.lookState() && isSetU32(header.u32(kLookLutSizeOffset)) &&
                         frame.lutData() != nullptr && frame.attachedSize() >= kToneMapBytes;
    // Frames that repeat the last look's fields and table give its XML again: nothing new.
    std::string inputs = name;
    // The name can hold no zero byte, since zeroEndedText stops there, so this separator keeps
    // name and field bytes from running together.
    inputs.push_back('\0');
    // Raw header bytes from the saturation field up to the end of the three printer light values,
    // compared byte for byte.
    const auto fields = header.raw(kCdlSaturationOffset, kPrinterLightsOffset + 12 - kCdlSaturationOffset);
    inputs.append(reinterpret_cast<const char*>(fields.data()), fields.size());
    // A flag byte, so that a frame without a table differs from one with a table.
    inputs.push_back(toneMap ? '\1' : '\0');
    if (toneMap) inputs.append(reinterpret_cast<const char*>(frame.lutData()), kToneMapBytes);
    // Only the previous frame's inputs are compared; a look that returns after another one passes
    // here and is caught by the XML check below.
    if (inputs == mLastXmlLookInputs) return;
    mLastXmlLookInputs = std::move(inputs);

    TarvoLookFile look;
    if (toneMap) {
        std::string text;
        formatLutTriplets12(text, frame.lutData(), static_cast<uint32_t>(kToneMapBytes));
        KLlut<unsigned short> table(1, kToneMapEntries);
        // A table that fails to parse leaves the look without a tone map and does not stop the
        // look.
        if (!table.readFromString(text, false, false).isError) look.setToneMapLut(table);
    }
    auto f = [&header](std::size_t offset) { return static_cast<double>(header.f32(offset)); };
    look.setPrinterLights(f(kPrinterLightsOffset), f(kPrinterLightsOffset + 4), f(kPrinterLightsOffset + 8));
    look.setSlope(f(kCdlSlopeOffset), f(kCdlSlopeOffset + 4), f(kCdlSlopeOffset + 8));
    look.setOffset(f(kCdlOffsetOffset), f(kCdlOffsetOffset + 4), f(kCdlOffsetOffset + 8));
    look.setPower(f(kCdlPowerOffset), f(kCdlPowerOffset + 4), f(kCdlPowerOffset + 8));
    look.setSaturation(f(kCdlSaturationOffset));

    XmlLookRecord record{frameIndex, name, look.getXML()};
    // Looks are kept by their XML text; the same XML under another name is recorded again, while
    // the same XML under the same name is dropped.
    const auto same = mXmlLooks.equal_range(record.xml);
    for (auto it = same.first; it != same.second; ++it)
        if (it->second.lookName == name) return;
    // The file writeXmlLooks makes of it, counted now: the sequence's frames are where a clip
    // of many looks is stopped. Its four head lines hold about 120 bytes besides the name and
    // the index; every line end of the XML becomes CR LF.
    countClipOutput(128 + record.lookName.size() + record.xml.size() +
                    static_cast<uint64_t>(std::count(record.xml.begin(), record.xml.end(), '\n')));
    mXmlLooks.emplace(record.xml, record);
    records.push_back(std::move(record));
}

void MetaDataExtractor::recordLookChange(const int32_t& frameIndex, const FrameMetadata& frame,
                                         std::map<int32_t, LookChangeRecord>& changes,
                                         const std::string& framePath) {
    const KelmrawHeader& header = frame.header();
    // Only frames of the Tarvo camera family give look changes.
    if (!isTarvoFamilyCamera(header)) return;
    std::string name = headerLookName(header);
    // mLookChanges lasts across calls, so each look name is recorded once, at the first frame
    // where it appears.
    if (name.empty() || mLookChanges.count(name) != 0) return;
    const uint32_t version = header.u32(kColorProcessingVersionOffset);
    // Unsigned: an unset version (all ones) counts as 5 or more, as for the XML looks and the
    // frame's own "Custom 3D LUT" entry.
    const bool hasLookLut = isSetU32(header.u32(kLookLutOffsetOffset)) && isSetU32(header.u32(kLookLutSizeOffset)) &&
                            version >= 5;
    // The name is marked as seen before it is moved into the record.
    mLookChanges.insert(name);
    // changes is keyed by frame index, and emplace keeps an existing entry for the same index.
    changes.emplace(frameIndex, LookChangeRecord{framePath, std::move(name), hasLookLut});
}

void MetaDataExtractor::writeXmlLooks(const std::string& base, const std::vector<XmlLookRecord>& records) {
    for (const XmlLookRecord& record : records) {
        CrLfTextFile file;
        // The XML look keeps its whole name, ".klk" included.
        if (openClipOutput(file, base + "_" + safeLookComponent(record.lookName) + ".xml")) {
            file.writeLine("<!-- Look file created by ferrule -->");
            // commentText breaks up any "--", which may not stand inside an XML comment.
            file.writeLine("<!-- Original Look file name : " + commentText(record.lookName) + " -->");
            file.writeLine("<!-- Appears at frame index  : " + std::to_string(record.frameIndex) +
                           " (check csv file) -->");
            file.writeLine("");
            // The XML text ends with its own line feed and is written as one more line, so
            // the file ends with an empty line.
            file.writeLines(record.xml);
        }
        // Counted when the look was recorded (recordXmlLook).
        if (!file.close()) {
            // The failure is counted and logged, and the next record is still written.
            ++mOutputFailures;
            log(4, file.failureMessage());
            continue;
        }
        log(2, "Finished (xml): " + file.path() + "\n");
        checkClipOutputs();
    }
}

void MetaDataExtractor::writeLookFile(const std::string& base, const std::string& lookName,
                                      CameraImageCore::NoCamImageCore* core) {
    // An interrupted run writes no further look output (the look, CDL and LUT of a clip come
    // after its table, and a LUT takes seconds at 65 mesh points).
    boost::this_thread::interruption_point();
    if (core == nullptr) return;
    uint32_t size = 0;
    // Asks for the size first, then fills a buffer of exactly that size.
    int32_t code = core->getLookFileSize(false, size);
    std::vector<uint8_t> buffer;
    // A reported size of zero counts as an error, so an empty .klk is never written.
    if (code == 0 && size == 0) code = CameraImageCore::kCicUnknownError;
    if (code == 0) {
        buffer.resize(size);
        code = core->getLookFile(buffer.data(), false);
    }
    if (code != 0) {
        ++mOutputFailures;
        log(4, "While exporting look from camera image core: " + std::to_string(code) + ".\n");
        return;
    }
    CrLfTextFile file;
    // Written as raw bytes rather than lines. lookFileComponent drops the ".klk" and it is added
    // again here, so "Day.klk" gives base_Day.klk.
    if (openClipOutput(file, base + "_" + lookFileComponent(lookName) + ".klk"))
        file.write(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
    const bool closed = file.close();
    // The bytes are counted even when closing fails.
    countClipFile(file);
    if (!closed) {
        ++mOutputFailures;
        log(4, "KLF2 - Error while saving Look File: " + file.path() + " (" +
                   platform::systemErrorText(file.error()) + ").\n");
        return;
    }
    log(2, "KLF2 - Finished Look File: " + file.path() + "\n");
}

void MetaDataExtractor::writeAscCdl(const std::string& base, const std::string& lookName,
                                    CameraImageCore::NoCamImageCore* core) {
    boost::this_thread::interruption_point();
    if (core == nullptr) return;
    CrLfTextFile file;
    // The file is opened before the core is asked, so a file that cannot be opened costs no
    // parameter reads.
    if (!openClipOutput(file, base + "_" + lookFileComponent(lookName) + ".asc.cdl")) {
        ++mOutputFailures;
        log(4, file.failureMessage());
        return;
    }
    std::array<std::string, std::size(kCdlParameters)> values;
    // The codes are summed, and a nonzero sum logs one error for all ten reads.
    int32_t codes = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Preset to the neutral value in case getParameter leaves it untouched.
        double value = kCdlParameters[i].neutral;
        const int32_t code = core->getParameter(kCdlParameters[i].id, value);
        codes += code;
        // A value that cannot be read is written neutral.
        values[i] = cdlNumber(code == 0 ? value : kCdlParameters[i].neutral);
    }
    if (codes != 0) log(4, "ERROR. While retrieving asc cdl from camera image core. \n");

    file.writeLine("<!-- ASC CDL Parameters written by ferrule --> ");
    file.writeLine("<ColorDecisionList xmlns=\"urn:ASC:CDL:v1.01\">");
    // The look's whole name, ".klk" included, escaped for element text.
    file.writeLine("\t<InputDescription>Corresponding to Look File " + elementText(lookName) + " </InputDescription>");
    file.writeLine("\t<ColorDecision>");
    file.writeLine("\t\t<ColorCorrection>");
    file.writeLine("\t\t\t<SOPNode>");
    file.writeLine("\t\t\t\t<Description>ASC CDL Parameters to be applied to LogQ data</Description>");
    file.writeLine("\t\t\t\t<Slope> " + values[0] + " " + values[1] + " " + values[2] + " </Slope>");
    file.writeLine("\t\t\t\t<Offset> " + values[3] + " " + values[4] + " " + values[5] + " </Offset>");
    file.writeLine("\t\t\t\t<Power> " + values[6] + " " + values[7] + " " + values[8] + " </Power>");
    file.writeLine("\t\t\t</SOPNode>");
    file.writeLine("\t\t\t<SatNode>");
    file.writeLine("\t\t\t\t<Saturation> " + values[9] + " </Saturation>");
    file.writeLine("\t\t\t</SatNode>");
    file.writeLine("\t\t</ColorCorrection>");
    file.writeLine("\t</ColorDecision>");
    file.writeLine("</ColorDecisionList>");
    const bool closed = file.close();
    countClipFile(file);
    if (!closed) {
        ++mOutputFailures;
        log(4, file.failureMessage());
        return;
    }
    log(2, "KLF2 - Finished ASC CDL file: " + file.path() + "\n");
}

void MetaDataExtractor::exportLut(const std::string& base, const std::string& lookName,
                                  CameraImageCore::NoCamImageCore* core) {
    boost::this_thread::interruption_point();
    if (core == nullptr) return;
    const auto print = [this](const std::string& text) {
        countClipOutput(text.size());
        std::cout << text;
    };
    // Lines printed to stdout count as clip output too.
    print("mFormatName is " + mFormatName + "\n");
    std::string extension;
    // When no extension is found it stays empty, and the file name below then ends in ".".
    if (getLutExtensionFromFormatName(mFormatName, extension).isError)
        print("cannot find extension corresponding to format name `" + mFormatName + "'\n");
    const int32_t n = mMeshPoints;
    int32_t id = mColorSpaceId;
    const bool withCdl = mWithCdl;
    // Without a given colour space, the target name is taken from mLookTargetColorSpace, so the
    // caller must set it before this call.
    if (!mColorSpaceGiven) {
        log(2, "KLF2 - LUT Export: Apply Look Target Color Space from Clip\n");
        id = lutColorSpaceIdOrDefault(mLookTargetColorSpace);
    }
    std::string presentation;
    if (getLutPresentationNameFromFormatName(mFormatName, presentation).isError)
        print("cannot find presentation name corresponding to format name `" + mFormatName + "'\n");
    const std::string colorSpaceName = lutColorSpaceName(id);
    log(2, "KLF2 - LUT Export Format: " + presentation + "|" + mFormatName + "|" + extension + "|" +
               std::to_string(n) + "|" + colorSpaceName + "|" + (withCdl ? "true" : "false") + "\n");
    const std::string outName = lutExportFileName(base, lookFileComponent(lookName), mFormatName,
                                                  static_cast<uint32_t>(n), colorSpaceName, withCdl, extension);

    auto coreError = [this](int32_t code) {
        ++mOutputFailures;
        log(4, "Error exporting 3d LUT. Camera Image Core error code: " + std::to_string(code) + ".\n");
    };
    // The core refuses other counts; nothing is allocated for them.
    if (n < static_cast<int32_t>(CameraImageCore::look_limits::kMinMeshPoints) ||
        n > static_cast<int32_t>(CameraImageCore::look_limits::kMaxMeshPoints)) {
        coreError(CameraImageCore::kCicIllegalValue);
        return;
    }
    // Three doubles per mesh point, so 3 * n^3 values: n = 33 gives 107811 and n = 65 gives
    // 823875.
    const std::size_t values = 3 * static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    std::vector<double> table(values);
    const int32_t node = withCdl ? 14 : 10;
    CameraImageCore::DisplayColorSpace* target = core->getTargetColorSpace();
    CameraImageCore::DisplayColorSpace* chosen = core->getColorSpace(id);
    // An id the core does not know falls back to the target, and the table is then exported as it
    // comes from the core.
    if (chosen == nullptr) chosen = target;
    if (target == chosen) {
        // When no conversion is needed, the core samples the look straight into the double table.
        if (const int32_t code = core->get3dLut(node, n, table.data(), false); code != 0) return coreError(code);
    } else {
        // With a conversion, the look is taken as 16-bit samples scaled to 65535 and rebuilt as a
        // LUT that the chain below can sample.
        std::vector<uint16_t> samples(values);
        if (const int32_t code = core->get3dLutInt(node, n, samples.data(), false, 65535); code != 0)
            return coreError(code);
        // The look in the target space, decoded with the target's curve, converted to the
        // chosen primaries and encoded again with the target's curve.
        try {
            CameraImageCore::Lut3D lut(false);
            lut.setTable(n, samples.data(), false, 65535);
            CameraImageCore::LutFunc* decode = target->transferFunction(false);
            CameraImageCore::LutFunc* encode = target->inverseTransferFunction(0, false);
            CameraImageCore::LutAdapter toLinear;
            toLinear.setFunctions(decode, decode, decode);
            CameraImageCore::Matrix3 matrix;
            target->conversionMatrix(*chosen, matrix);
            CameraImageCore::MatrixLut primaries(matrix);
            CameraImageCore::LutAdapter toDisplay;
            toDisplay.setFunctions(encode, encode, encode);
            CameraImageCore::LutComposite3DSmall chain;
            // Pushed in the order of the steps described above: look table, decoding, primaries
            // matrix, then encoding.
            chain.push(&lut);
            chain.push(&toLinear);
            chain.push(&primaries);
            chain.push(&toDisplay);
            chain.sample(n, table.data(), false);
        } catch (const CameraImageCore::CicSignal& signal) {
            return coreError(signal.code);
        }
    }
    // Between sampling the look and baking the file.
    boost::this_thread::interruption_point();
    LutExporter exporter(table.data(), static_cast<uint64_t>(n), outName, mFormatName);
    // The exporter can ask for other names through copyFileName, each one numbered by a copy
    // count.
    exporter.setAlternateNames([&outName](uint64_t copy) { return copyFileName(outName, copy); });
    const ErrorValue error = exporter.exportLut();
    if (error.isError) {
        ++mOutputFailures;
        log(4, "LUT export failed: " + error.message + "\n");
        return;
    }
    // The baker writes the file itself: it counts as a whole.
    outputCreated(exporter.outputFile());
    // Counted by the size of the written file on disk.
    countClipOutput(clipFileBytes(exporter.outputPath()));
    log(2, "LUT export succeeded: wrote " + exporter.outputPath() + "\n");
    checkClipOutputs();
}

void MetaDataExtractor::setHeaderCdl(CameraImageCore::NoCamImageCore& core, const KelmrawHeader& header) {
    for (const CdlParameter& parameter : kCdlParameters) {
        // The header's f32 value, widened to double.
        const double value = header.f32(parameter.headerOffset);
        // NaN and infinity are never passed to the core; they are reported like a refusal, and the
        // core keeps its default.
        const int32_t code =
            std::isfinite(value) ? core.setParameter(parameter.id, value) : CameraImageCore::kCicIllegalValue;
        if (code != 0)
            log(3, "KLF2 - ASC CDL value " + cdlNumber(value) + " of parameter " + std::to_string(parameter.id) +
                       " refused by the camera image core (code " + std::to_string(code) + "); its default is kept.\n");
    }
}

void MetaDataExtractor::exportLookChanges(const std::string& base, bool dpx,
                                          const std::map<int32_t, LookChangeRecord>& changes) {
    for (const auto& [frameIndex, record] : changes) {
        log(2, "\nKLF2 - Look in frame " + record.framePath + "\n");
        // Opened without waiting, as in the frame loop: a FIFO put in the frame's place reads
        // empty instead of stalling the run.
        const int descriptor = ::open(record.framePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) continue;
        // FileHandle owns the stream. When fdopen fails, no stream owns the descriptor, so it is
        // closed by hand.
        foundation::FileHandle file(::fdopen(descriptor, "rb"));
        if (!file) {
            ::close(descriptor);
            continue;
        }
        FrameMetadata frame;
        frame.reset();
        ErrorValue error;
        // A DPX read reports no error here. On a failed kelmraw read the error is logged and the
        // frame, reset just before, is still used.
        if (dpx) {
            bool found = false;
            RawConverterMetaData settings;
            std::string text;
            readMetadataFromDpxFile(frame, found, settings, text, file.get());
        } else {
            error = readMetadataFromFile(frame, file.get());
            if (error.isError) logFrameError(error.message, record.framePath);
        }
        const KelmrawHeader& header = frame.header();

        // Every look starts from a clean core: nothing of the previous look stays.
        CameraImageCore::NoCamImageCore core(1, 3);
        // The header's CDL goes in before the look LUT block is given to the core.
        setHeaderCdl(core, header);

        // The target colour space of the LUT export: the block's, when the core took it.
        std::string lookTarget = "--";
        std::vector<uint8_t> block;
        if (record.hasLookLut) {
            const uint32_t offset = header.u32(kLookLutOffsetOffset);
            const uint32_t size = header.u32(kLookLutSizeOffset);
            struct stat status {};
            const bool statted = ::fstat(::fileno(file.get()), &status) == 0;
            // A failed fstat gives size 0, so every block then fails the bounds check below.
            const uint64_t fileSize = statted ? static_cast<uint64_t>(status.st_size) : 0;
            std::string fault;
            // The sum is taken in 64 bits so it cannot wrap: an offset of 0xFFFFFF00 with a size
            // of 0x200 gives 0x100000100, which is beyond any file that small.
            if (size < kBlockHeadSize || size > CameraImageCore::look_limits::kMaxRawLutBlockSize)
                fault = "its size " + std::to_string(size) + " is not that of a look LUT block";
            else if (uint64_t{offset} + size > fileSize)
                fault = "it does not lie inside the file";
            if (fault.empty()) {
                block.resize(size);
                // readAt leaves the stream position as it was.
                if (!readAt(file.get(), offset, block.data(), size)) fault = "it cannot be read";
            }
            if (fault.empty()) {
                log(2, "KLF2 - Extracted KELMRAW LookLut block\n");
                if (std::memcmp(block.data(), kBlockMagic, sizeof kBlockMagic) != 0) fault = "it is no KRFLUT3D block";
            }
            if (fault.empty()) {
                log(2, "KLF2 - ColorSpace: " + zeroEndedText(block.data() + kBlockColorSpaceOffset, kBlockTextWidth) +
                           "\n");
                log(2, "KLF2 - Custom 3D LutFileName: " +
                           zeroEndedText(block.data() + kBlockLutNameOffset, kBlockTextWidth) + "\n");
                if (blockFieldSet(block, kBlockDesignOffset) && blockFieldSet(block, kBlockDesignSize)) {
                    log(2, "KLF2 - Lut Design Data is set\n");
                    const uint32_t designOffset = platform::loadLE32(block.data() + kBlockDesignOffset);
                    const uint32_t designSize = platform::loadLE32(block.data() + kBlockDesignSize);
                    // designOffset is checked first, so size - designOffset cannot wrap. With size
                    // 1000, offset 900 and size 200, 200 > 100 gives a fault.
                    if (designOffset > size || designSize > size - designOffset) {
                        fault = "its design data lies outside it";
                    } else {
                        const uint8_t* design = block.data() + designOffset;
                        // Keyed design data holds the video parameter block after its key.
                        const bool keyed = designSize >= kDesignKeySize &&
                                           zeroEndedText(design, kDesignKeySize) == kVideoParamKey;
                        // The u16 version sits 4 bytes into the video parameters, at 68 after a
                        // key or at 4 without one, and is read only when both its bytes lie in the
                        // design data.
                        const std::size_t versionAt = keyed ? kDesignKeySize + 4 : 4;
                        if (designSize >= versionAt + 2)
                            log(2, "KLF2 - Reading Lut Design Data, Version " +
                                       std::to_string(platform::loadLE16(design + versionAt)) + "\n");
                    }
                }
            }
            if (fault.empty()) {
                if (blockFieldSet(block, kBlockLutDataOffset) && blockFieldSet(block, kBlockLutDataSize))
                    log(2, "KLF2 - Lut Data is set\n");
                // The block is handed over even when its LUT data fields are unset.
                const int32_t code = core.setMetaDataAtom(kRawLutKey, block.data(), static_cast<uint32_t>(block.size()));
                if (code != 0) {
                    log(4, std::string("KLF2 - Setting cic KEY ") + kRawLutKey + " " + std::to_string(code) + ".\n");
                } else {
                    // The block's colour space becomes the LUT target only when the core accepted
                    // the block; otherwise it stays "--".
                    lookTarget = displayColorSpaceName(
                        zeroEndedText(block.data() + kBlockColorSpaceOffset, kBlockTextWidth));
                }
                if (core.hasLut3d()) log(2, "KLF2 - CIC has User 3D Lut\n");
            } else {
                log(4, "KLF2 - Look LUT block of " + record.framePath + " ignored: " + fault + ".\n");
            }
            // The block's memory is released before the look outputs, which can allocate large LUT
            // tables.
            block.clear();
            block.shrink_to_fit();
        }
        // Must be set before exportLut, which reads it when no colour space was given.
        mLookTargetColorSpace = lookTarget;
        writeLookFile(base, record.lookName, &core);
        writeAscCdl(base, record.lookName, &core);
        exportLut(base, record.lookName, &core);
    }
}

void MetaDataExtractor::exportMxfLook(const std::string& base, const KelmrawHeader& header, const uint8_t* frame,
                                      uint64_t frameSize) {
    // A fresh core for each call, as in exportLookChanges.
    CameraImageCore::NoCamImageCore core(1, 3);
    const uint32_t offset = header.u32(kLookLutOffsetOffset);
    const uint32_t size = header.u32(kLookLutSizeOffset);
    // The look LUT block must lie inside the assembled frame and hold the block's head.
    if (frame == nullptr || !isSetU32(offset) || !isSetU32(size) || size < kBlockHeadSize ||
        uint64_t{offset} + size > frameSize) {
        log(4, "KLF2 - No Look found\n");
        return;
    }
    // The copy keeps the zero bytes that follow the block in the frame: the video parameter
    // block written below may reach into them.
    const uint64_t copied = std::min<uint64_t>(uint64_t{size} + 8, frameSize - offset);
    std::vector<uint8_t> block(frame + offset, frame + offset + copied);
    // A wrong magic is only logged; the block is still handed to the core.
    if (std::memcmp(block.data(), kBlockMagic, sizeof kBlockMagic) != 0) log(4, "KLF2 - Invalid MAGIC number\n");
    log(2, "KLF2 - ColorSpace: " + zeroEndedText(block.data() + kBlockColorSpaceOffset, kBlockTextWidth) + "\n");
    log(2, "KLF2 - Custom 3D LutFileName: " + zeroEndedText(block.data() + kBlockLutNameOffset, kBlockTextWidth) +
               "\n");
    if (blockFieldSet(block, kBlockDesignOffset) && blockFieldSet(block, kBlockDesignSize)) {
        constexpr std::size_t kVideoParamBytes = 84;
        const uint64_t designOffset = platform::loadLE32(block.data() + kBlockDesignOffset);
        const uint64_t designSize = platform::loadLE32(block.data() + kBlockDesignSize);
        const uint64_t designEnd = designOffset + designSize;
        // The design data must hold more than the key and at least 84 bytes, end inside the block,
        // and leave room for the key plus 84 bytes inside the copy.
        if (designSize > kDesignKeySize && designSize >= kVideoParamBytes && designEnd <= size &&
            designOffset + kDesignKeySize + kVideoParamBytes <= block.size()) {
            std::array<uint8_t, kVideoParamBytes> video{};
            // The last 84 bytes of the design data go through a separate buffer, because source
            // and destination inside the block may overlap.
            std::memcpy(video.data(), block.data() + designEnd - kVideoParamBytes, kVideoParamBytes);
            // The first two u32 fields of the copy are set to 84 and 1.
            platform::storeLE32(video.data(), static_cast<uint32_t>(kVideoParamBytes));
            platform::storeLE32(video.data() + 4, 1);
            // Placed right after the 64-byte key.
            std::memcpy(block.data() + designOffset + kDesignKeySize, video.data(), kVideoParamBytes);
            // The design block and the atom now reach to the block's end: their sizes say so,
            // or the core would read the parameters short.
            const uint64_t written = designOffset + kDesignKeySize + kVideoParamBytes;
            // The design size becomes 64 + 84 = 148 bytes.
            platform::storeLE32(block.data() + kBlockDesignSize, static_cast<uint32_t>(written - designOffset));
            if (platform::loadLE32(block.data() + kBlockAtomSize) < written)
                platform::storeLE32(block.data() + kBlockAtomSize, static_cast<uint32_t>(written));
        } else if (designEnd > size) {
            log(4, "KLF2 - Lut Design Data lies outside the look block\n");
        }
    }
    const int32_t code = core.setMetaDataAtom(kRawLutKey, block.data(), static_cast<uint32_t>(block.size()));
    // A refused block is only logged; the CDL and the outputs below are still produced.
    if (code != 0) log(4, std::string("Setting CIC key ") + kRawLutKey + " " + std::to_string(code) + ".\n");
    setHeaderCdl(core, header);
    if (core.hasLut3d()) log(2, "KLF2 - CIC has User 3D Lut\n");
    // The raw header name is used as it stands; unlike headerLookName, it is neither checked for
    // being set nor cleared when it reads "None".
    const std::string lookName = zeroEndedText(header.raw(kLookNameOffset, kLookNameLength).data(), kLookNameLength);
    writeLookFile(base, lookName, &core);
    writeAscCdl(base, lookName, &core);
    exportLut(base, lookName, &core);
}
