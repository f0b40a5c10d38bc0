/*
 * Writes an XMP sidecar for selected frames of a clip and reports the run's CRC check results. For
 * each chosen frame, the raw header's target colour space is checked first. The header is then
 * converted into a metadata container and mapped to an XMP packet, which is written as a CR LF
 * text file named from the clip base and frame number. A failure at any step is logged at level 4
 * and ends the call without a sidecar; a failed write also counts in mOutputFailures.
 */
#include "extraction/metadata_extractor.h"

#include "extraction/text_output.h"
#include "platform/system_error.h"
#include "rawheader/header_to_container.h"
#include "rawheader/image_content.h"
#include "xmp/xmp_packet.h"

#include <exception>

namespace {

constexpr int32_t kMapperVersion = 1;
constexpr int32_t kBitsPerSample = 10;

// With digits 0 there is one name for the whole clip, "base.xmp". Otherwise the frame number is
// zero-padded to at least digits: base "clip", frame 7, digits 4 gives "clip_0007.xmp", and frame
// 12345 keeps all its digits, giving "clip_12345.xmp".
std::string sidecarName(const std::string& base, int32_t frameIndex, uint64_t digits) {
    if (digits == 0) return base + ".xmp";
    std::string number = std::to_string(frameIndex);
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    return base + "_" + number + ".xmp";
}

// A message that ends its line.
std::string line(std::string text) {
    // The newline is added only when missing, so converter texts that already end in one are not
    // doubled; an empty text becomes a lone newline.
    if (text.empty() || text.back() != '\n') text += '\n';
    return text;
}

}  // namespace

void MetaDataExtractor::writeXmpSidecar(const KelmrawHeader& header, int32_t frameIndex, int32_t first,
                                        int32_t end, const std::string& base, uint64_t digits) {
    // With mXmpFirstFrameOnly, only the frame equal to first gets a sidecar. Otherwise every frame
    // below end - mOverplus gets one: end 100 and mOverplus 2 cover frames up to 97.
    if (mXmpFirstFrameOnly ? frameIndex != first : !(frameIndex < end - mOverplus)) return;
    const std::string fileName = sidecarName(base, frameIndex, digits);

    unsigned colorSpace = 0;
    // Only the values 0 and 2 are accepted; any other value, 1 included, is logged and no sidecar
    // is written.
    switch (header.u32(kTargetColorSpaceOffset)) {
        case 0: colorSpace = kContainerColorSpaceRec709; break;
        case 2: colorSpace = kContainerColorSpaceWideGamut; break;
        default:
            log(4, "XMP:: Error: can't determine colorspace of recorded QuickTime file\n");
            return;
    }
    Kmc::KelmMetadataContainer container;
    Kmc::ErrorValue converted = kelmrawHeaderToContainer(container, header, colorSpace);
    if (converted.isError) {
        log(4, line("XMP: Error. Can\u2019t initialize container from :" + converted.text));
        return;
    }

    std::string packet;
    // Mapping errors can come back either as an ErrorValue or as a thrown standard exception, and
    // both paths end the call before any file is opened.
    try {
        Kmc::ErrorValue mapped = Kmc::containerToXmp(packet, container, kMapperVersion, kBitsPerSample);
        if (mapped.isError) {
            log(4, line("XMP: Error mapping metadata to XMP: " + mapped.text));
            return;
        }
    } catch (const std::exception& e) {
        // Toolkit failures and every other standard exception of the mapping.
        log(4, line(std::string("XMP Error: ") + e.what()));
        return;
    }
    // The packet as a text file: every line ends with CR LF, the last one too.
    CrLfTextFile file;
    // close() runs even when the open failed, and its result, not the open's, decides whether the
    // failure is counted below.
    if (openClipOutput(file, fileName)) file.writeLines(packet);
    const bool closed = file.close();
    // The frame's loop stops the clip where this passed its bound.
    countClipOutput(file.bytesWritten());
    if (!closed) {
        ++mOutputFailures;
        log(4, "XMP: Error: can't write " + file.path() + ": " + platform::systemErrorText(file.error()) + "\n");
    }
}

void MetaDataExtractor::reportCrcCheck(uint64_t total) {
    // With nothing verified and nothing mismatched, the frames carried no CRC. The notice is
    // logged once per extractor, and only when CRC checking is on.
    if (mCrcVerifiedCount == 0 && mCrcMismatchCount == 0) {
        if (mCrcCheck && !mCrcNoticeLogged) {
            log(3, "CRC Check: the frames carry no image data CRC, nothing to verify\n");
            mCrcNoticeLogged = true;
        }
        return;
    }
    // For example, 98 verified and 2 mismatched out of 100 give "Verified 98/100. Mismatch: 2",
    // followed by a level 4 line naming 2 frames.
    log(2, "Finished (CRC Check): Verified " + std::to_string(mCrcVerifiedCount) + "/" + std::to_string(total) +
               ". Mismatch: " + std::to_string(mCrcMismatchCount) + "\n");
    if (mCrcMismatchCount != 0) log(4, " Checksum Error in: " + std::to_string(mCrcMismatchCount) + " frames\n");
}
