/*
 * Reads a clip's metadata without parsing its MXF structure. An mxfscan byte search finds the
 * static XML document; its elements fill staticKeys, and its version key settles metadataVersion
 * and the lens key set. A second scan finds the per-frame items. Each is mapped into themes and a
 * header, stripped by the owner's selection sets and handed to a sink. With readStatic the
 * document is parsed before any frame is mapped, so every frame sees the settled version and lens
 * keys. mappedStatics is dropped here whenever the lens key set or the static keys may change, and
 * extractFrames only wraps the streamed form with a sink that fills two vectors.
 */
#include "mxf/mxf_util.h"

#include "foundation/text_utils.h"
#include "foundation/xml_text.h"

#include "mxf/mxf_scan.h"

#include <boost/thread/thread.hpp>
#include <tinyxml.h>

#include <algorithm>
#include <locale>
#include <optional>
#include <sstream>

namespace {

// Static key whose value parseStaticXml reads as an integer to choose the metadata version and
// with it the lens key set.
const std::string kVersionKey = "com.kelm.camera.DynamicMetadataVersion";

// Handed to every scan so that a boost thread interruption can end a long scan by throwing from
// inside it.
void interruptionPoint() { boost::this_thread::interruption_point(); }

// A sink that appends each frame's themes and header to the two vectors, which grow together,
// also when an allocation fails.
MxfUtil::FrameSink collectFrames(std::vector<MetaData>& frames, std::vector<KelmrawHeader>& headers) {
    // Captures both vectors by reference, so they must outlive every call of the sink, that is,
    // the whole extractFramesStreamed call.
    return [&frames, &headers](MxfUtil::FrameOut& frame) {
        headers.push_back(frame.header);
        try {
            // Moves the themes out of the reader's scratch; extractFramesStreamed empties them
            // with recycleThemes before the next frame is mapped.
            frames.push_back(std::move(frame.themes));
        } catch (...) {
            headers.pop_back();
            throw;
        }
    };
}

}  // namespace

uint32_t DynamicMetadataRecord::word(std::size_t offset) const {
    // Reads four bytes big-endian from the record; offset must leave four bytes inside the
    // 268-byte array, so 264 is the highest.
    return platform::loadBE32(bytes.data() + offset);
}

void DynamicMetadataRecord::setWord(std::size_t offset, uint32_t value) {
    platform::storeBE32(bytes.data() + offset, value);
}

// Starts with the SUP62 lens key set, matching the default metadataVersion of 2, until
// parseStaticXml settles both.
MxfUtil::MxfUtil(std::string path, MetaDataInterface* owner_)
    : clipPath(std::move(path)), owner(owner_), lensKeyNames(kLensKeysSup62) {}

MxfUtil::~MxfUtil() = default;

void MxfUtil::log(int32_t level, const std::string& text) const {
    if (owner != nullptr) owner->log(level, text);
}

bool MxfUtil::debug() const { return owner != nullptr && owner->isDebug(); }

void MxfUtil::selectLensKeySet(const std::string& name) {
    if (name == kLensKeyGenerationSup)
        lensKeyNames = kLensKeysSup;
    else if (name == kLensKeyGenerationSup62)
        lensKeyNames = kLensKeysSup62;
    // Dropped even when the name matched neither set, so the next mapped frame rebuilds the static
    // part from the current lens key names.
    mappedStatics.reset();
}

std::string MxfUtil::readStaticXmlMetadata() {
    auto clip = mxfscan::FileClipBytes::open(clipPath);
    // A clip that cannot be opened arrives as null: the overload then logs an empty level-1 text
    // and returns an empty document.
    return readStaticXmlMetadata(clip.get());
}

std::string MxfUtil::readStaticXmlMetadata(mxfscan::ClipBytes* clip) {
    std::string logText;
    std::string document;
    if (clip != nullptr) {
        auto found = mxfscan::findStaticXml(*clip, interruptionPoint);
        if (!found) {
            logText += "No static metadata found (XML).\n";
        } else {
            logText += "Static metadata (XML) at offset: " + std::to_string(found->keyOffset) + "\n";
            // When the length could not be read the offset is still logged, but the returned
            // document stays empty.
            if (found->lengthRead) {
                logText += "Content size: " + std::to_string(found->length) + "\n";
                document = std::move(found->document);
            }
        }
    }
    log(1, logText);
    return document;
}

int MxfUtil::parseStaticXml(const std::string& document) {
    // Cleared first because the static keys and the lens key set may change below.
    mappedStatics.reset();
    // Cleared so that getStaticXmlRefusal speaks only of this document.
    staticXmlRefusal.clear();
    if (!document.empty()) {
        TiXmlDocument xml;
        const foundation::XmlText text(document);
        // Why the document is refused and the row (from 1) where: as the other XML readers
        // word it after their own line.
        std::optional<std::string> reason;
        // The three checks run in order and the first failure wins: XmlText's own refusal (the
        // only one kept in staticXmlRefusal), then a parser error, then a parse that stopped short
        // of the end.
        int row = 0;
        if (!text.refusal().empty()) {
            reason = staticXmlRefusal = text.refusal();
            row = text.refusalRow();
        } else if (const char* stop = xml.Parse(text.c_str()); xml.Error()) {
            reason = xml.ErrorDesc();
            row = xml.ErrorRow();
        } else if (!text.parsedToEnd(stop)) {
            reason = "Parsing stopped before the end of the document";
            // The row counts the newlines before the stop point, for example two newlines before
            // it give row 3.
            row = 1 + static_cast<int>(std::count(text.c_str(), stop, '\n'));
        }
        if (reason) {
            log(4, "Could not parse the XML static meta data content.\nDesc: " + *reason +
                       " Row: " + std::to_string(row) + "\n");
            // Returns before the version step, so metadataVersion and the lens key set stay as
            // they were, and so do any static keys from an earlier document.
            return static_cast<int>(staticKeys.size());
        }
        if (const TiXmlElement* root = xml.RootElement()) {
            // Only direct children of the root are read; text and comment nodes and elements
            // without a "value" attribute are skipped.
            for (const TiXmlNode* node = root->FirstChild(); node != nullptr; node = node->NextSibling()) {
                const TiXmlElement* element = node->ToElement();
                if (element == nullptr) continue;
                const char* value = element->Attribute("value");
                if (value == nullptr) continue;
                // emplace leaves an existing name untouched, so for a duplicate name the first
                // value read wins, also across calls.
                staticKeys.emplace(trimmedInGlobalLocale(element->ValueStr()), trimmedInGlobalLocale(value));
            }
        }
    }

    std::string logText = "Number of static keys: " + std::to_string(staticKeys.size()) + "\n";
    // Also runs for an empty document, which then adds no keys; without the version key, version 1
    // and the SUP set are chosen.
    auto version = staticKeys.find(kVersionKey);
    if (version == staticKeys.end()) {
        logText += "No metadata version key. Using version 1 \n";
        selectLensKeySet(kLensKeyGenerationSup);
        metadataVersion = 1;
    } else {
        std::istringstream in(version->second);
        int n = 0;
        // Stream extraction takes a leading integer, so "3x" gives 3; text with no leading integer
        // keeps the current metadataVersion but still selects SUP62.
        if (!(in >> n)) {
            logText += "Metadata version type mismatch " + version->second + ". Using version " +
                       std::to_string(metadataVersion) + "\n";
            selectLensKeySet(kLensKeyGenerationSup62);
        } else if (n == 1) {
            logText += "Metadata version 1\n";
            selectLensKeySet(kLensKeyGenerationSup);
            metadataVersion = 1;
        } else if (n >= 2) {
            logText += "Metadata version " + std::to_string(n) + "\n";
            selectLensKeySet(kLensKeyGenerationSup62);
            metadataVersion = n;
        } else {
            logText += "Metadata version " + std::to_string(n) + " unknown.  Using version 2\n";
            selectLensKeySet(kLensKeyGenerationSup62);
            metadataVersion = 2;
        }
    }
    log(1, logText);
    return static_cast<int>(staticKeys.size());
}

uint32_t MxfUtil::countFrames() {
    auto clip = mxfscan::FileClipBytes::open(clipPath);
    // A clip that cannot be opened counts as 0 frames.
    if (!clip) return 0;
    return countFrames(*clip);
}

uint32_t MxfUtil::countFrames(mxfscan::ClipBytes& clip) {
    return mxfscan::estimateFrameCount(clip, interruptionPoint);
}

void MxfUtil::extractFramesStreamed(bool readStatic, const FrameSink& sink) {
    // The document is read through its own opening of the file; the scan then passes false so the
    // same document is not parsed twice.
    if (readStatic) parseStaticXml(readStaticXmlMetadata());
    auto clip = mxfscan::FileClipBytes::open(clipPath);
    if (!clip) return;
    extractFramesStreamed(*clip, false, sink);
}

void MxfUtil::extractFramesStreamed(mxfscan::ClipBytes& clip, bool readStatic, const FrameSink& sink) {
    if (readStatic) parseStaticXml(readStaticXmlMetadata(&clip));
    interruptionPoint();

    // Signed because the owner receives its address; it is incremented before reporting, so the
    // first frame reports 1.
    int32_t frameCounter = 0;
    MetaData themes;
    KelmrawHeader header;
    // Asked once per scan, so omissions set on the reader mid-scan do not apply until the next
    // scan.
    const std::vector<const EntryOmissions*> omitted = sectionOmissions();
    mxfscan::scanFrameItems(clip, [&](const mxfscan::FrameItem& item) {
        // A record shorter than 256 bytes means the item ran past the end of the clip: the log
        // gives the offset just after the item pattern, and returning false ends the scan while
        // keeping the frames already sunk.
        if (item.record.size() != DynamicMetadataRecord::kReadSize) {
            const uint64_t patternEnd = item.patternOffset + mxfscan::kItemPattern.size();
            log(4, "Could not read dynamic meta data at offset: " + std::to_string(patternEnd) + "\n");
            return false;
        }
        // The record starts all 0xFF; only the first 256 bytes are overwritten, so its last 12
        // bytes stay 0xFF.
        DynamicMetadataRecord record;
        std::copy(item.record.begin(), item.record.end(), record.bytes.begin());
        // The sink may have moved from the last frame's themes.
        recycleThemes(themes);
        mapFrame(record, themes, header, omitted);
        if (owner != nullptr) {
            // Primary is applied before Custom, the order that the stripped-entry omissions
            // assume.
            owner->applySelectionSet(themes, "Primary");
            owner->applySelectionSet(themes, "Custom");
        }
        // The FrameOut refers to this scan's scratch themes and header, so whatever the sink keeps
        // must be copied or moved out during the call.
        FrameOut frame{static_cast<std::size_t>(frameCounter), themes, header};
        sink(frame);
        ++frameCounter;
        if (owner != nullptr) owner->reportFrameIndex(&frameCounter);
        // Returning true lets the scan go on to the next item.
        return true;
    }, interruptionPoint);
}

void MxfUtil::extractFrames(std::vector<MetaData>& frames, std::vector<KelmrawHeader>& headers, bool readStatic) {
    extractFramesStreamed(readStatic, collectFrames(frames, headers));
}

void MxfUtil::extractFrames(mxfscan::ClipBytes& clip, std::vector<MetaData>& frames,
                            std::vector<KelmrawHeader>& headers, bool readStatic) {
    extractFramesStreamed(clip, readStatic, collectFrames(frames, headers));
}
